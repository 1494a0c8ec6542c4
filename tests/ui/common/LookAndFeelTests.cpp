// The look-and-feel's colour table and its embedded typeface.

#include "tests/ui/common/GuiTestSupport.h"
#include "ui/common/EmbeddedFonts.h"
#include "ui/common/MelvantaLookAndFeel.h"
#include "ui/common/Palette.h"
#include "ui/common/SliderTextLookAndFeel.h"

#include <gtest/gtest.h>

// Checks the values a MelvantaLookAndFeel hands out rather than what it paints: first the colours
// it stores under JUCE's colour ids, with the palette functions and the slider's value box beside
// them, then the typefaces it returns for fonts. The typeface tests go from the lookup itself, to
// the glyphs inside the faces, to text actually drawn. Colour and lookup tests ask a local object
// directly. The last two tests depend on process-wide state, JUCE's default look-and-feel and its
// typeface cache, and install the default through ScopedMelvantaDefault before they create the
// fonts they check.
TEST (MelvantaLookAndFeel, constructor_setsEveryPaletteColourId)
{
    const struct
    {
        // A plain int, because the ids come from the unrelated enums of many JUCE classes.
        int id;
        juce::uint32 argb;
        // Printed on failure, since the number of a colour id says little by itself.
        const char* name;
    } expected[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff232323, "ResizableWindow background" },
        { juce::DocumentWindow::backgroundColourId, 0xff232323, "DocumentWindow background" },
        { juce::Label::textColourId, 0xffe8e8e8, "Label text" },
        { juce::TextEditor::textColourId, 0xffe8e8e8, "TextEditor text" },
        { juce::TextEditor::backgroundColourId, 0xff1a1a1a, "TextEditor background" },
        { juce::TextEditor::outlineColourId, 0xff444444, "TextEditor outline" },
        { juce::TextEditor::focusedOutlineColourId, 0xffff8c00, "TextEditor focused outline" },
        { juce::TextButton::buttonColourId, 0xff2a2a2a, "TextButton button" },
        { juce::TextButton::buttonOnColourId, 0xffff8c00, "TextButton on" },
        { juce::TextButton::textColourOffId, 0xffe8e8e8, "TextButton text off" },
        { juce::TextButton::textColourOnId, 0xffe8e8e8, "TextButton text on" },
        { juce::ComboBox::backgroundColourId, 0xff2a2a2a, "ComboBox background" },
        { juce::ComboBox::textColourId, 0xffe8e8e8, "ComboBox text" },
        { juce::ComboBox::outlineColourId, 0xff444444, "ComboBox outline" },
        { juce::ComboBox::arrowColourId, 0xffe8e8e8, "ComboBox arrow" },
        { juce::ComboBox::focusedOutlineColourId, 0xffff8c00, "ComboBox focused outline" },
        { juce::PopupMenu::backgroundColourId, 0xff1a1a1a, "PopupMenu background" },
        { juce::PopupMenu::textColourId, 0xffe8e8e8, "PopupMenu text" },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffff8c00, "PopupMenu highlighted background" },
        { juce::PopupMenu::highlightedTextColourId, 0xffe8e8e8, "PopupMenu highlighted text" },
        { juce::Slider::backgroundColourId, 0xff1a1a1a, "Slider background" },
        { juce::Slider::trackColourId, 0xff2a2a2a, "Slider track" },
        { juce::Slider::thumbColourId, 0xffff8c00, "Slider thumb" },
        { juce::Slider::textBoxTextColourId, 0xffe8e8e8, "Slider text box text" },
        { juce::Slider::textBoxBackgroundColourId, 0xff1a1a1a, "Slider text box background" },
        { juce::Slider::textBoxOutlineColourId, 0xff444444, "Slider text box outline" },
        { juce::TableHeaderComponent::backgroundColourId, 0xff282828, "TableHeader background" },
        { juce::TableHeaderComponent::textColourId, 0xffe8e8e8, "TableHeader text" },
        { juce::TableHeaderComponent::outlineColourId, 0xff444444, "TableHeader outline" },
        { juce::ListBox::backgroundColourId, 0xff1a1a1a, "ListBox background" },
        { juce::ListBox::outlineColourId, 0xff444444, "ListBox outline" },
        { juce::ListBox::textColourId, 0xffe8e8e8, "ListBox text" },
        { juce::ScrollBar::backgroundColourId, 0xff1a1a1a, "ScrollBar background" },
        { juce::ScrollBar::thumbColourId, 0xff2a2a2a, "ScrollBar thumb" },
        { juce::ScrollBar::trackColourId, 0xff1a1a1a, "ScrollBar track" },
        { juce::TabbedButtonBar::tabOutlineColourId, 0xff444444, "Tab outline" },
        { juce::TabbedButtonBar::tabTextColourId, 0xffe8e8e8, "Tab text" },
        { juce::TabbedButtonBar::frontOutlineColourId, 0xffff8c00, "Front tab outline" },
        { juce::TabbedButtonBar::frontTextColourId, 0xffe8e8e8, "Front tab text" },
        { juce::AlertWindow::backgroundColourId, 0xff242424, "AlertWindow background" },
        { juce::AlertWindow::textColourId, 0xffe8e8e8, "AlertWindow text" },
        { juce::AlertWindow::outlineColourId, 0xff444444, "AlertWindow outline" },
        { juce::ToggleButton::textColourId, 0xffe8e8e8, "ToggleButton text" },
        { juce::ToggleButton::tickColourId, 0xffff8c00, "ToggleButton tick" },
        { juce::ToggleButton::tickDisabledColourId, 0xff5a5a5a, "ToggleButton tick disabled" },
        { juce::TooltipWindow::backgroundColourId, 0xff2d2d2d, "Tooltip background" },
        { juce::TooltipWindow::textColourId, 0xffe8e8e8, "Tooltip text" },
    };

    // Asked directly and not installed as the default, so the result depends on the constructor
    // alone.
    MelvantaLookAndFeel lookAndFeel;

    // Compares all 32 bits, alpha included, with no tolerance. JUCE falls back to black for an id
    // that was not set, which matches no row, so a dropped setColour call fails here under its
    // name.
    for (const auto& entry : expected)
        EXPECT_EQ (lookAndFeel.findColour (entry.id).getARGB(), entry.argb) << entry.name;
}

// Label text (0xe0) and primary text (0xe8) are two close but separate greys. Exact comparison
// keeps one from being swapped for the other.
TEST (Palette, accent_labelText_primaryText_returnThePaletteColours)
{
    EXPECT_EQ (Palette::accent().getARGB(), 0xffff8c00u);
    EXPECT_EQ (Palette::labelText().getARGB(), 0xffe0e0e0u);
    EXPECT_EQ (Palette::primaryText().getARGB(), 0xffe8e8e8u);
}

TEST (SliderTextLookAndFeel, createSliderTextBox_rightAlignsTheValueBox)
{
    SliderTextLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    // createSliderTextBox returns a new label that belongs to the caller. The slider passed in
    // does not adopt it here, so the unique_ptr has to delete it.
    std::unique_ptr<juce::Label> box (lookAndFeel.createSliderTextBox (slider));

    EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centredRight));
}

//==============================================================================
TEST (MelvantaLookAndFeel, getTypefaceForFont_defaultFontsUseTheEmbeddedInterFaces)
{
    // Asked directly, without becoming the default, so these lookups do not pass through JUCE's
    // typeface cache.
    MelvantaLookAndFeel lookAndFeel;

    const auto regular = lookAndFeel.getTypefaceForFont (juce::Font (13.0f));
    const auto bold = lookAndFeel.getTypefaceForFont (juce::Font (14.0f, juce::Font::bold));
    // Both pointers are dereferenced below, so a missing face has to end the test here.
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);

    EXPECT_EQ (regular->getName(), "Inter");
    EXPECT_EQ (regular->getStyle(), "Regular");
    EXPECT_EQ (bold->getName(), "Inter");
    EXPECT_EQ (bold->getStyle(), "Bold");
    // Compares addresses, not names: the look-and-feel must return the very object EmbeddedFonts
    // holds, not a second face loaded from the same data.
    EXPECT_EQ (regular.get(), EmbeddedFonts::getRegular().get()) << "one face for the whole process";

    // A font that names a typeface of its own keeps the system's choice.
    EXPECT_EQ (EmbeddedFonts::findTypefaceFor (juce::Font ("Some Other Face", 13.0f, juce::Font::plain)), nullptr);
}

TEST (MelvantaLookAndFeel, getTypefaceForFont_embeddedFacesHoldTheCharactersTheWindowDraws)
{
    // The close buttons' cross, key-field bullets and the alert icons' characters.
    const char* const texts[] = { "\xc3\x97", "\xe2\x80\xa2", "!", "?", "i", "REC", "Generate" };

    // Both weights are checked, since a character present in one face may be absent from the
    // other.
    for (auto face : { EmbeddedFonts::getRegular(), EmbeddedFonts::getBold() })
    {
        for (auto* utf8 : texts)
        {
            // Some of the texts are multi-byte UTF-8. JUCE's constructor from a plain char pointer
            // expects ASCII, so they need the explicit conversion.
            const auto text = juce::String::fromUTF8 (utf8);
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            face->getGlyphPositions (text, glyphs, offsets);
            // Without this check an empty result would skip the loop below and pass unnoticed.
            ASSERT_FALSE (glyphs.isEmpty()) << text;

            for (auto glyph : glyphs)
            {
                juce::Path glyphOutline;
                face->getOutlineForGlyph (glyph, glyphOutline);
                // An empty outline would draw nothing. None of the texts contains a space, and
                // none should be added, because a space has no outline and would fail here.
                EXPECT_FALSE (glyphOutline.isEmpty()) << text << " glyph " << glyph;
            }
        }
    }
}

// The order of steps is the test: a font is resolved under the stock look-and-feel, the default is
// then replaced, and new fonts of the same kind are resolved again. If the old cache entry
// survived the switch, the plain font would still get the system's face.
TEST (MelvantaLookAndFeel, constructor_fontsCachedUnderAnotherDefaultAreLookedUpAgain)
{
    // The stock look-and-feel as the default puts the system's face into JUCE's cache first.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // Has the same size and plain style as the font checked later, so both lookups ask for the
    // same thing.
    juce::Font before (12.0f);
    (void) before.getTypefacePtr();

    guitest::ScopedMelvantaDefault melvanta;
    // Created after the switch, because a juce::Font may hold on to a typeface it has already
    // resolved.
    juce::Font plain (12.0f), bold (12.0f, juce::Font::bold);

    EXPECT_EQ (plain.getTypefacePtr()->getName(), "Inter");
    EXPECT_EQ (bold.getTypefacePtr()->getStyle(), "Bold");
}

TEST (MelvantaLookAndFeel, getTypefaceForFont_textDrawnUnderTheDefaultIsSetInInter)
{
    // Has to outlive both drawings: the plain font finds its typeface through the default in force
    // when it is used.
    guitest::ScopedMelvantaDefault melvanta;

    // The same text drawn with the embedded face directly and through a plain default font.
    auto drawText = [] (const juce::Font& font) {
        // Text, area, colour and justification are fixed here, so the font is the only thing that
        // can make two images differ.
        return guitest::draw (
            120, 30, [&] (juce::Graphics& g) {
                g.setColour (juce::Colours::white);
                g.setFont (font);
                g.drawText ("Generate 123", 0, 0, 120, 30, juce::Justification::centredLeft, false);
            },
            juce::Colours::black);
    };

    const auto viaDefault = drawText (juce::Font (14.0f));
    // A font built from a typeface starts at JUCE's default height, so it is set to 14 to match
    // the other one.
    const auto direct = drawText (juce::Font (EmbeddedFonts::getRegular()).withHeight (14.0f));

    // Counts differing pixels over the whole 120 x 30 image, so a failure shows how far apart the
    // two are instead of stopping at the first mismatch.
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            differing += viaDefault.getPixelAt (x, y) != direct.getPixelAt (x, y) ? 1 : 0;

    // Two blank images would also be identical. Asking for more than 50 ink pixels makes sure text
    // was drawn before the zero difference means anything.
    EXPECT_GT (guitest::countInk (viaDefault, { 0, 0, 120, 30 }, juce::Colours::black), 50);
    EXPECT_EQ (differing, 0);
}
