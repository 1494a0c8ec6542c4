/*
 * Builds the grid of algorithm cards and keeps the editing header, parameter area and Generate
 * text in step with it. Several cards may be selected, but only one is edited at a time, and
 * editingAlgorithmId names it, empty for none. Card callbacks lead to selectCard or
 * onCardSelectionChanged, which settle that id first and then run the update helpers, because the
 * helpers read it. The selection itself lives in the cards and is counted afresh each time.
 */
#include "ui/algorithms/AlgorithmPanel.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "generator/MelvantaAudioProcessor.h"

namespace
{
    struct CardEntry
    {
        const char* id;
        const char* shortName;
        const char* displayName;
        const char* description;
        const char* tooltip;
        const char* iconLetter;
        juce::uint32 accent;
    };

    // Display order: index i sits in column i mod 5, row i div 5.
    const CardEntry cardTable[] = {
        { "chordmelodyshuffle", "Shuffle", "Chord Melody Shuffle", "Shuffles notes while preserving harmony.",
          "Shuffle notes while preserving harmony", "Sh", 0xfff59e0b },
        { "melodyvariationmarkov", "Var. Markov", "Variation Markov", "Creates melodic variations using probability chains.",
          "Create variations using probability chains", "M", 0xffef4444 },
        { "melodyvariationy", "Variation Y", "Variation Y of Melody", "Generates melodic variations.",
          "Generate melodic variations", "Y", 0xff22c55e },
        { "acidbass", "Acid", "Acid Pattern Generator", "Creates 303-style rolling basslines from your loop.",
          "Generate 303-style acid basslines", "A", 0xffec4899 },
        { "chord2melody", "Chord2Mel", "Chord to Melody", "Generates melodic lines from chord progressions.",
          "Generate melodies from chord progressions", "C2M", 0xff14b8a6 },
        { "chordgen", "Gen. Chords", "Chord Generator", "Harmonizes melodies with chord voicings.",
          "Harmonize melody with chord voicings", "C", 0xff06b6d4 },
        { "bassfromchord", "Extract Bass", "Extract Bass from Chords", "Generates bass lines from chord progressions.",
          "Generate bass line from chord input", "B", 0xff8b5cf6 },
        { "motifextractor", "Extract Motif", "Extract Motif", "Extracts and arranges melodic motifs.",
          "Extract and arrange melodic motifs", "Mo", 0xffff6b35 },
        { "shrinkexpand", "Time Stretch", "Time Stretch", "Compress or expand note timing.",
          "Compress or expand note timing", "S", 0xff4a9eff },
    };

    const char* const hints[] = { "Pick a card to shape your loop", "Choose your flavor and hit Generate",
                                  "Mix and match for unique results",
                                  "Each card = a different twist on your recording" };

    /** A drawn icon per card: the accent disc with its letter, as a 64 x 64 image. */
    juce::Image makeCardIcon (const CardEntry& entry)
    {
        // The image starts fully transparent, so the card's background shows around the disc.
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (image);
        g.setColour (juce::Colour (entry.accent));
        g.fillEllipse (2.0f, 2.0f, 60.0f, 60.0f);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (26.0f, juce::Font::bold));
        g.drawText (entry.iconLetter, image.getBounds(), juce::Justification::centred, false);
        return image;
    }

    void setUpLabel (juce::Label& label, const juce::String& text, juce::Font font, juce::uint32 colour,
                     juce::Justification justification, bool visible)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, juce::Colour (colour));
        label.setJustificationType (justification);
        label.setEditable (false);
        label.setVisible (visible);
    }
}

juce::Image AlgorithmPanel::getCardIcon (const juce::String& algorithmId)
{
    // An id that is not in the table gives a null image, for which isValid() is false. A known id
    // gets a newly drawn image on each call.
    for (const auto& entry : cardTable)
        if (algorithmId == entry.id)
            return makeCardIcon (entry);
    return {};
}

std::unique_ptr<AlgorithmButton> AlgorithmPanel::makeAlgorithmButton (const juce::String& id, const juce::String& shortName,
                                                                      const juce::String& displayName,
                                                                      const juce::String& description,
                                                                      const juce::String& iconLetter, juce::Colour accent)
{
    return std::make_unique<AlgorithmButton> (id, shortName, displayName, description, iconLetter, accent);
}

std::unique_ptr<juce::DrawableButton> AlgorithmPanel::makeDrawableButton (const juce::String& name,
                                                                          juce::DrawableButton::ButtonStyle style)
{
    return std::make_unique<juce::DrawableButton> (name, style);
}

AlgorithmPanel::AlgorithmPanel (MelvantaAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    // The cards come first because the helpers that walk getAllCards() dereference every pointer
    // without a null check.
    buildCards();
    buildRows();

    setUpLabel (hintLabel, hints[0], juce::Font (14.0f, juce::Font::italic), 0xffe0e0e0, juce::Justification::centred, true);
    setUpLabel (editingCaptionLabel, "EDITING", juce::Font (11.0f, juce::Font::bold), 0xffff8c00,
                juce::Justification::centredLeft, false);
    setUpLabel (editingNameLabel, {}, juce::Font (14.0f, juce::Font::bold), 0xffe8e8e8, juce::Justification::centredLeft, false);
    setUpLabel (editingCounterLabel, {}, juce::Font (11.0f), 0xffe0e0e0, juce::Justification::centred, false);
    setUpLabel (varyHeaderLabel, "Vary", juce::Font (11.0f), 0xffff8c00, juce::Justification::centred, true);
    // addChildComponent keeps the visibility that setUpLabel has set, so the three editing labels
    // stay hidden until a card is edited. varyHeaderLabel is left out because it goes into
    // parameterArea and is shown and hidden with it.
    for (auto* label : { &hintLabel, &editingCaptionLabel, &editingNameLabel, &editingCounterLabel })
        addChildComponent (label);

    previousCardButton.setTooltip ("Edit previous selected algorithm");
    nextCardButton.setTooltip ("Edit next selected algorithm");
    previousCardButton.onClick = [this] { stepEditedCard (-1); };
    nextCardButton.onClick = [this] { stepEditedCard (1); };
    addChildComponent (previousCardButton);
    addChildComponent (nextCardButton);

    parameterArea.addAndMakeVisible (varyHeaderLabel);
    addChildComponent (parameterArea);

    buildBottomControls();
    actionRow.setComponents ({ &countSelector, &bypassButton, &generateButton });
    restoreRows();

    PluginLogger::getInstance().debug ("AlgorithmPanel initialized with visual button grid");
}

AlgorithmPanel::~AlgorithmPanel() = default;

void AlgorithmPanel::buildCards()
{
    // Slot i receives the card made from cardTable[i], so both lists need the same order and
    // length: entry 3, "acidbass", lands in acidBassCard. The loop runs over the table's size, and
    // a tenth entry without a tenth slot would write past this array.
    std::unique_ptr<AlgorithmButton>* const slots[] = { &shuffleCard, &markovCard, &variationYCard, &acidBassCard,
                                                        &chord2MelodyCard, &chordGenCard, &bassFromChordCard,
                                                        &motifCard, &shrinkExpandCard };
    for (size_t i = 0; i < std::size (cardTable); ++i)
    {
        const auto& entry = cardTable[i];
        auto card = makeAlgorithmButton (entry.id, entry.shortName, entry.displayName, entry.description,
                                         entry.iconLetter, juce::Colour (entry.accent));
        card->setTooltip (entry.tooltip);
        card->setIconImage (makeCardIcon (entry));

        // Moving the unique_ptr into its slot below does not move the card itself, so the pointer
        // captured by the callbacks stays valid as long as the card lives.
        auto* raw = card.get();
        raw->onSelectionChanged = [this, raw] (bool selected) {
            if (selected)
                selectCard (raw->getId());
            else
                onCardSelectionChanged();
        };
        raw->onEditClicked = [this, raw] {
            // For an unselected card, setSelected already reaches selectCard through the selection
            // callback. The call after it is needed for a card that is selected already, where
            // setSelected would return without a callback.
            if (! raw->isSelected())
                raw->setSelected (true);
            selectCard (raw->getId());
        };

        cardGrid.addAndMakeVisible (raw);
        *slots[i] = std::move (card);
    }
    addAndMakeVisible (cardGrid);

    clearSelectionsButton = makeDrawableButton ("clearSelections", juce::DrawableButton::ImageFitted);
    clearSelectionsButton->setTooltip ("Clear all algorithm selections");
    clearSelectionsButton->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);

    const auto makeCross = [] (float alpha) {
        juce::Path cross;
        cross.startNewSubPath (5.0f, 5.0f);
        cross.lineTo (11.0f, 11.0f);
        cross.startNewSubPath (11.0f, 5.0f);
        cross.lineTo (5.0f, 11.0f);
        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (cross);
        // The shape is only stroked; the transparent fill replaces the drawable's default black
        // one.
        drawable->setFill (juce::FillType (juce::Colours::transparentBlack));
        drawable->setStrokeFill (juce::FillType (juce::Colour (0xffd3d3d3).withAlpha (alpha)));
        drawable->setStrokeType (juce::PathStrokeType (1.2f));
        return drawable;
    };
    const auto normal = makeCross (0.6f), over = makeCross (0.8f), down = makeCross (1.0f);
    // setImages makes its own copies, so the three local drawables may be destroyed when this
    // method ends.
    clearSelectionsButton->setImages (normal.get(), over.get(), down.get());
    // Each callback runs while later cards are still selected, so editing may hop along: with
    // Shuffle and Acid selected and Shuffle edited, clearing Shuffle opens Acid, and clearing Acid
    // closes the parameter area. The closing call also covers a click with nothing selected, where
    // the loop announces nothing.
    clearSelectionsButton->onClick = [this] {
        for (auto* card : getAllCards())
        {
            if (! card->isSelected())
                continue;
            // Cleared quietly, then announced, so that each card passes through the same path.
            const auto callback = card->onSelectionChanged;
            card->onSelectionChanged = nullptr;
            card->setSelected (false);
            // The handler is put back before it is called, so the card is fully wired again by the
            // time the panel reacts.
            card->onSelectionChanged = callback;
            if (callback)
                callback (false);
        }
        onCardSelectionChanged();
    };
    addAndMakeVisible (*clearSelectionsButton);
}

// Same order as cardTable. It decides which card counts as the first selected one, the order in
// which the arrows step and the position in the counter.
std::vector<AlgorithmButton*> AlgorithmPanel::getAllCards() const
{
    return { shuffleCard.get(), markovCard.get(), variationYCard.get(), acidBassCard.get(), chord2MelodyCard.get(),
             chordGenCard.get(), bassFromChordCard.get(), motifCard.get(), shrinkExpandCard.get() };
}

// Makes a card the edited one without touching its selected flag, so callers pass the id of a
// selected card. With an unselected one the header would show an empty name and position 0, as it
// looks at selected cards only.
void AlgorithmPanel::selectCard (const juce::String& id)
{
    editingAlgorithmId = id;
    for (auto* card : getAllCards())
    {
        if (card->getId() == id)
        {
            editingNameLabel.setTooltip (card->getDescription());
            break;
        }
    }

    parameterArea.setVisible (true);
    updateCardHighlights();
    updateEditingHeader();
    updateGenerateButtonText();
    // Called directly because the panel's own size has not changed, so JUCE would not lay out the
    // newly shown parts by itself.
    resized();
}

// Chooses the edited card again after a change. With Shuffle and Acid selected and Shuffle edited,
// dropping Acid only refreshes the header and counts, dropping Shuffle moves editing to Acid, and
// dropping both closes the parameter area and shows a hint.
void AlgorithmPanel::onCardSelectionChanged()
{
    AlgorithmButton* firstSelected = nullptr;
    bool editedIsSelected = false;
    for (auto* card : getAllCards())
    {
        if (! card->isSelected())
            continue;
        if (firstSelected == nullptr)
            firstSelected = card;
        if (card->getId() == editingAlgorithmId)
            editedIsSelected = true;
    }

    if (firstSelected != nullptr && editedIsSelected)
    {
        updateCardHighlights();
        updateEditingHeader();
        updateGenerateButtonText();
        return;
    }

    if (firstSelected != nullptr)
    {
        selectCard (firstSelected->getId());
        return;
    }

    parameterArea.setVisible (false);
    hintLabel.setFont (juce::Font (14.0f, juce::Font::italic));
    hintLabel.setJustificationType (juce::Justification::centred);
    // nextInt (4) yields 0 to 3, so the index always fits the four hints; the same hint may come
    // up twice running.
    hintLabel.setText (hints[hintRandom.nextInt ((int) std::size (hints))], juce::dontSendNotification);
    // Has to be cleared before the three updates, which would otherwise still work with the card
    // edited last.
    editingAlgorithmId.clear();
    updateCardHighlights();
    updateEditingHeader();
    updateGenerateButtonText();
    resized();
}

void AlgorithmPanel::stepEditedCard (int delta)
{
    std::vector<AlgorithmButton*> selected;
    for (auto* card : getAllCards())
        if (card->isSelected())
            selected.push_back (card);

    const auto n = (int) selected.size();
    if (n == 0)
        return;

    int current = -1;
    for (int i = 0; i < n; ++i)
        if (selected[(size_t) i]->getId() == editingAlgorithmId)
            current = i;

    // The remainder of a negative number is negative in C++, hence the added n: with three
    // selected, stepping back from 0 gives -1 % 3 = -1, then 2, the last card. If the edited card
    // is not among the selected ones, stepping starts at the first.
    const auto next = current < 0 ? 0 : (n + (current + delta) % n) % n;
    selectCard (selected[(size_t) next]->getId());
}

void AlgorithmPanel::updateCardHighlights()
{
    // Visits all the cards so that the previous mark goes as the new one appears;
    // setParametersShown repaints only those that change.
    for (auto* card : getAllCards())
        card->setParametersShown (editingAlgorithmId.isNotEmpty() && editingAlgorithmId == card->getId());
}

void AlgorithmPanel::updateEditingHeader()
{
    int n = 0, position = 0;
    juce::String name;
    for (auto* card : getAllCards())
    {
        if (! card->isSelected())
            continue;
        ++n;
        if (card->getId() == editingAlgorithmId)
        {
            // The position is one-based and counts selected cards only: with Shuffle, Acid and
            // Time Stretch selected and Acid edited, the counter reads "2 / 3".
            position = n;
            name = card->getShortName();
        }
    }

    // The hint and the editing header are alternatives: exactly one of them is visible after this
    // call.
    const auto shown = editingAlgorithmId.isNotEmpty() && n > 0;
    for (juce::Component* c : { static_cast<juce::Component*> (&editingCaptionLabel), static_cast<juce::Component*> (&editingNameLabel),
                                static_cast<juce::Component*> (&previousCardButton), static_cast<juce::Component*> (&nextCardButton),
                                static_cast<juce::Component*> (&editingCounterLabel) })
        c->setVisible (shown);
    hintLabel.setVisible (! shown);

    if (shown)
    {
        editingNameLabel.setText (name, juce::dontSendNotification);
        editingCounterLabel.setText (juce::String (position) + " / " + juce::String (n), juce::dontSendNotification);
    }

    previousCardButton.setEnabled (n > 1);
    nextCardButton.setEnabled (n > 1);
}

void AlgorithmPanel::updateGenerateButtonText()
{
    // A disabled button keeps its present text, so a selection change made meanwhile appears only
    // when this runs again with the button enabled.
    if (! generateButton.isEnabled())
        return;

    int n = 0;
    for (auto* card : getAllCards())
        n += card->isSelected() ? 1 : 0;

    // The count appears from two cards on: none or one gives "Generate", three give "Generate
    // (3)".
    generateButton.setText (n < 2 ? juce::String ("Generate") : "Generate (" + juce::String (n) + ")");
}
