#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window's one dark palette with its orange accent.

    Widgets that paint themselves take their colours from here instead of from a look-and-feel,
    so that they look the same under any look-and-feel. Constants only; any thread.
*/
namespace Palette
{
    /** The palette's ARGB values, by role. */
    namespace argb
    {
        constexpr juce::uint32 ground = 0xff1a1a1a;   // editor, status bar, popup menus, scroll bars
        constexpr juce::uint32 windowBackground = 0xff232323;
        constexpr juce::uint32 alertTop = 0xff242424;   // alert windows, bubbles
        constexpr juce::uint32 tableHeader = 0xff282828;
        constexpr juce::uint32 control = 0xff2a2a2a;   // buttons, combo boxes, unselected chips
        constexpr juce::uint32 tooltip = 0xff2d2d2d;
        constexpr juce::uint32 textEditorFill = 0xff2e2e2e;
        constexpr juce::uint32 hovered = 0xff353535;
        constexpr juce::uint32 line = 0xff3a3a3a;   // status-bar line, separator
        constexpr juce::uint32 outline = 0xff444444;
        constexpr juce::uint32 tab = 0xff4a4a4a;
        constexpr juce::uint32 tabHovered = 0xff555555;
        constexpr juce::uint32 disabled = 0xff5a5a5a;   // disabled text and thumbs, switch tracks off
        constexpr juce::uint32 grey = 0xff808080;       // arrows, hovered separator
        constexpr juce::uint32 tabText = 0xffcccccc;
        constexpr juce::uint32 labelText = 0xffe0e0e0;
        constexpr juce::uint32 primaryText = 0xffe8e8e8;
        constexpr juce::uint32 accent = 0xffff8c00;
        constexpr juce::uint32 headerPressed = 0xffd47400;
    }

    /** The orange accent, 0xffff8c00. */
    juce::Colour accent();

    /** Text of labels and hints, 0xffe0e0e0. */
    juce::Colour labelText();

    /** Text of controls, 0xffe8e8e8. */
    juce::Colour primaryText();
}
