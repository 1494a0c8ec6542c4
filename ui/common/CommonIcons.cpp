/*
 * Parses the embedded sparkle SVG into a path once and hands out a reference to that one copy.
 */
#include "ui/common/CommonIcons.h"

#include "UiCommonBinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace CommonIcons
{
    const juce::Path& getSparkle()
    {
        static const juce::Path sparkle = [] {
            auto drawable = juce::Drawable::createFromImageData (UiCommonBinaryData::sparkle_svg,
                                                                 (size_t) UiCommonBinaryData::sparkle_svgSize);
            jassert (drawable != nullptr);   // the embedded file must parse
            // If parsing fails in a release build the path is empty, so callers still get a valid
            // reference but an icon with no shape.
            return drawable != nullptr ? drawable->getOutlineAsPath() : juce::Path();
        }();

        return sparkle;
    }
}
