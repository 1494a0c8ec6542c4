#pragma once

#include <juce_graphics/juce_graphics.h>

/** The white toolbar icons of the piano roll (load, reset, undo, history, chords), drawn from
    the SVG sources in resources/ that are compiled into the program. Each is rasterised once at
    128 px and kept in JUCE's image cache, so every roll shares one image per icon.
    Message thread.
*/
namespace PianoRollIcons
{
    enum class Icon
    {
        load,
        reset,
        undo,
        history,
        chords
    };

    /** The icon's image; invalid only when its embedded source cannot be read. */
    juce::Image get (Icon icon);
}
