#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A message box drawn inside the window it belongs to: a dimmed cover over the whole top-level
    component with a box of icon, title, text and buttons in its middle. It is modal to that
    window only (the cover takes every click and key) and, being a child of the window, can never
    end up under it or off it, which a separate box window of a plug-in can.

    Every alert and confirmation of the plug-in's windows comes through show(); a test redirects
    them all with ScopedRedirect. Message thread only. */
class MessageOverlay : public juce::Component, private juce::ComponentListener
{
public:
    struct Message
    {
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::WarningIcon;
        juce::String title;
        juce::String text;
        juce::StringArray buttons { "OK" };          // the first one is the default (Return)
        std::function<void (int button)> onClosed;   // the 1-based button chosen; 0 on Escape of a confirmation
    };

    /** Shows the message over the top-level component of the given one (stacked above any message
        already there) and returns at once; nothing when a redirect takes it. */
    static void show (juce::Component& over, Message message);

    /** The warning with one "OK" every refusal and failure of the windows uses. */
    static void showWarning (juce::Component& over, const juce::String& title, const juce::String& text,
                             std::function<void()> onClosed = {});

    /** The topmost message shown over this top-level component, or null. */
    static MessageOverlay* findShowing (juce::Component& topLevel);

    /** While alive, messages go to the handler instead of onto the screen; its answer is the
        button chosen and goes to the message's onClosed. */
    class ScopedRedirect
    {
    public:
        explicit ScopedRedirect (std::function<int (const Message&)> handler);
        ~ScopedRedirect();

        ScopedRedirect (const ScopedRedirect&) = delete;
        ScopedRedirect& operator= (const ScopedRedirect&) = delete;

    private:
        std::function<int (const Message&)> previous;
    };

    explicit MessageOverlay (Message message);
    ~MessageOverlay() override;

    const Message& getMessage() const noexcept { return message; }

    /** Closes the box as if its button (1-based) had been clicked. */
    void close (int button);

    // Where the parts are drawn, in the overlay's coordinates: the layout tests read them.
    juce::Rectangle<int> getBoxBounds() const noexcept { return boxBounds; }
    juce::Rectangle<int> getIconBounds() const noexcept { return iconBounds; }
    juce::Rectangle<int> getTextBounds() const noexcept { return textBounds; }
    juce::TextButton* getButton (int index) const { return buttons[index]; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentSizeChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void componentBeingDeleted (juce::Component& component) override;
    juce::AttributedString makeText() const;

    Message message;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::TextLayout textLayout;
    juce::Rectangle<int> boxBounds, iconBounds, textBounds;
    juce::Component::SafePointer<juce::Component> watchedParent;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageOverlay)
};

/** The alert icon: a warning triangle, or a circle for information and questions, with its
    character cut out, filling the square it is given. Shared by the message box and the
    look-and-feel's alert window. */
void paintAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> square);

/** A failure box's text: the headline, then one line per distinct reason the algorithms gave;
    the headline followed by whenNoReason when they gave none. */
juce::String describeFailure (const juce::String& headline, const juce::StringArray& reasons,
                              const juce::String& whenNoReason = {});
