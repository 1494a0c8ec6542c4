/*
 * Fills two read-only text boxes with the prompts handed to the constructor and lays them out one
 * above the other, each under a row with its caption and copy button. Both copy buttons go through
 * one shared routine, which is told which box to read and which button to relabel. The layout
 * hands out the height from top to bottom.
 */
#include "ui/ai/PromptViewerComponent.h"

PromptViewerComponent::PromptViewerComponent (const juce::String& systemPrompt, const juce::String& userPrompt)
{
    const auto setUpLabel = [this] (juce::Label& label) {
        label.setFont (juce::Font (14.0f, juce::Font::bold));
        label.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
        addAndMakeVisible (label);
    };

    const auto setUpField = [this] (juce::TextEditor& field, const juce::String& text) {
        field.setMultiLine (true, true);
        field.setReadOnly (true);
        field.setScrollbarsShown (true);
        field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff2a2a2a));
        field.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
        field.setText (text, false);
        field.applyFontToAllText (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
        addAndMakeVisible (field);
    };

    setUpLabel (systemLabel);
    systemCopy.onClick = [this] { copyToClipboard (systemField, systemCopy); };
    addAndMakeVisible (systemCopy);
    setUpField (systemField, systemPrompt);

    setUpLabel (userLabel);
    userCopy.onClick = [this] { copyToClipboard (userField, userCopy); };
    addAndMakeVisible (userCopy);
    setUpField (userField, userPrompt);
}

void PromptViewerComponent::copyToClipboard (juce::TextEditor& field, juce::TextButton& button)
{
    juce::SystemClipboard::copyTextToClipboard (field.getText());
    button.setButtonText ("Copied!");

    // Every click brings its own return; a closed viewer is left alone.
    juce::Component::SafePointer<juce::TextButton> safeButton (&button);
    // The callback captures only the safe pointer, not this, so it finds null once the button is
    // deleted. Clicks are not merged: after clicks at 0 and 1000 ms the text returns to "Copy" at
    // 1500 ms.
    juce::Timer::callAfterDelay (copiedShownMs, [safeButton] {
        if (auto* b = safeButton.getComponent())
            b->setButtonText ("Copy");
    });
}

void PromptViewerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff232323));
}

void PromptViewerComponent::resized()
{
    const auto w = juce::jmax (0, getWidth() - 32);
    const auto h = juce::jmax (0, getHeight() - 32);
    const auto c = juce::jmin (w, 80);

    auto y = 16;
    // Height still free; each row takes at most this much, so a very low window gives empty rows
    // instead of negative sizes.
    auto left = h;
    const auto r1 = juce::jmin (left, 24);
    systemCopy.setBounds (16 + w - c, y, c, r1);
    systemLabel.setBounds (16, y, juce::jmax (0, w - c - 8), r1);
    y += r1;
    left -= r1;

    const auto gap1 = juce::jmin (left, 8);
    y += gap1;
    left -= gap1;

    // At height 400, h is 368 and 336 remains here: this field gets 336 / 2 - 16 = 152, and after
    // the 24, 24 and 8 below, 128 is left for the user field.
    const auto fieldHeight = juce::jmax (0, juce::jmin (left, left / 2 - 16));
    systemField.setBounds (16, y, w, fieldHeight);
    y += fieldHeight;
    left -= fieldHeight;

    const auto gap2 = juce::jmin (left, 24);
    y += gap2;
    left -= gap2;

    const auto r2 = juce::jmin (left, 24);
    userCopy.setBounds (16 + w - c, y, c, r2);
    userLabel.setBounds (16, y, juce::jmax (0, w - c - 8), r2);
    y += r2;
    left -= r2;

    const auto gap3 = juce::jmin (left, 8);
    y += gap3;
    left -= gap3;

    userField.setBounds (16, y, w, juce::jmax (0, left));
}
