#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Detaches an overlay from the component it covers. The overlay stays alive as its owner's
    member and can be shown again. Shared by the help overlays and the note range overlay.
    Message thread only. */
void dismissOverlay (juce::Component& overlay);

/** True for Escape with none of Shift, Ctrl and Alt held: the key that closes an overlay. */
bool isPlainEscapeKey (const juce::KeyPress& key);
