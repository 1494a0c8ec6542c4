#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The prompt viewer's content: the system prompt and the user prompt of an AI run, each in a
    read-only field with a "Copy" button that puts the field's text on the clipboard and reads
    "Copied!" for 1500 ms. Message thread only. */
class PromptViewerComponent : public juce::Component
{
public:
    PromptViewerComponent (const juce::String& systemPrompt, const juce::String& userPrompt);

    juce::TextEditor& getSystemPromptField() noexcept { return systemField; }
    juce::TextEditor& getUserPromptField() noexcept { return userField; }
    juce::TextButton& getSystemCopyButton() noexcept { return systemCopy; }
    juce::TextButton& getUserCopyButton() noexcept { return userCopy; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int copiedShownMs = 1500;

private:
    void copyToClipboard (juce::TextEditor& field, juce::TextButton& button);

    juce::Label systemLabel { {}, "System Prompt:" };
    juce::TextButton systemCopy { "Copy" };
    juce::TextEditor systemField;
    juce::Label userLabel { {}, "User Prompt:" };
    juce::TextButton userCopy { "Copy" };
    juce::TextEditor userField;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptViewerComponent)
};
