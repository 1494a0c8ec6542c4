/*
 * Wraps three of the ARGB constants as juce::Colour objects, built on each call.
 */
#include "ui/common/Palette.h"

namespace Palette
{
    juce::Colour accent() { return juce::Colour (argb::accent); }
    juce::Colour labelText() { return juce::Colour (argb::labelText); }
    juce::Colour primaryText() { return juce::Colour (argb::primaryText); }
}
