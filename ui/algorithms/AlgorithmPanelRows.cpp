/*
 * Builds and restores the parameter controls of the algorithm panel: a caption, an input control
 * and often a Vary toggle for each setting. buildRows sets the controls up hidden, with default
 * values and with handlers that store edits through SettingsManager. restoreRows then replaces the
 * defaults with stored values, so it must run after buildRows. Controls are restored without
 * notification, and closures collected in initialWriteBacks later store what the controls show in
 * one save. Vary flags live in parameterStates, keyed by algorithm id and state key, apart from
 * the control values. getRows returns the widgets of one algorithm together with their widths.
 */
#include "ui/algorithms/AlgorithmPanel.h"

#include "core/SettingsManager.h"
#include "ui/generations/CommonWidgets.h"

namespace
{
    // Handlers call this after setting a value, so an edit is saved at once. The write-back
    // closures leave it out, so that a whole batch needs one call at its end.
    void saveSettings() { SettingsManager::getInstance().save(); }

    // Captions are fixed text: setEditable (false) keeps a click from opening an editor.
    // addChildComponent adds the label without making it visible, as the other helpers do with
    // their controls, so building the rows of several algorithms in the same parent shows none of
    // them.
    void setUpCaption (juce::Component& area, juce::Label& label, const juce::String& caption)
    {
        label.setText (caption, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
        label.setEditable (false);
        area.addChildComponent (label);
    }

    /** A box with items 1..n, an initial id applied asynchronously, and a handler that stores
        the id under the algorithm's key (none when key is empty). */
    void setUpBox (juce::Component& area, juce::ComboBox& box, const juce::StringArray& items, int initialId,
                   const juce::String& tooltip, const juce::String& algorithmId, const juce::String& key,
                   std::vector<std::function<void()>>& writeBacks)
    {
        // Ids start at 1 because JUCE uses id 0 for no selection, so an item's id is its position
        // in the list counted from 1: among the factor items, id 5 is "1.25x". These ids are what
        // gets stored, so inserting or reordering items changes the meaning of values already
        // saved.
        box.addItemList (items, 1);
        // Selected without notification and before onChange is assigned, so a default isn't stored
        // as though the user had picked it.
        box.setSelectedId (initialId, juce::dontSendNotification);
        box.setTooltip (tooltip);
        if (key.isNotEmpty())
        {
            // algorithmId and key are captured by value because the handler outlives this call,
            // whose parameters are references. The box can be captured by reference, since the
            // handler belongs to the box itself.
            box.onChange = [&box, algorithmId, key] {
                SettingsManager::getInstance().setAlgorithmInt (algorithmId, key, box.getSelectedId());
                saveSettings();
            };
            // Reads the box when it runs, not when it is queued. A value that restoreRows selects
            // in between is therefore what gets stored, not initialId.
            writeBacks.push_back ([&box, algorithmId, key] { SettingsManager::getInstance().setAlgorithmInt (algorithmId, key, box.getSelectedId()); });
        }
        area.addChildComponent (box);
    }

    // Sets up a slider that stores its value as a float under the algorithm's key. The range is
    // set before the value because setValue constrains its argument to the current range; the
    // other way round, a start value such as 100 would be cut to the maximum the slider had
    // before. outline only colours the border of the text box, and decimals above 0 fix the number
    // of places shown.
    void setUpSlider (juce::Component& area, juce::Slider& slider, double minimum, double maximum, double interval,
                      double initial, bool outline, const juce::String& tooltip, const juce::String& algorithmId,
                      const juce::String& key, std::vector<std::function<void()>>& writeBacks, int decimals = 0)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setRange (minimum, maximum, interval);
        // The false argument is the read-only flag, so a number can also be typed into the box.
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 20);
        if (decimals > 0)
            slider.setNumDecimalPlacesToDisplay (decimals);
        if (outline)
            slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff4a4a4a));
        slider.setValue (initial, juce::dontSendNotification);
        slider.setTooltip (tooltip);
        slider.onValueChange = [&slider, algorithmId, key] {
            SettingsManager::getInstance().setAlgorithmFloat (algorithmId, key, (float) slider.getValue());
            saveSettings();
        };
        writeBacks.push_back ([&slider, algorithmId, key] { SettingsManager::getInstance().setAlgorithmFloat (algorithmId, key, (float) slider.getValue()); });
        area.addChildComponent (slider);
    }

    // The caller receives ownership, because addChildComponent only registers the component with
    // its parent. No handler or write-back is attached here: buildRows assigns onChange
    // afterwards, and restoreChips queues the write-back.
    std::unique_ptr<ChipSelector> makeChips (juce::Component& area, const juce::StringArray& options, int chipWidth,
                                             const juce::String& tooltip)
    {
        auto chips = std::make_unique<ChipSelector> (options, 0, chipWidth);
        chips->setTooltip (tooltip);
        area.addChildComponent (*chips);
        return chips;
    }
}

// Records whether a parameter should vary, creating the entries on first use because operator[]
// inserts missing keys. stateKey has to match the name that buildVariedParameters looks up, which
// can differ from the settings key: the maximum motif length is stored as maxLength but flagged as
// maxMotifLength.
void AlgorithmPanel::setVaryFlag (const juce::String& algorithmId, const juce::String& stateKey, bool state)
{
    parameterStates[algorithmId][stateKey].vary = state;
}

// Sets up the controls in groups, each headed by its algorithm id. The defaults for boxes and
// sliders appear again as fallbacks in restoreRows, for example id 5 for the factor and 30 for the
// slide amount, so both places need changing together. A toggle added through setUpVary also needs
// an entry in the varies table there, which records its starting flag.
void AlgorithmPanel::buildRows()
{
    auto& area = parameterArea;

    // A Vary toggle: initial state, tooltip, and a handler that marks the state key and, when a
    // settings key is given, stores the flag.
    const auto setUpVary = [this, &area] (ToggleSwitch& toggle, bool initial, const juce::String& tooltip,
                                          const juce::String& algorithmId, const juce::String& settingsKey,
                                          const juce::String& stateKey) {
        // The state is set before onToggle is assigned, so the default reaches neither the
        // settings nor parameterStates from here. restoreRows records the starting flag instead.
        toggle.setState (initial);
        toggle.setTooltip (tooltip);
        toggle.onToggle = [this, algorithmId, settingsKey, stateKey] (bool state) {
            // The flag is recorded even when nothing is stored. A toggle without a settings key
            // thus still affects the next run, but a new panel starts it from its default again.
            setVaryFlag (algorithmId, stateKey, state);
            if (settingsKey.isNotEmpty())
            {
                SettingsManager::getInstance().setAlgorithmBool (algorithmId, settingsKey, state);
                saveSettings();
            }
        };
        area.addChildComponent (toggle);
    };

    // shrinkexpand
    setUpCaption (area, factorLabel, "Factor:");
    // Id 5 selects 1.25x. The item's text, not its id, goes into the parameter object, and
    // buildVariedParameters compares that text with the choices in its table, so the spelling
    // matters in both places.
    setUpBox (area, factorBox, { "0.1x", "0.25x", "0.5x", "0.75x", "1.25x", "1.5x", "2x", "3x", "4x" }, 5,
              "Time factor (0.5x = half speed, 2x = double speed)", "shrinkexpand", "factor", initialWriteBacks);
    setUpVary (factorVaryToggle, true, "Randomize factor across generations", "shrinkexpand", "factorVary", "factor");

    // acidbass
    setUpCaption (area, melodySourceLabel, "Melody:");
    melodySourceChips = makeChips (area, { "Patterns", "Random" }, 65,
                                   "Patterns = interval patterns from 303 library, Random = root/fifth selection");
    // Chips report a zero-based index, so Patterns is stored as 0 and Random as 1, unlike the
    // boxes, whose ids begin at 1. Nothing is captured, as the index arrives as an argument.
    melodySourceChips->onChange = [] (int index, juce::String) {
        SettingsManager::getInstance().setAlgorithmInt ("acidbass", "melodySource", index);
        saveSettings();
    };
    setUpCaption (area, accentLabel, "Accent:");
    setUpBox (area, accentBox, { "None", "Classic 303", "Four-on-Floor", "Offbeat" }, 2,
              "Accent style (Classic 303, Four-on-Floor, Offbeat)", "acidbass", "accentPattern", initialWriteBacks);
    setUpVary (accentVaryToggle, true, "Randomize accent pattern across generations", "acidbass", "accentPatternVary", "accentPattern");
    setUpCaption (area, slideLabel, "Slide:");
    setUpSlider (area, slideSlider, 0, 100, 1, 30, false, "Portamento between notes (0=none, 100=maximum glide)",
                 "acidbass", "slideAmount", initialWriteBacks);
    setUpVary (slideVaryToggle, false, "Randomize slide amount across generations", "acidbass", "slideAmountVary", "slideAmount");
    setUpCaption (area, noteDensityLabel, "Density:");
    // This slider holds a fraction, not a percentage. It therefore shows two decimals, and
    // buildParameterObject sends it through formatTwoDecimals, since truncation would turn 0.5
    // into 0.
    setUpSlider (area, noteDensitySlider, 0.05, 0.8, 0.01, 0.5, false, "How many notes to generate (low=sparse, high=dense)",
                 "acidbass", "noteDensity", initialWriteBacks, 2);
    setUpVary (noteDensityVaryToggle, false, "Randomize density across generations", "acidbass", "noteDensityVary", "noteDensity");

    // chordgen
    setUpCaption (area, chordRhythmLabel, "Rhythm:");
    setUpBox (area, chordRhythmBox,
              { "Follow melody", "Sustained 2 bar", "Sustained 1 bar", "Sustained 0.50 bar", "Sustained 0.25 bar",
                "Block Chords", "Offbeat Stabs", "House Stab", "Trance Gate" },
              1, "Chord rhythm pattern", "chordgen", "rhythmPattern", initialWriteBacks);
    setUpVary (chordRhythmVaryToggle, false, "Randomize rhythm pattern across generations", "chordgen", "rhythmPatternVary", "rhythmPattern");
    setUpCaption (area, harmonicLabel, "Harmonic:");
    setUpBox (area, harmonicBox, { "None", "Subtle", "Full" }, 1, "Voicing variation (None, Subtle, Full)", "chordgen",
              "harmonicVariation", initialWriteBacks);
    setUpVary (harmonicVaryToggle, false, "Randomize harmonic variation across generations", "chordgen",
               "harmonicVariationVary", "harmonicVariation");
    setUpCaption (area, complexityLabel, "Chords:");
    setUpBox (area, complexityBox, { "Triad (3 notes)", "7th (4 notes)", "9th (5 notes)" }, 1,
              "Chord complexity: 3, 4, or 5 note chords", "chordgen", "complexity", initialWriteBacks);
    setUpVary (complexityVaryToggle, false, "Randomize complexity across generations", "chordgen", "complexityVary", "complexity");

    // motifextractor
    setUpCaption (area, arrangementLabel, "Arrange:");
    setUpBox (area, arrangementBox, { "Sequential", "Alternating", "Call-Response", "Progressive" }, 1,
              "How motifs are arranged (Sequential, Alternating, Call-Response)", "motifextractor", "arrangement", initialWriteBacks);
    setUpVary (arrangementVaryToggle, false, "Randomize arrangement across generations", "motifextractor", "arrangementVary", "arrangement");
    setUpCaption (area, maxLengthLabel, "Max Len:");
    setUpSlider (area, maxLengthSlider, 4, 16, 1, 8, false,
                 juce::String::fromUTF8 ("Max notes in a motif. Lower = shorter patterns. Best motif = most notes \xc3\x97 most repeats."),
                 "motifextractor", "maxLength", initialWriteBacks);
    setUpVary (maxLengthVaryToggle, false, "Randomize max length across generations", "motifextractor", "maxLengthVary", "maxMotifLength");
    setUpCaption (area, minLengthLabel, "Min Len:");
    setUpSlider (area, minLengthSlider, 3, 8, 1, 4, false, "Min notes in a motif. Raise to skip trivial 2-3 note patterns.",
                 "motifextractor", "minLength", initialWriteBacks);
    setUpVary (minLengthVaryToggle, false, "Randomize min length across generations", "motifextractor", "minLengthVary", "minMotifLength");

    // melodyvariationmarkov
    setUpCaption (area, markovVariationLabel, "Variation:");
    setUpSlider (area, markovVariationSlider, 0, 100, 1, 50, true, "How different from original (0=similar, 100=very different)",
                 "melodyvariationmarkov", "variation", initialWriteBacks);
    setUpVary (markovVariationVaryToggle, true, "Randomize variation amount across generations", "melodyvariationmarkov",
               "variationVary", "variation");
    setUpCaption (area, markovTonalityLabel, "Tonality:");
    setUpBox (area, markovTonalityBox, { "Free", "Loose", "In Key" }, 2, "Note constraints (Free, Loose, strictly In Key)",
              "melodyvariationmarkov", "tonality", initialWriteBacks);
    setUpVary (markovTonalityVaryToggle, false, "Randomize tonality across generations", "melodyvariationmarkov", "tonalityVary", "tonality");
    setUpCaption (area, markovDensityLabel, "Density:");
    setUpSlider (area, markovDensitySlider, 0, 100, 1, 100, true, "Note density (0=sparse, 100=dense)", "melodyvariationmarkov", "density", initialWriteBacks);
    setUpVary (markovDensityVaryToggle, false, "Randomize density across generations", "melodyvariationmarkov", "densityVary", "density");

    // melodyvariationy
    setUpCaption (area, intensityLabel, "Intensity:");
    setUpSlider (area, intensitySlider, 0, 100, 1, 50, true, "Variation intensity (0=subtle, 100=dramatic)", "melodyvariationy", "intensity", initialWriteBacks);
    setUpVary (intensityVaryToggle, true, "Randomize intensity across generations", "melodyvariationy", "intensityVary", "intensity");
    setUpCaption (area, yRhythmLabel, "Rhythm:");
    setUpBox (area, yRhythmBox, { "Preserve", "Vary" }, 1, "Keep original rhythm or allow changes", "melodyvariationy", "rhythm", initialWriteBacks);
    // The empty settings key keeps this toggle out of the settings. Its entry in restoreRows
    // carries nullptr to match, as do those for the tonality toggle below and the octave toggle.
    setUpVary (yRhythmVaryToggle, false, "Randomize rhythm choice across generations", "melodyvariationy", {}, "rhythm");
    setUpCaption (area, yTonalityLabel, "Tonality:");
    setUpBox (area, yTonalityBox, { "Free", "In Key" }, 2, "Note constraints (Free or In Key)", "melodyvariationy", "tonality", initialWriteBacks);
    setUpVary (yTonalityVaryToggle, false, "Randomize tonality across generations", "melodyvariationy", {}, "tonality");

    // bassfromchord
    setUpCaption (area, bassPatternLabel, "Pattern:");
    setUpBox (area, bassPatternBox,
              { "Root Notes", "Walking", "Lowest", "Rolling 8th", "Rolling 16th", "Velmor Style", "Pitch Bender" }, 1,
              "Bass pattern type", "bassfromchord", "pattern", initialWriteBacks);
    setUpVary (bassPatternVaryToggle, true, "Randomize pattern across generations", "bassfromchord", "patternVary", "pattern");
    setUpCaption (area, bassDensityLabel, "Density:");
    setUpSlider (area, bassDensitySlider, 0, 100, 1, 50, true, "Note density (0=sparse, 100=dense)", "bassfromchord", "density", initialWriteBacks);
    setUpVary (bassDensityVaryToggle, false, "Randomize density across generations", "bassfromchord", "densityVary", "density");
    setUpCaption (area, octaveLabel, "Octave:");
    // Index 0 is the dash for automatic and indices 1 to 3 are octaves 0 to 2, so octave 2 is
    // stored as 3. The dash has to be the same character as emDash in AlgorithmPanelRun.cpp,
    // because octaveEnabled is worked out by comparing the chip's text with it.
    octaveChips = makeChips (area, { juce::String::fromUTF8 ("\xe2\x80\x94"), "0", "1", "2" }, 24,
                             "Octave offset (-=auto, 0-2=fixed octave)");
    octaveChips->onChange = [] (int index, juce::String) { SettingsManager::getInstance().saveAlgorithmInt ("bassfromchord", "octave", index); };
    setUpVary (octaveVaryToggle, false, "Randomize octave across generations", "bassfromchord", {}, "octave");

    // chordmelodyshuffle
    setUpCaption (area, shuffleModeLabel, "Mode:");
    setUpBox (area, shuffleModeBox, { "Auto", "Bars", "Chords", "Phrases" }, 1, "Grouping unit (Auto, Bars, Chords, Phrases)",
              "chordmelodyshuffle", "mode", initialWriteBacks);
    setUpVary (shuffleModeVaryToggle, true, "Randomize mode across generations", "chordmelodyshuffle", "modeVary", "mode");
    setUpCaption (area, depthLabel, "Depth:");
    setUpSlider (area, depthSlider, 0, 100, 1, 100, true, "Shuffle intensity (0=minimal, 100=maximum)", "chordmelodyshuffle", "depth", initialWriteBacks);
    setUpVary (depthVaryToggle, false, "Randomize depth across generations", "chordmelodyshuffle", "depthVary", "depth");
    setUpCaption (area, keepEndLabel, "Keep End:");
    // This toggle is a parameter value, not a Vary flag, so it doesn't go through setUpVary. Its
    // handler puts the value into parameterStates as text and also stores it as a bool.
    // keepEndVaryToggle keeps its flag in the same parameterStates entry, in the vary field.
    keepEndToggle.setState (true);
    keepEndToggle.setTooltip ("Preserve the ending segment during shuffle");
    keepEndToggle.onToggle = [this] (bool state) {
        parameterStates["chordmelodyshuffle"]["keepEnd"].value = state ? "true" : "false";
        SettingsManager::getInstance().setAlgorithmBool ("chordmelodyshuffle", "keepEnd", state);
        saveSettings();
    };
    area.addChildComponent (keepEndToggle);
    setUpVary (keepEndVaryToggle, false, "Randomize ending preservation across generations", "chordmelodyshuffle",
               "keepEndVary", "keepEnd");

    // chord2melody
    setUpCaption (area, methodLabel, "Method:");
    methodChips = makeChips (area, { "Patterns", "Random" }, 65,
                             "Patterns = interval pattern from library, Random = algorithmic melody");
    methodChips->onChange = [] (int index, juce::String) {
        SettingsManager::getInstance().setAlgorithmInt ("chord2melody", "source", index);
        saveSettings();
    };
    setUpCaption (area, c2mDensityLabel, "Density:");
    setUpSlider (area, c2mDensitySlider, 0, 100, 1, 50, false, "Note density (0=sparse, 100=dense)", "chord2melody", "density", initialWriteBacks);
    setUpVary (c2mDensityVaryToggle, true, "Randomize density across generations", "chord2melody", "densityVary", "density");
    setUpCaption (area, noteLengthLabel, "Length:");
    setUpSlider (area, noteLengthSlider, 0, 100, 1, 60, false, "Note length (0=staccato, 100=legato)", "chord2melody", "noteLength", initialWriteBacks);
    setUpVary (noteLengthVaryToggle, false, "Randomize note length across generations", "chord2melody", "noteLengthVary", "noteLength");
    setUpCaption (area, noteRangeLabel, "Note Range:");
    noteRangeButton.setTooltip ("Click to set melody pitch range");
    noteRangeButton.onClick = [this] { openNoteRangeEditor(); };
    // Gives the button a text from the notes the panel starts with. restoreRows calls this again
    // once the stored notes have been read.
    updateNoteRangeButtonText();
    area.addChildComponent (noteRangeButton);
}

// Creates a new overlay on each call, starting from the current notes and preset; the assignment
// destroys an earlier one. The callback can use this because the panel owns the overlay that
// receives it.
void AlgorithmPanel::openNoteRangeEditor()
{
    // Each preset is a name with a low and a high MIDI note. Bass, Mid and High are shifted by 12
    // semitones from one to the next, and Full runs from the bottom of Bass, 36, to the top of
    // High, 83.
    const std::vector<NoteRangePreset> presets { { "Bass", 36, 59 }, { "Mid", 48, 71 }, { "High", 60, 83 }, { "Full", 36, 83 } };
    noteRangeOverlay = std::make_unique<NoteRangeOverlay> (
        lowNote, highNote, noteRangePreset, &getLookAndFeel(),
        [this] (int low, int high, int preset) {
        // The members change first because updateNoteRangeButtonText reads them, and
        // buildParameterObject later sends lowNote and highNote from there rather than from the
        // settings. The three settings are then written with one save.
        lowNote = low;
        highNote = high;
        noteRangePreset = preset;
        updateNoteRangeButtonText();
        auto& settings = SettingsManager::getInstance();
        settings.setAlgorithmInt ("chord2melody", "lowNote", low);
        settings.setAlgorithmInt ("chord2melody", "highNote", high);
        settings.setAlgorithmInt ("chord2melody", "noteRangePreset", preset);
        saveSettings();
        },
        presets);
    noteRangeOverlay->showOver (getTopLevelComponent());
}

// Must be called after a change to lowNote or highNote, since the button's text isn't otherwise
// tied to them.
void AlgorithmPanel::updateNoteRangeButtonText()
{
    noteRangeButton.setButtonText (midiNoteName (lowNote) + " - " + midiNoteName (highNote));
}

// Loads stored values into the controls, posts the write-back, reads the values that take no part
// in it, and sets the vary flags last. The chip selectors are dereferenced here, so they must
// already have been created by buildRows.
void AlgorithmPanel::restoreRows()
{
    auto& settings = SettingsManager::getInstance();

    // The fallback covers a missing key, while the test covers a stored 0 or less: id 0 would
    // clear the selection and leave the box blank. In that case the item chosen in buildRows
    // stays.
    const auto restoreBox = [&settings] (juce::ComboBox& box, const juce::String& id, const juce::String& key, int missing) {
        const auto value = settings.getAlgorithmInt (id, key, missing);
        if (value > 0)
            box.setSelectedId (value, juce::dontSendNotification);
    };
    // A stored value below minimumRestored is ignored and the default stays. For maxLength the
    // limit is 4, so a stored 2 leaves the slider at 8, where setValue alone would have raised it
    // to 4. The percentage sliders use 0, which turns away only negative values.
    const auto restoreSlider = [&settings] (juce::Slider& slider, const juce::String& id, const juce::String& key,
                                            float missing, float minimumRestored) {
        const auto value = settings.getAlgorithmFloat (id, key, missing);
        if (value >= minimumRestored)
            slider.setValue (value, juce::dontSendNotification);
    };
    // Chips come back quietly and join the one deferred write-back below, like the boxes.
    const auto restoreChips = [this, &settings] (ChipSelector& chips, const juce::String& id, const juce::String& key) {
        // Accepts 0 up to the number of chips minus one. With the two melody source chips, 0 and 1
        // pass, while a stored 2 is ignored and the current chip stays selected.
        const auto value = settings.getAlgorithmInt (id, key, 0);
        if (juce::isPositiveAndBelow (value, chips.getNumChips()))
            chips.setSelectedIndex (value, juce::dontSendNotification);
        // The chips are captured by reference, so a ChipSelector must not be replaced while this
        // closure is still in the list. The closure is queued even if the stored index was
        // refused, so the index on show then takes its place in the settings.
        initialWriteBacks.push_back ([&chips, id, key] { SettingsManager::getInstance().setAlgorithmInt (id, key, chips.getSelectedIndex()); });
    };

    // Each pair of id and key has to equal the one used in buildRows, or an edit would be stored
    // under one name and read under another. The numbers are the fallback for a missing key and,
    // for sliders, also the lowest value accepted.
    restoreBox (factorBox, "shrinkexpand", "factor", 5);
    restoreChips (*melodySourceChips, "acidbass", "melodySource");
    restoreBox (accentBox, "acidbass", "accentPattern", 2);
    restoreSlider (slideSlider, "acidbass", "slideAmount", 30.0f, 0.0f);
    restoreSlider (noteDensitySlider, "acidbass", "noteDensity", 0.5f, 0.0f);
    restoreBox (chordRhythmBox, "chordgen", "rhythmPattern", 1);
    restoreBox (harmonicBox, "chordgen", "harmonicVariation", 1);
    restoreBox (complexityBox, "chordgen", "complexity", 1);
    restoreBox (arrangementBox, "motifextractor", "arrangement", 1);
    restoreSlider (maxLengthSlider, "motifextractor", "maxLength", 8.0f, 4.0f);
    restoreSlider (minLengthSlider, "motifextractor", "minLength", 4.0f, 3.0f);
    restoreSlider (markovVariationSlider, "melodyvariationmarkov", "variation", 50.0f, 0.0f);
    restoreBox (markovTonalityBox, "melodyvariationmarkov", "tonality", 2);
    restoreSlider (markovDensitySlider, "melodyvariationmarkov", "density", 100.0f, 0.0f);
    restoreSlider (intensitySlider, "melodyvariationy", "intensity", 50.0f, 0.0f);
    restoreBox (yRhythmBox, "melodyvariationy", "rhythm", 1);
    restoreBox (yTonalityBox, "melodyvariationy", "tonality", 2);
    restoreBox (bassPatternBox, "bassfromchord", "pattern", 1);
    restoreSlider (bassDensitySlider, "bassfromchord", "density", 50.0f, 0.0f);
    restoreChips (*octaveChips, "bassfromchord", "octave");
    restoreBox (shuffleModeBox, "chordmelodyshuffle", "mode", 1);
    restoreSlider (depthSlider, "chordmelodyshuffle", "depth", 100.0f, 0.0f);
    restoreChips (*methodChips, "chord2melody", "source");
    restoreSlider (c2mDensitySlider, "chord2melody", "density", 50.0f, 0.0f);
    restoreSlider (noteLengthSlider, "chord2melody", "noteLength", 60.0f, 0.0f);

    // The shown values reach the settings file once, shortly after construction, in one save
    // (not one per control, which would hold up the message thread for a while).
    juce::Component::SafePointer<AlgorithmPanel> safeThis (this);
    // The callback runs later from the message loop, by which time the panel may be gone. The
    // SafePointer is null in that case, and the closures, which refer to the panel's controls, are
    // not run.
    juce::MessageManager::callAsync ([safeThis] {
        if (auto* panel = safeThis.getComponent())
        {
            for (auto& writeBack : panel->initialWriteBacks)
                writeBack();
            saveSettings();
        }
    });

    // keepEnd and the note range have no closure in initialWriteBacks, so restoring them stores
    // nothing. Until the user changes them, the fallbacks given here apply each time.
    keepEndToggle.setState (settings.getAlgorithmBool ("chordmelodyshuffle", "keepEnd", true));
    lowNote = settings.getAlgorithmInt ("chord2melody", "lowNote", 48);
    highNote = settings.getAlgorithmInt ("chord2melody", "highNote", 72);
    noteRangePreset = settings.getAlgorithmInt ("chord2melody", "noteRangePreset", 1);
    updateNoteRangeButtonText();

    // Ties a toggle to its names in the settings and in parameterStates. The pointers refer to
    // panel members and string literals, so the table owns nothing and can live on the stack for
    // this call.
    struct VaryEntry
    {
        ToggleSwitch* toggle;
        const char* algorithmId;
        const char* settingsKey;   // nullptr: not stored
        const char* stateKey;
    };
    const VaryEntry varies[] = {
        { &factorVaryToggle, "shrinkexpand", "factorVary", "factor" },
        { &accentVaryToggle, "acidbass", "accentPatternVary", "accentPattern" },
        { &slideVaryToggle, "acidbass", "slideAmountVary", "slideAmount" },
        { &noteDensityVaryToggle, "acidbass", "noteDensityVary", "noteDensity" },
        { &chordRhythmVaryToggle, "chordgen", "rhythmPatternVary", "rhythmPattern" },
        { &harmonicVaryToggle, "chordgen", "harmonicVariationVary", "harmonicVariation" },
        { &complexityVaryToggle, "chordgen", "complexityVary", "complexity" },
        { &arrangementVaryToggle, "motifextractor", "arrangementVary", "arrangement" },
        { &maxLengthVaryToggle, "motifextractor", "maxLengthVary", "maxMotifLength" },
        { &minLengthVaryToggle, "motifextractor", "minLengthVary", "minMotifLength" },
        { &markovVariationVaryToggle, "melodyvariationmarkov", "variationVary", "variation" },
        { &markovTonalityVaryToggle, "melodyvariationmarkov", "tonalityVary", "tonality" },
        { &markovDensityVaryToggle, "melodyvariationmarkov", "densityVary", "density" },
        { &intensityVaryToggle, "melodyvariationy", "intensityVary", "intensity" },
        { &yRhythmVaryToggle, "melodyvariationy", nullptr, "rhythm" },
        { &yTonalityVaryToggle, "melodyvariationy", nullptr, "tonality" },
        { &bassPatternVaryToggle, "bassfromchord", "patternVary", "pattern" },
        { &bassDensityVaryToggle, "bassfromchord", "densityVary", "density" },
        { &octaveVaryToggle, "bassfromchord", nullptr, "octave" },
        { &shuffleModeVaryToggle, "chordmelodyshuffle", "modeVary", "mode" },
        { &depthVaryToggle, "chordmelodyshuffle", "depthVary", "depth" },
        { &keepEndVaryToggle, "chordmelodyshuffle", "keepEndVary", "keepEnd" },
        { &c2mDensityVaryToggle, "chord2melody", "densityVary", "density" },
        { &noteLengthVaryToggle, "chord2melody", "noteLengthVary", "noteLength" },
    };

    for (const auto& entry : varies)
    {
        // The toggle's current state, set by buildRows, serves as the fallback, so the defaults
        // need not be repeated in the table.
        if (entry.settingsKey != nullptr)
            entry.toggle->setState (settings.getAlgorithmBool (entry.algorithmId, entry.settingsKey, entry.toggle->getState()));
        // Runs for entries without a settings key too, and doesn't depend on setState calling
        // onToggle. A flag that was not recorded counts as off in anyTogglesEnabled, even while
        // the switch shows on.
        setVaryFlag (entry.algorithmId, entry.stateKey, entry.toggle->getState());
    }
}

// Returns a label, a control, an optional Vary toggle and a control width for each row of one
// algorithm. The pointers don't own anything and refer to the panel's own controls. A null toggle
// means the row has no Vary switch, and an unknown id gives an empty list.
std::vector<AlgorithmPanel::RowWidgets> AlgorithmPanel::getRows (const juce::String& id)
{
    // The widths follow the current size of the area, so rows fetched before a resize carry old
    // ones. With an area 200 wide, iw is 184 and controlWidth is 124; from a width of 216 upwards
    // the cap of 140 applies.
    const auto iw = juce::jmax (0, parameterArea.getWidth() - 16);
    const auto controlWidth = juce::jmin (iw - 60, 140);

    // The factor box has a lower cap than the other boxes: in an area 200 wide it gets 100 rather
    // than 124. The octave chips and the keep-end switch have caps of their own in the same way.
    if (id == "shrinkexpand")
        return { { &factorLabel, &factorBox, &factorVaryToggle, juce::jmin (iw - 60, 100) } };
    if (id == "acidbass")
        return { { &melodySourceLabel, melodySourceChips.get(), nullptr, controlWidth },
                 { &accentLabel, &accentBox, &accentVaryToggle, controlWidth },
                 { &slideLabel, &slideSlider, &slideVaryToggle, controlWidth },
                 { &noteDensityLabel, &noteDensitySlider, &noteDensityVaryToggle, controlWidth } };
    if (id == "chordgen")
        return { { &chordRhythmLabel, &chordRhythmBox, &chordRhythmVaryToggle, controlWidth },
                 { &harmonicLabel, &harmonicBox, &harmonicVaryToggle, controlWidth },
                 { &complexityLabel, &complexityBox, &complexityVaryToggle, controlWidth } };
    if (id == "motifextractor")
        return { { &arrangementLabel, &arrangementBox, &arrangementVaryToggle, controlWidth },
                 { &maxLengthLabel, &maxLengthSlider, &maxLengthVaryToggle, controlWidth },
                 { &minLengthLabel, &minLengthSlider, &minLengthVaryToggle, controlWidth } };
    if (id == "melodyvariationmarkov")
        return { { &markovVariationLabel, &markovVariationSlider, &markovVariationVaryToggle, controlWidth },
                 { &markovTonalityLabel, &markovTonalityBox, &markovTonalityVaryToggle, controlWidth },
                 { &markovDensityLabel, &markovDensitySlider, &markovDensityVaryToggle, controlWidth } };
    if (id == "melodyvariationy")
        return { { &intensityLabel, &intensitySlider, &intensityVaryToggle, controlWidth },
                 { &yRhythmLabel, &yRhythmBox, &yRhythmVaryToggle, controlWidth },
                 { &yTonalityLabel, &yTonalityBox, &yTonalityVaryToggle, controlWidth } };
    if (id == "bassfromchord")
        return { { &bassPatternLabel, &bassPatternBox, &bassPatternVaryToggle, controlWidth },
                 { &bassDensityLabel, &bassDensitySlider, &bassDensityVaryToggle, controlWidth },
                 { &octaveLabel, octaveChips.get(), &octaveVaryToggle, juce::jmin (iw - 60, 120) } };
    if (id == "chordmelodyshuffle")
        return { { &shuffleModeLabel, &shuffleModeBox, &shuffleModeVaryToggle, controlWidth },
                 { &depthLabel, &depthSlider, &depthVaryToggle, controlWidth },
                 { &keepEndLabel, &keepEndToggle, &keepEndVaryToggle, juce::jmin (iw - 60, 44) } };
    if (id == "chord2melody")
        return { { &methodLabel, methodChips.get(), nullptr, controlWidth },
                 { &c2mDensityLabel, &c2mDensitySlider, &c2mDensityVaryToggle, controlWidth },
                 { &noteLengthLabel, &noteLengthSlider, &noteLengthVaryToggle, controlWidth },
                 { &noteRangeLabel, &noteRangeButton, nullptr, 0 } };
    return {};
}
