/*
 * Turns embedded SVG data into images on demand. get asks JUCE's image cache first and, on a miss,
 * looks up the icon's data, renders it into a transparent square and stores the result. Data that
 * cannot be read passes through as a null image, so callers should expect one.
 */
#include "ui/generations/PianoRollIcons.h"

#include "GenerationViewIcons.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace PianoRollIcons
{
    namespace
    {
        constexpr int iconSize = 128;
        constexpr juce::int64 cacheKeyBase = 0x4d764952494330LL;   // private to these icons

        struct Source
        {
            const char* data;
            int size;
        };

        Source sourceOf (Icon icon)
        {
            switch (icon)
            {
                case Icon::load: return { GenerationViewIcons::load_svg, GenerationViewIcons::load_svgSize };
                case Icon::reset: return { GenerationViewIcons::reset_svg, GenerationViewIcons::reset_svgSize };
                case Icon::undo: return { GenerationViewIcons::undo_svg, GenerationViewIcons::undo_svgSize };
                case Icon::history: return { GenerationViewIcons::history_svg, GenerationViewIcons::history_svgSize };
                case Icon::chords: return { GenerationViewIcons::chords_svg, GenerationViewIcons::chords_svgSize };
            }
            // Reached only by a value outside the enumerators; the null data makes render return a
            // null image.
            return { nullptr, 0 };
        }

        juce::Image render (const Source& source)
        {
            if (source.data == nullptr)
                return {};

            auto drawable = juce::Drawable::createFromImageData (source.data, (size_t) source.size);
            if (drawable == nullptr)
                return {};

            juce::Image image (juce::Image::ARGB, iconSize, iconSize, true);
            juce::Graphics g (image);
            drawable->drawWithin (g, { 0.0f, 0.0f, (float) iconSize, (float) iconSize }, juce::RectanglePlacement::centred, 1.0f);
            return image;
        }
    }

    juce::Image get (Icon icon)
    {
        const auto key = cacheKeyBase + (juce::int64) icon;
        auto image = juce::ImageCache::getFromHashCode (key);
        // A miss can also happen later on, since JUCE's cache lets go of images that have been
        // unused for a while.
        if (image.isNull())
        {
            image = render (sourceOf (icon));
            // A failed render is not cached, so the next call tries again.
            if (image.isValid())
                juce::ImageCache::addImageToCache (image, key);
        }
        return image;
    }
}
