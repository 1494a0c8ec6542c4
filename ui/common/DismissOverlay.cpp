/*
 * Closing helpers for overlays: one detaches without deleting, and does nothing if there is no
 * parent; the other recognises the closing key.
 */
#include "ui/common/DismissOverlay.h"

void dismissOverlay (juce::Component& overlay)
{
    if (auto* parent = overlay.getParentComponent())
        parent->removeChildComponent (&overlay);
}

bool isPlainEscapeKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return key.getKeyCode() == juce::KeyPress::escapeKey
           && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}
