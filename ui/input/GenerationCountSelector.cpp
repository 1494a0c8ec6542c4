/*
 * Shows a short row of number chips and keeps the chosen number in step with the highlighted chip.
 * A mouse-down on a chip goes out through its onClick, which the selector has bound to setCount;
 * setCount stores the clamped number and then pushes the selected state to the chips. A click and
 * a call from code therefore take the same path.
 */
#include "ui/input/GenerationCountSelector.h"

#include "ui/common/WidgetCallbacks.h"

CountChipButton::CountChipButton (int chipValue)
    : value (chipValue)
{
}

void CountChipButton::setSelected (bool shouldBeSelected)
{
    // setCount calls this on all chips, so a change from 1 to 3 repaints just those two.
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

void CountChipButton::mouseDown (const juce::MouseEvent&)
{
    callOnClick (*this);
}

void CountChipButton::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f);

    if (selected)
    {
        g.setColour (juce::Colour (0xff3d85c6));
        g.fillRoundedRectangle (r, 4.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (juce::Colour (0xff3a3a3a));
        // The half-pixel inset puts the one-pixel line on whole pixels: centred on 1.5, it covers
        // 1 to 2.
        g.drawRoundedRectangle (1.5f, 1.5f, (float) getWidth() - 3.0f, (float) getHeight() - 3.0f, 4.0f, 1.0f);
    }

    g.setColour (juce::Colour (selected ? 0xffffffff : 0xffe8e8e8));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (juce::String (value), r, juce::Justification::centred, false);
}

//==============================================================================
GenerationCountSelector::GenerationCountSelector()
{
    label.setText ("Variations", juce::dontSendNotification);
    label.setFont (juce::Font (11.0f));
    label.setColour (juce::Label::textColourId, juce::Colour (0xffe0e0e0));
    label.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (label);

    for (int i = 0; i < maximumCount; ++i)
    {
        auto& chip = chips[(size_t) i];
        chip = std::make_unique<CountChipButton> (i + 1);
        // n is captured by value, because i changes with each pass of the loop and is gone when
        // the click arrives.
        chip->onClick = [this, n = i + 1] { setCount (n); };
        chip->setComponentID ("count." + juce::String (i + 1));
        addAndMakeVisible (*chip);
    }

    // Matches the initial count of 1, as setCount has not run yet.
    chips[0]->setSelected (true);
}

void GenerationCountSelector::setCount (int n)
{
    count = juce::jlimit (minimumCount, maximumCount, n);
    for (auto& chip : chips)
        chip->setSelected (chip->getValue() == count);
}

void GenerationCountSelector::resized()
{
    const auto labelHeight = juce::jmin (getHeight(), 14);
    label.setBounds (0, 0, getWidth(), labelHeight);
    for (int i = 0; i < maximumCount; ++i)
        chips[(size_t) i]->setBounds (26 * i, labelHeight, 24, 24);
}
