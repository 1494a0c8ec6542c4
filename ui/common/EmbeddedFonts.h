#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window's typeface, Inter (regular and bold), compiled into the library so that text looks
    the same on every machine, with or without fonts installed.

    The faces are built on first use and released when JUCE shuts down. Any thread (JUCE may
    look typefaces up wherever text is laid out).
*/
namespace EmbeddedFonts
{
    juce::Typeface::Ptr getRegular();
    juce::Typeface::Ptr getBold();

    /** Inter for fonts of the default sans-serif name (bold ones in the bold face); nullptr for
        a font that names a typeface of its own, which keeps the system's choice. */
    juce::Typeface::Ptr findTypefaceFor (const juce::Font& font);
}
