#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The window's shared widgets that the generation views use: the piano roll's square tool
    buttons, its drag grip, the playhead painter and the note names.

    The input, algorithm and settings panels above this folder use them too. They live in a
    namespace of their own so that they can never collide with the widgets of ui/common.
    Message thread only.
*/
namespace commonwidgets
{
    /** A square tool button with an icon: hover look, onClick on mouse down, onDoubleClick. */
    class IconButton : public juce::Component,
                       public juce::SettableTooltipClient
    {
    public:
        IconButton() = default;

        std::function<void()> onClick, onDoubleClick;

        void setIconImage (const juce::Image& newIcon);
        const juce::Image& getIconImage() const noexcept { return icon; }

        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

    private:
        juce::Image icon;
        bool hovered = false;
    };

    /** A grip that calls onDragStart once per press, after the pointer moved more than 5 px. */
    class DragHandleButton : public juce::Component,
                             public juce::SettableTooltipClient
    {
    public:
        DragHandleButton() = default;

        std::function<void()> onDragStart;

        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent&) override;

    private:
        bool hovered = false, pressed = false, dragStarted = false;
    };

    /** A playhead with a fading trail at position 0..1 of the area's width: green when active,
        orange otherwise; clipped to the area. */
    void paintPlayheadGlow (juce::Graphics& g, juce::Rectangle<float> area, float position, bool active);

    /** "C3" for 60: the sharp note name and the octave number / 12 − 2. */
    juce::String midiNoteName (int noteNumber);
}

using commonwidgets::DragHandleButton;
using commonwidgets::IconButton;
using commonwidgets::midiNoteName;
using commonwidgets::paintPlayheadGlow;
