#pragma once

#include <juce_graphics/juce_graphics.h>

/** The icons of the shared widgets, drawn from the SVG files in resources/icons. Message thread. */
namespace CommonIcons
{
    /** The four-pointed sparkle of the create button, as a filled outline (built once). */
    const juce::Path& getSparkle();
}
