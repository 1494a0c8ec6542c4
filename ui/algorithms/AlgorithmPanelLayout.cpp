/*
 * Builds the bottom strip of the "Pro" tab and places the page's controls with fixed pixel
 * arithmetic. A press on a count chip runs its onClick, which calls the selector's setCount();
 * that moves the highlight and passes the count through onChange into the settings, so a chip does
 * not change its own state when pressed. resized() cuts the page from both ends and finishes with
 * layoutRows(), which shows the rows of the edited card. The bypass button's visibility must be
 * settled before resized() runs, because the width left for Generate depends on it.
 */
#include "ui/algorithms/AlgorithmPanel.h"

#include "core/SettingsManager.h"

//==============================================================================
AlgorithmPanel::CountChipButton::CountChipButton (int countToShow)
    : count (countToShow)
{
    setTooltip ("Generate " + juce::String (count) + (count == 1 ? " variation" : " variations"));
}

void AlgorithmPanel::CountChipButton::setSelected (bool shouldBeSelected)
{
    // setCount() calls this on all eight chips, so the early return limits repainting to chips
    // whose state flips, two at most.
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

void AlgorithmPanel::CountChipButton::paint (juce::Graphics& g)
{
    const auto inner = juce::Rectangle<int> (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2)).toFloat();
    if (selected)
    {
        g.setColour (juce::Colour (0xff3d85c6));
        g.fillRoundedRectangle (inner, 4.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillRoundedRectangle (inner, 4.0f);
        g.setColour (juce::Colour (0xff3a3a3a));
        // On a 24 x 24 chip the outline runs from 1.5 to 22.5, so its one pixel stroke covers
        // whole pixels and stays within the fill. The jmax guards keep the size from going
        // negative on a chip without bounds.
        g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (0.0f, (float) getWidth() - 3.0f),
                                juce::jmax (0.0f, (float) getHeight() - 3.0f), 4.0f, 1.0f);
    }

    g.setColour (juce::Colour (selected ? 0xffffffffu : 0xffe8e8e8u));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (juce::String (count), inner, juce::Justification::centred, false);
}

void AlgorithmPanel::CountChipButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

AlgorithmPanel::GenerationCountSelector::GenerationCountSelector()
{
    label.setText ("Variations", juce::dontSendNotification);
    label.setFont (juce::Font (11.0f));
    label.setColour (juce::Label::textColourId, juce::Colour (0xffe0e0e0));
    label.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (label);

    for (int k = 1; k <= 8; ++k)
    {
        auto* chip = chips.add (new CountChipButton (k));
        chip->setSelected (k == 1);
        // k is captured by value, so each chip keeps its own number after the loop has ended.
        chip->onClick = [this, k] { setCount (k); };
        addAndMakeVisible (chip);
    }
}

void AlgorithmPanel::GenerationCountSelector::setCount (int newCount)
{
    count = juce::jlimit (1, 8, newCount);
    for (auto* chip : chips)
        chip->setSelected (chip->getCount() == count);
    if (onChange)
        onChange (count);
}

void AlgorithmPanel::GenerationCountSelector::resized()
{
    const auto labelHeight = juce::jmin (getHeight(), 14);
    label.setBounds (0, 0, getWidth(), labelHeight);
    // Four chips per line at a 26 pixel pitch. Below the 14 pixel label the second line ends at 14
    // + 26 + 24 = 64, exactly the strip height the panel's resized() provides.
    for (int i = 0; i < chips.size(); ++i)
        chips[i]->setBounds (26 * (i % 4), labelHeight + 26 * (i / 4), 24, 24);
}

//==============================================================================
void AlgorithmPanel::buildBottomControls()
{
    countSelector.setTooltip ("Number of variations to generate");
    countSelector.onChange = [] (int count) {
        SettingsManager::getInstance().setGenerationCount (count);
        SettingsManager::getInstance().save();
    };
    addAndMakeVisible (countSelector);
    // onChange is already set here, so restoring the count also writes it back: a stored 12 would
    // be clamped to 8 and saved as 8.
    countSelector.setCount (SettingsManager::getInstance().getGenerationCount());

    generateButton.setTooltip ("Generate variations with selected algorithms");
    generateButton.onClick = [this] { generate(); };
    addAndMakeVisible (generateButton);

    bypassButton.setTooltip ("Generate without algorithm processing (test mode)");
    bypassButton.onClick = [this] { generateBypass(); };
    addChildComponent (bypassButton);
    bypassButton.setVisible (SettingsManager::getInstance().getShowTestControls());
}

void AlgorithmPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff232323));
}

void AlgorithmPanel::resized()
{
    // The vertical cuts use up pageHeight exactly: 402 less two margins of 8 is 386, from which
    // the strip takes 64, the gaps 2 + 4 + 2, two lines of cards 138 and the band 36. That leaves
    // the 140 of the parameter area, which is cut last and so shrinks first if another part grows.
    auto area = getLocalBounds().reduced (8);
    const auto w = juce::jmax (0, area.getWidth());

    auto strip = area.removeFromBottom (64);
    countSelector.setBounds (strip.removeFromLeft (110));
    strip.removeFromLeft (8);
    if (bypassButton.isVisible())
    {
        bypassButton.setBounds (strip.removeFromRight (70));
        strip.removeFromRight (4);
    }
    generateButton.setBounds (strip.getX(), strip.getY() + 19, strip.getWidth(), 40);
    actionRow.rowLaidOut();

    area.removeFromBottom (2);
    const auto numCards = (int) getAllCards().size();
    const auto rows = (numCards + 4) / 5;
    cardGrid.setBounds (area.removeFromTop (rows * 69));
    const auto cards = getAllCards();
    for (int i = 0; i < numCards; ++i)
        cards[(size_t) i]->setBounds (69 * (i % 5), 69 * (i / 5), 65, 65);
    clearSelectionsButton->setBounds (353, 28, 24, 24);

    area.removeFromTop (4);
    auto band = area.removeFromTop (36);
    if (editingAlgorithmId.isNotEmpty())
    {
        hintLabel.setBounds ({});
        const auto top = band.getY() + (band.getHeight() - 22) / 2;
        // w is a width, while the area starts at x 8, so this button ends at w + 8, the area's
        // right edge. Counter and previous button join it leftwards without gaps.
        nextCardButton.setBounds (w - 14, top, 22, 22);
        editingCounterLabel.setBounds (w - 50, top, 36, 22);
        previousCardButton.setBounds (w - 72, top, 22, 22);
        band.removeFromRight (88);
        band.removeFromRight (6);
        editingCaptionLabel.setBounds (band.removeFromLeft (60));
        band.removeFromLeft (4);
        editingNameLabel.setBounds (band);
    }
    else
    {
        hintLabel.setBounds (band);
    }

    area.removeFromTop (2);
    parameterArea.setBounds (area.removeFromTop (140));
    layoutRows (editingAlgorithmId);
}

void AlgorithmPanel::layoutRows (const juce::String& algorithmId)
{
    varyHeaderLabel.setBounds (212, -6, 44, 16);
    varyHeaderLabel.setVisible (true);

    // Hiding everything but the header first removes the rows of the card edited before; the loop
    // below shows again what getRows() names.
    for (auto* child : parameterArea.getChildren())
        if (child != &varyHeaderLabel)
            child->setVisible (false);

    auto rowArea = parameterArea.getLocalBounds().reduced (8);
    const auto iw = juce::jmax (0, rowArea.getWidth());
    const auto varyX = algorithmId == "chord2melody" ? 220 : 212;

    bool first = true;
    for (const auto& row : getRows (algorithmId))
    {
        if (! first)
            rowArea.removeFromTop (4);
        first = false;
        // Four rows fit exactly: 4 x 28 + 3 x 4 = 124, the area's 140 less its margins. A fifth
        // would get zero height, as removeFromTop() hands out no more than is left.
        const auto rowBounds = rowArea.removeFromTop (28);

        auto labelWidth = 60;
        auto controlX = 68;
        auto controlWidth = row.controlWidth;
        auto controlHeight = rowBounds.getHeight();
        if (row.control == &noteRangeButton)
        {
            labelWidth = juce::jmin (iw, 75);
            controlX = 8 + labelWidth;
            controlWidth = juce::jmin (iw - labelWidth, 130);
        }
        if (row.control == &keepEndToggle)
            controlHeight = juce::jmin (controlHeight, 24);

        row.label->setBounds (8, rowBounds.getY(), labelWidth, rowBounds.getHeight());
        row.control->setBounds (controlX, rowBounds.getY(), juce::jmax (0, controlWidth), controlHeight);
        row.label->setVisible (true);
        row.control->setVisible (true);
        if (row.vary != nullptr)
        {
            row.vary->setBounds (varyX, rowBounds.getY(), 44, juce::jmin (24, rowBounds.getHeight()));
            row.vary->setVisible (true);
        }
    }
}
