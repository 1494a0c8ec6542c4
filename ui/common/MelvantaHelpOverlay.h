#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Dims a parent and shows a help text in a speech bubble under a target control, with an arrow
    pointing up at the target (no arrow when the bubble does not fit below it and moves up).

    Its owner holds it by value and attaches it with showFor to itself or an ancestor; a click
    outside the bubble, Escape (without Shift, Ctrl or Alt) or its "×" button detach it again
    (dismissOverlay). Because it is a member of its owner it is destroyed with the owner, which
    also takes it off the parent it covers. Message thread only.
*/
class MelvantaHelpOverlay : public juce::Component
{
public:
    MelvantaHelpOverlay();
    ~MelvantaHelpOverlay() override;

    /** Covers parent completely and points at target, a component inside parent. */
    void showFor (juce::Component& parent, juce::Component& target, const juce::String& text);

    const juce::String& getHelpText() const noexcept { return helpText; }
    juce::Component* getTarget() const noexcept { return target.getComponent(); }
    juce::Rectangle<int> getBubbleBounds() const noexcept { return bubble; }
    const juce::Path& getArrowPath() const noexcept { return arrow; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    /** Places the bubble under the target (see the .cpp for the rule) and builds the arrow. */
    void layoutBubble();

    void resized() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    juce::String helpText;
    juce::TextButton closeButton { juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) };
    juce::Component::SafePointer<juce::Component> target;
    juce::Rectangle<int> bubble;
    juce::Path arrow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelvantaHelpOverlay)
};
