#include "ui/common/EmbeddedFonts.h"

#include "UiCommonBinaryData.h"

#include <juce_events/juce_events.h>

namespace EmbeddedFonts
{
    namespace
    {
        /** Holds the faces until JUCE shuts down (when the last plug-in instance has gone), so that
            none outlives the library that draws with it; a later first use builds them again. */
        class Faces : private juce::DeletedAtShutdown
        {
        public:
            Faces()
                : regular (load (UiCommonBinaryData::InterRegular_otf, UiCommonBinaryData::InterRegular_otfSize)),
                  bold (load (UiCommonBinaryData::InterBold_otf, UiCommonBinaryData::InterBold_otfSize))
            {
            }

            ~Faces() override { clearSingletonInstance(); }

            const juce::Typeface::Ptr regular, bold;

            JUCE_DECLARE_SINGLETON (Faces, false)

        private:
            static juce::Typeface::Ptr load (const void* data, int numBytes)
            {
                auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) numBytes);
                jassert (face != nullptr);   // the embedded file must load
                return face;
            }
        };

        JUCE_IMPLEMENT_SINGLETON (Faces)
    }

    juce::Typeface::Ptr getRegular()
    {
        return Faces::getInstance()->regular;
    }

    juce::Typeface::Ptr getBold()
    {
        return Faces::getInstance()->bold;
    }

    juce::Typeface::Ptr findTypefaceFor (const juce::Font& font)
    {
        if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
            return nullptr;

        return font.isBold() ? getBold() : getRegular();
    }
}
