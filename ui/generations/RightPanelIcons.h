#pragma once

#include <juce_core/juce_core.h>

/** The toolbar icons of the right panel as PNG data, white on transparency, for
    IconTextButton::setIconImageData. Each is drawn once on first use and kept for the process,
    so its address is stable and the image cache can key on it. Message thread.
*/
namespace RightPanelIcons
{
    enum class Icon
    {
        play,          // a play triangle in a rounded square
        stop,          // a rounded square
        trash,         // a trash can
        selectAll,     // two ticked boxes stacked
        deselectAll,   // two empty boxes stacked
        exportFiles    // a ticked box above a down arrow onto a line
    };

    /** The PNG bytes of the icon (never empty). */
    const juce::MemoryBlock& getPng (Icon icon);
}
