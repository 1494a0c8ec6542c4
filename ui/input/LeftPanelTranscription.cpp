/*
 * Builds the controls that shape how audio becomes notes, and carries their values between the
 * settings store and the processor. Stored values fill the controls first. Slider moves and range
 * choices then go through applyTranscriptionSettings, which passes them on only when they differ
 * from what the processor has. A scale choice takes its own route: onScaleChanged filters the kept
 * transcription again instead of applying the slider values. keptSplit and
 * averageShownForKeptSplit form a pair and must change together. onRetranscriptionDone shows the
 * new take.
 */
#include "ui/input/LeftPanel.h"

#include "core/SettingsManager.h"
#include "ui/input/TranscriptionControlValues.h"

namespace tc = transcriptioncontrols;

namespace
{
    constexpr int captionWidth = 55;

    void styleCaption (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font (11.0f));
        label.setColour (juce::Label::textColourId, juce::Colour (0xffa0a0a0));
        label.setJustificationType (juce::Justification::centredLeft);
    }
}

void LeftPanel::buildTranscriptionControls()
{
    auto& settings = SettingsManager::getInstance();

    styleCaption (scaleLabel, "Scale");
    scaleLabel.setTooltip ("Scale quantize (snap notes to a key)");
    addChildComponent (scaleLabel);

    for (int id = tc::noScaleId; id <= tc::lastScaleId; ++id)
        scaleCombo.addItem (tc::scaleItemText (id), id);
    scaleCombo.setSelectedId (settings.getTranscriptionScaleQuantize(), juce::dontSendNotification);
    scaleCombo.setTooltip ("Snap transcribed notes to a key/scale");
    scaleCombo.onChange = [this] { onScaleChanged(); };
    addChildComponent (scaleCombo);

    struct SliderSetup
    {
        juce::Slider& slider;
        juce::Label& label;
        const char* caption;
        double minimum, maximum, initial;
        int decimals;
        const char* suffix;
        const char* tooltip;
    };
    const SliderSetup setups[] = {
        { sensitivitySlider, sensitivityLabel, "Sensitivity", 5.0, 95.0, 70.0, 0, "%", "Higher = more notes detected" },
        { averageLengthSlider, averageLengthLabel, "Dur. avg.", 0.05, 1.0, 0.525, 2, " bars", "Average note length (bars)" },
        { minimumLengthSlider, minimumLengthLabel, "Dur. min.", 0.02, 0.5, 0.04, 2, " bars", "Minimum note length (bars)" },
    };

    for (const auto& s : setups)
    {
        s.slider.setSliderStyle (juce::Slider::LinearHorizontal);
        s.slider.setRange (s.minimum, s.maximum, 0.01);
        s.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 70, 18);
        s.slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        s.slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffff8c00));
        s.slider.setColour (juce::Slider::trackColourId, juce::Colour (0xff3a3a3a));
        s.slider.setTextValueSuffix (s.suffix);
        s.slider.setTooltip (s.tooltip);

        // The asynchronous change hands the stored values to the processor once the panel is up.
        s.slider.setValue (s.initial, juce::sendNotificationAsync);
        s.slider.onValueChange = [this] { applyTranscriptionSettings(); };
        // The step of 0.01 would give two decimals by default; this shows the sensitivity as a
        // whole number although the slider still moves in hundredths.
        s.slider.setNumDecimalPlacesToDisplay (s.decimals);
        s.slider.setLookAndFeel (&sliderLookAndFeel);
        addChildComponent (s.slider);

        styleCaption (s.label, s.caption);
        s.label.setMinimumHorizontalScale (0.7f);
        addChildComponent (s.label);
    }

    // The stored values replace the initial ones without a notice of their own; the asynchronous
    // notice queued above finds them in place when it runs applyTranscriptionSettings.
    sensitivitySlider.setValue (settings.getTranscriptionNoteSensitivity(), juce::dontSendNotification);
    keptSplit = settings.getTranscriptionSplitSensitivity (0.5f);
    averageLengthSlider.setValue (tc::averageLengthFromSplit (keptSplit), juce::dontSendNotification);
    // Read back from the slider instead of keeping the computed average, because the slider snaps
    // to 0.01 and applyTranscriptionSettings compares the two for exact equality.
    averageShownForKeptSplit = averageLengthSlider.getValue();
    minimumLengthSlider.setValue (settings.getTranscriptionMinDuration (0.04f), juce::dontSendNotification);

    noteRangePreset = settings.getTranscriptionNoteRangePreset();
    noteRangeMin = settings.getTranscriptionNoteRangeMin();
    noteRangeMax = settings.getTranscriptionNoteRangeMax();

    styleCaption (rangeLabel, "Range");
    addChildComponent (rangeLabel);
    rangeButton.setTooltip ("Set note range filter for transcription");
    rangeButton.onClick = [this] { showNoteRangeOverlay(); };
    addChildComponent (rangeButton);

    updateRangeButtonText();
    updateTranscriptionControlsVisibility();
}

//==============================================================================
void LeftPanel::applyTranscriptionSettings()
{
    // The instrument variant shows no transcription controls, so nothing is sent or saved for it.
    if (processor.getVariant() == PluginVariant::instrument)
        return;

    const auto noteSensitivity = (float) (sensitivitySlider.getValue() / 100.0);
    // The slider snaps to hundredths, so the stored split it shows would not survive the round
    // trip: while the slider still shows it, the stored value is the one that holds.
    const auto average = averageLengthSlider.getValue();
    // Exact comparison works because both numbers were read from the same slider. Once the slider
    // shows another value, the split is derived from that, and the pair is updated together.
    const auto split = average == averageShownForKeptSplit ? keptSplit : tc::splitFromAverageLength (average);
    keptSplit = split;
    averageShownForKeptSplit = average;
    const auto minimumMs = tc::barsToMilliseconds (minimumLengthSlider.getValue(), processor.getHostTempo());
    const auto range = tc::rangeForPreset (noteRangePreset, noteRangeMin, noteRangeMax);

    // The panel hands its values over once when it opens; values the processor already has (it
    // read them from the store) would only re-transcribe the kept audio for nothing.
    const auto current = processor.getTranscriptionSettings();
    const auto same = [] (double a, double b) { return std::abs (a - b) < 1.0e-4; };
    // Turns milliseconds back into bars of four beats, since a bar lasts 240000 / tempo ms: 80 ms
    // at 120 BPM is 80 * 120 / 240000 = 0.04 bars. The floor is 0.01.
    const auto minimumBars = juce::jmax (0.01, (double) minimumMs * processor.getWorkingTempo() / 240000.0);
    // The wanted values are limited and the range is put in order before comparing, so a reversed
    // range of 59 to 12 counts as equal to 12 to 59.
    const auto unchanged = same (current.noteSensitivity, juce::jlimit (0.05f, 0.95f, noteSensitivity))
                           && same (current.splitSensitivity, juce::jlimit (0.05f, 0.95f, split))
                           && same (current.minDurationBars, minimumBars)
                           && current.noteRangeLow == juce::jlimit (0, 127, juce::jmin (range.low, range.high))
                           && current.noteRangeHigh == juce::jlimit (0, 127, juce::jmax (range.low, range.high));

    if (unchanged)
        return;

    processor.setTranscriptionSettings (noteSensitivity, split, minimumMs, range.low, range.high);

    auto& settings = SettingsManager::getInstance();
    settings.setTranscriptionNoteSensitivity ((int) std::lround (sensitivitySlider.getValue()));
    settings.setTranscriptionSplitSensitivity (split);
    settings.setTranscriptionMinDuration ((float) minimumLengthSlider.getValue());
    settings.save();
}

void LeftPanel::updateRangeButtonText()
{
    rangeButton.setButtonText (tc::rangeButtonText (noteRangePreset, noteRangeMin, noteRangeMax));
}

// The controls stay hidden while the panel is collapsed, in the instrument variant and until there
// is transcribed audio. Nothing here listens for those changes, so whoever causes one must call
// this again.
void LeftPanel::updateTranscriptionControlsVisibility()
{
    const auto show = ! collapsed && processor.getVariant() != PluginVariant::instrument
                      && recording.hasTranscribedAudio();

    for (auto* c : std::initializer_list<juce::Component*> { &sensitivitySlider, &averageLengthSlider, &minimumLengthSlider,
                                                             &sensitivityLabel, &averageLengthLabel, &minimumLengthLabel,
                                                             &scaleLabel, &scaleCombo, &rangeLabel, &rangeButton })
        c->setVisible (show);
}

// Stacks the rows by cutting them from column, which is a copy, so the caller's rectangle is
// unchanged. The scale row takes 2 + 22 = 24 pixels; all five rows take 24 + 3 * 20 + 24 = 108.
void LeftPanel::layoutTranscriptionControls (juce::Rectangle<int> column)
{
    auto row = [&column] (int height, juce::Label& label, juce::Component& control) {
        column.removeFromTop (2);
        auto area = column.removeFromTop (height);
        label.setBounds (area.removeFromLeft (captionWidth));
        area.removeFromLeft (4);
        control.setBounds (area);
    };

    row (22, scaleLabel, scaleCombo);

    if (! recording.hasTranscribedAudio())
        return;

    row (18, sensitivityLabel, sensitivitySlider);
    row (18, averageLengthLabel, averageLengthSlider);
    row (18, minimumLengthLabel, minimumLengthSlider);
    row (22, rangeLabel, rangeButton);
}

void LeftPanel::onScaleChanged()
{
    const auto id = scaleCombo.getSelectedId();

    if (id > tc::noScaleId)
    {
        const auto key = tc::scaleKeyForItem (id);
        processor.setScaleQuantize (key.root, key.minor);
    }
    else
    {
        processor.clearScaleQuantize();
    }

    // The kept transcription goes through the range and the new scale again; a MIDI input stays.
    if (recording.hasTranscribedAudio() && ! processor.getRawTranscription().isEmpty()
        && processor.reapplyTranscriptionFilters())
    {
        // Reached only when reapplyTranscriptionFilters, tested last because it does the work as
        // well as giving the answer, returned true; otherwise the roll keeps what it shows. The
        // new scale had to reach the processor before that call.
        inputRoll.setMidiData (copyTake(), processor.getPreparedSampleRate(), -1.0, processor.getRecorder().getTempo());
        updateInputInfo();
    }

    auto& settings = SettingsManager::getInstance();
    // Saved even when no audio is loaded, so the choice is there when the controls are next built.
    settings.setTranscriptionScaleQuantize (id);
    settings.save();
}

void LeftPanel::showNoteRangeOverlay()
{
    const auto range = tc::rangeForPreset (noteRangePreset, noteRangeMin, noteRangeMax);
    const std::vector<NoteRangePreset> presets { { "Bass", 12, 59 }, { "Mid", 60, 83 }, { "Full", 12, 120 } };

    noteRangeOverlay = std::make_unique<NoteRangeOverlay> (
        range.low, range.high, noteRangePreset, &getLookAndFeel(),
        [this] (int low, int high, int preset) {
        // The fields are set first, because the button text and applyTranscriptionSettings work
        // from them and not from the arguments.
        noteRangeMin = low;
        noteRangeMax = high;
        noteRangePreset = preset;
        updateRangeButtonText();
        applyTranscriptionSettings();

        // Saved here because applyTranscriptionSettings does not store the range, and returns
        // early when the limits stay the same, for example when only the preset changes.
        auto& settings = SettingsManager::getInstance();
        settings.setTranscriptionNoteRangePreset (preset);
        settings.setTranscriptionNoteRangeMin (low);
        settings.setTranscriptionNoteRangeMax (high);
        settings.save();
        },
        presets);
    noteRangeOverlay->showOver (getTopLevelComponent(), &rangeButton);
}

// The roll gets the recording duration the processor holds, not one measured from the notes, so a
// setting that drops the last notes does not shorten it here. No history entry is written, which
// keeps repeated adjustments of one import out of the history.
void LeftPanel::onRetranscriptionDone()
{
    const auto copy = copyTake();
    inputRoll.setMidiData (copy, processor.getPreparedSampleRate(), processor.getRecordingDuration(),
                           processor.getHostTempo());

    sourceBadge.setText (juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x8f ")) + (copy.isEmpty() ? "Audio (0 notes)" : "Audio"),
                         juce::dontSendNotification);
    playButton.setActive (! copy.isEmpty());
    updateInputInfo();
}
