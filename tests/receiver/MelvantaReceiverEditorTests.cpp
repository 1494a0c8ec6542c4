// The receiver's editor built and painted into an image with no display: what matters is checked at
// points and in areas (sizes, colours, chip rectangles, texts), never as a whole-image hash.
#include "platform/NamedInterProcessLock.h"
#include "receiver/MelvantaReceiverEditor.h"
#include "receiver/MelvantaReceiverProcessor.h"
#include "registry/SharedRegistry.h"
#include "tests/support/SettingsFixture.h"
#include "ui/common/EmbeddedFonts.h"
#include "ui/common/MelvantaLookAndFeel.h"

#include <memory>

namespace
{
    using Palette = MelvantaReceiverEditor::Palette;

    // Builds the exact text the editor is expected to save for a list: one name a line, a comma
    // after all but the last, CR LF line ends and one more at the end of the file. It works for
    // any list, not just the defaults, but puts names in without escaping, so they must not
    // contain quotes or backslashes.
    juce::String defaultPresetsFileText (const juce::StringArray& presets)
    {
        juce::String text = "{\r\n  \"presets\": [\r\n";
        for (int i = 0; i < presets.size(); ++i)
            text << "    \"" << presets[i] << "\"" << (i + 1 < presets.size() ? ",\r\n" : "\r\n");
        return text + "  ]\r\n}\r\n";
    }

    // Compares the whole ARGB value, so the smoothed edge pixels of text do not count. The right
    // and bottom edges of the area are exclusive.
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() == argb)
                    ++count;
        return count;
    }

    // The area less the exact matches: 10 by 10 pixels with 97 matches give 3. Smoothed edges do
    // count here.
    int countPixelsOtherThan (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
    {
        return area.getWidth() * area.getHeight() - countPixels (image, area, argb);
    }

    // Brightness runs from 0 to 1 and follows the strongest of red, green and blue, so a strong
    // accent colour counts as bright even if its other channels are low.
    int countPixelsBrighterThan (const juce::Image& image, juce::Rectangle<int> area, float brightness)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > brightness)
                    ++count;
        return count;
    }

    // Any pixel noticeably brighter than the background: text or a drawn mark.
    int countInkPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        // The threshold has to stay above the brightness of the background, or the whole area
        // would count as ink.
        return countPixelsBrighterThan (image, area, 0.35f);
    }

    juce::Point<int> insideChip (const MelvantaReceiverEditor::PresetChip& chip)
    {
        // Left of the text, inside the rounded end.
        return { juce::roundToInt (chip.bounds.getX() + 3.0f), juce::roundToInt (chip.bounds.getCentreY()) };
    }
}

class MelvantaReceiverEditorTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The window's look as the plug-in's entry point installs it. JUCE keeps the layout of
        // texts it has drawn by font name, so drawing any of them here in another look would leave
        // that look's spacing behind.
        MelvantaReceiverEditor::setLookFactory ([]() -> std::unique_ptr<juce::LookAndFeel> { return std::make_unique<MelvantaLookAndFeel>(); });
        // No editor is opened here, because the tests first put a name, a presets file or a full
        // registry in place and then call openEditor.
        processor = std::make_unique<MelvantaReceiverProcessor> (PluginVariant::effect);
    }

    void TearDown() override
    {
        // The editor holds a reference to its processor and so has to go first. The look factory
        // is taken back once this test's editor is gone, and the scratch settings go last.
        editor.reset();
        processor.reset();
        MelvantaReceiverEditor::setLookFactory (nullptr);
        SettingsFixture::TearDown();
    }

    // The editor reads the presets file when it is built, so files have to be in place before this
    // call. If an editor is still open, the new one is built before the old one is deleted; tests
    // that must not overlap reset the editor themselves.
    MelvantaReceiverEditor& openEditor()
    {
        editor.reset (dynamic_cast<MelvantaReceiverEditor*> (processor->createEditor()));
        return *editor;
    }

    // At scale 1 a pixel of the image is one unit of the editor's layout, so the tests can use
    // layout coordinates directly.
    juce::Image render()
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    // Hands a made-up event straight to mouseDown, with no window, hit test of JUCE or message
    // loop involved. The editor is both the event's component and its origin, so the position is
    // in the editor's own coordinates.
    void click (juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, editor.get(), editor.get(), now, position, now, 1, false);
        editor->mouseDown (event);
    }

    // The synchronous notification runs the label's listeners before setText returns, so the
    // effects can be checked on the next line. A label that already holds the text sends nothing.
    void commitName (const juce::String& text)
    {
        editor->getNameLabel().setText (text, juce::sendNotificationSync);
    }

    juce::File presetsFile() const { return getProductFolder().getChildFile ("receiver_config.json"); }

    // Declared before the editor, so that members destroyed in reverse order also take the editor
    // first.
    std::unique_ptr<MelvantaReceiverProcessor> processor;
    std::unique_ptr<MelvantaReceiverEditor> editor;
};

TEST_F (MelvantaReceiverEditorTest, paintFixedSizeTitleNameChipLettersAndCurrentPreset)
{
    processor->setDisplayName ("Bass");
    auto& e = openEditor();
    ASSERT_EQ (e.getWidth(), 280);
    ASSERT_EQ (e.getHeight(), 255);
    EXPECT_EQ (e.getNameLabel().getText(), "Bass");
    // A margin of 16 on both sides leaves 280 - 32 = 248 for the label.
    EXPECT_EQ (e.getNameLabel().getBounds(), juce::Rectangle<int> (16, 60, 248, 20));

    const auto image = render();
    ASSERT_EQ (image.getWidth(), 280);
    ASSERT_EQ (image.getHeight(), 255);

    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), Palette::background);
    EXPECT_GT (countInkPixels (image, { 16, 16, 150, 40 }), 50) << "title";
    EXPECT_GT (countPixels (image, { 200, 16, 64, 40 }, Palette::accent), 40) << "chip letters BA on the right";
    EXPECT_GT (countPixels (image, { 60, 62, 160, 16 }, Palette::accent), 10) << "the name in the label";
    EXPECT_EQ (image.getPixelAt (140, 80).getARGB(), Palette::outline) << "upper separator";
    // Positions in the lower part are written as distances from the bottom edge: 255 - 48 is row
    // 207.
    EXPECT_EQ (image.getPixelAt (140, 255 - 48).getARGB(), Palette::chipFill) << "lower separator";

    // Bass is the second default preset: drawn as the current one, the others not.
    const auto& chips = e.getChips();
    ASSERT_EQ (chips.size(), 9u);
    // The chip's fill is read beside its text, so a letter cannot be taken for the fill colour.
    for (const auto& chip : chips)
        EXPECT_EQ (image.getPixelAt (insideChip (chip).x, insideChip (chip).y).getARGB(),
                   chip.name == "Bass" ? Palette::accent : Palette::chipFill)
            << chip.name;

    // The multiplication sign sits in every delete area, clear of the chip's rounded end.
    for (const auto& chip : chips)
        EXPECT_GT (countPixelsOtherThan (image, chip.deleteBounds.reduced (5.0f, 6.0f).toNearestInt(),
                                         chip.name == "Bass" ? Palette::accent : Palette::chipFill),
                   3)
            << chip.name;
}

TEST_F (MelvantaReceiverEditorTest, paintStatusRowFollowsTheRegistration)
{
    auto& e = openEditor();
    ASSERT_TRUE (processor->isConnected());
    auto image = render();
    // The text area starts at row 215 and is 24 high, so its middle is 215 + 12 = 227, which is
    // 255 - 28.
    EXPECT_EQ (image.getPixelAt (23, 255 - 28).getARGB(), Palette::connected);
    EXPECT_GT (countPixelsBrighterThan (image, { 36, 255 - 40, 85, 24 }, 0.6f), 20) << "\"Connected\" in the bright text colour";
    EXPECT_EQ (image.getPixelAt (170, 255 - 28).getARGB(), Palette::chipFill) << "idle meter track";

    // Every slot taken away, and the lock held so that the registry thread cannot claim one back
    // while the editor paints.
    SharedRegistry generator;
    platform::NamedInterProcessLock lock ("MelvantaSharedReceiverRegistry");
    // A slot can be claimed again between the reset and taking the lock, so the connection is
    // looked at once more under the lock. If the processor is connected again, the lock is let go
    // and the round repeated, at most ten times. The loop is left early with the lock held and no
    // slot owned; the assertion after it catches ten failed rounds.
    for (int attempt = 0; attempt < 10 && ! lock.isHeld(); ++attempt)
    {
        generator.hardReset ("test");
        ASSERT_TRUE (lock.enter (5000));
        if (processor->isConnected())
            lock.exit();
    }
    ASSERT_FALSE (processor->isConnected());
    // Steps the editor's timer by hand, so that the lost registration is taken in before the
    // picture is made.
    e.timerCallback();
    image = render();
    // The picture is made, so the registry thread may claim a slot again without changing what is
    // checked below.
    lock.exit();
    EXPECT_EQ (image.getPixelAt (23, 255 - 28).getARGB(), Palette::disconnected);
    // Together with the next check this puts the brightest pixels of the word between 0.2 and 0.4,
    // while "Connected" has to go beyond 0.6.
    EXPECT_GT (countPixelsBrighterThan (image, { 36, 255 - 40, 85, 24 }, 0.2f), 20) << "\"Disconnected\"";
    EXPECT_EQ (countPixelsBrighterThan (image, { 36, 255 - 40, 85, 24 }, 0.4f), 0) << "in the dim grey";
}

TEST_F (MelvantaReceiverEditorTest, paintSetsItsTextInTheGeneratorsTypefaceAndCaptionsTheMeter)
{
    auto& e = openEditor();
    MelvantaLookAndFeel generatorLook;
    // JUCE finds the typeface of a font through the default look and not through the look of the
    // component that draws, so the default look is the one compared here.
    for (const auto& font : { juce::Font (10.0f), juce::Font (12.0f), juce::Font (18.0f, juce::Font::bold), juce::Font (14.0f, juce::Font::italic) })
        EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (font)->getName(),
                   generatorLook.getTypefaceForFont (font)->getName())
            << font.toString();
    EXPECT_EQ (&e.getNameLabel().getLookAndFeel(), &e.getLookAndFeel());

    // The title, pixel for pixel as the generator's bold face draws it, painted the same way.
    const auto image = render();
    // Repeats just the title on the plain background. Its width of 248 - 65 = 183 ends at x = 199,
    // left of the area where the chip letters are drawn.
    struct Title : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (Palette::background));
            g.setColour (juce::Colour (Palette::text));
            g.setFont (juce::Font (EmbeddedFonts::getBold()).withHeight (18.0f));
            g.drawText ("Melvanta Receiver", 16, 16, 248 - 65, 40, juce::Justification::centredLeft, true);
        }
    } titleOnly;
    titleOnly.setSize (280, 255);
    // Made with the same size and snapshot settings as render(), so the smoothed glyph edges agree
    // and single pixels can be compared.
    const auto expected = titleOnly.createComponentSnapshot (titleOnly.getLocalBounds(), true, 1.0f);
    const juce::Rectangle<int> title (16, 16, 150, 40);
    // Guards the comparison below, since two blank areas would match as well.
    EXPECT_GT (countInkPixels (expected, title), 50);
    int differing = 0;
    for (int y = title.getY(); y < title.getBottom(); ++y)
        for (int x = title.getX(); x < title.getRight(); ++x)
            differing += image.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0) << "the title is not set in the generator's typeface";

    // The meter's caption, left of its track.
    EXPECT_GT (countInkPixels (image, { 129, 255 - 40, 28, 24 }), 10) << "the meter says what it shows";
    EXPECT_EQ (image.getPixelAt (163, 255 - 28).getARGB(), Palette::chipFill) << "the track starts right of the caption";
    // Columns 158 to 160 lie between the caption's area, which ends at 156, and the track, and
    // have to stay free of ink.
    EXPECT_EQ (countInkPixels (image, { 158, 255 - 40, 3, 24 }), 0) << "caption and track do not touch";
}

TEST_F (MelvantaReceiverEditorTest, closingOneOfTwoWindowsLeavesTheOtherItsTypeface)
{
    auto& first = openEditor();
    MelvantaReceiverProcessor otherProcessor (PluginVariant::effect);
    auto second = std::unique_ptr<juce::AudioProcessorEditor> (otherProcessor.createEditor());
    // With two windows open, the default look is that of the window opened last.
    ASSERT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->getLookAndFeel());

    second.reset();
    // Once the newer window has closed, the default must be the look of the one still open. Simply
    // clearing it on every close would change the font of a window that is still showing.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.getLookAndFeel()) << "the open window lost its typeface";
    editor.reset();
    // With both windows gone the default must not be the editor's look any more, or it could
    // outlive the window it was installed for.
    EXPECT_EQ (dynamic_cast<MelvantaLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (MelvantaReceiverEditorTest, loadPresetsSkipsWhatIsNotANameAndLogsIt)
{
    struct Case
    {
        const char* label;
        const char* fileText;
        juce::StringArray expected;
        int skipped;
    };
    const juce::StringArray defaults { "Arp", "Bass", "Chords", "Keys", "Lead", "Pad", "Pluck", "Strings", "Synth" };
    // In the first case the object, the list, null and true make 4 skipped entries, while the
    // number 808 is taken as text. In the second nothing is left, which leads to the defaults. In
    // the third the list is skipped and the next nine names fill the presets; j is cut off by the
    // limit and not counted as skipped.
    const Case cases[] = {
        { "an object, a list, null and true among names",
          R"({"presets": [{"name": "Bass"}, "Lead", ["Pad", "Keys"], null, 808, true, "Pad"]})",
          { "Lead", "808", "Pad" },
          4 },
        { "nothing but objects: the defaults", R"({"presets": [{}, {"a": 1}]})", defaults, 2 },
        { "skipped entries leave room for a ninth name",
          R"({"presets": [[], "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"]})",
          { "a", "b", "c", "d", "e", "f", "g", "h", "i" },
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The old editor closes before the log is deleted and the file replaced, so the lines
        // counted below belong to this case alone.
        editor.reset();
        (void) logFile().deleteFile();
        (void) presetsFile().replaceWithText (c.fileText);
        auto& e = openEditor();
        EXPECT_EQ (e.getPresets(), c.expected);
        // A juce::var that holds an object turns into "Object 0x" and an address, so such a preset
        // would mean that an object had got through as a name.
        for (const auto& preset : e.getPresets())
            EXPECT_FALSE (preset.startsWith ("Object 0x")) << preset;
        const auto log = readLog();
        int lines = 0;
        for (const auto& line : juce::StringArray::fromLines (log))
            lines += line.contains ("[MelvantaReceiverEditor] preset ") && line.contains (" in receiver_config.json is not a name, skipped") ? 1 : 0;
        EXPECT_EQ (lines, c.skipped) << log;
        EXPECT_EQ (presetsFile().loadFileAsString(), juce::String (c.fileText)) << "loading never rewrites";
    }
}

TEST_F (MelvantaReceiverEditorTest, layoutChipsRowsOfThreeCentredWithTheDeleteAreaAtTheRightEnd)
{
    auto& e = openEditor();
    const auto& chips = e.getChips();
    ASSERT_EQ (chips.size(), 9u);

    const juce::Font font (11.0f);
    for (size_t i = 0; i < chips.size(); ++i)
    {
        const auto& chip = chips[i];
        EXPECT_EQ (chip.name, e.getPresets()[(int) i]);
        // The integer division gives the row: chips 0 to 2 sit at 118, 3 to 5 at 145 and 6 to 8 at
        // 172. The step of 27 is a chip's height of 22 and a gap of 5.
        EXPECT_FLOAT_EQ (chip.bounds.getY(), 118.0f + 27.0f * (float) (i / 3));
        EXPECT_FLOAT_EQ (chip.bounds.getHeight(), 22.0f);
        // The text's width plus 32, of which the delete area takes 20 at the right end.
        EXPECT_NEAR (chip.bounds.getWidth(), font.getStringWidthFloat (chip.name) + 32.0f, 1.0e-3);
        EXPECT_EQ (chip.deleteBounds, juce::Rectangle<float> (chip.bounds.getRight() - 20.0f, chip.bounds.getY(), 20.0f, 22.0f));

        // The first chip of a row has no neighbour on its left, so the gap is checked for the
        // other two.
        if (i % 3 != 0)
        {
            EXPECT_NEAR (chip.bounds.getX() - chips[i - 1].bounds.getRight(), 6.0f, 1.0e-3);
        }
    }

    for (size_t row = 0; row < 3; ++row)
    {
        // Compares the space left of the row's first chip with the space right of its last; for
        // row 2 these are chips 6 and 8.
        const auto left = chips[row * 3].bounds.getX();
        const auto right = 280.0f - chips[row * 3 + 2].bounds.getRight();
        EXPECT_NEAR (left, right, 1.0e-3) << "row " << row;
    }
}

TEST_F (MelvantaReceiverEditorTest, layoutChipsAShortLastRowIsCentredToo)
{
    (void) presetsFile().replaceWithText ("{\"presets\": [\"One\", \"Two\", \"Three\", \"Four\"]}");
    auto& e = openEditor();
    const auto& chips = e.getChips();
    ASSERT_EQ (chips.size(), 4u);
    // The fourth chip is alone in the second row, at 118 + 27 = 145, with its centre at half of
    // the width of 280.
    EXPECT_FLOAT_EQ (chips[3].bounds.getY(), 145.0f);
    EXPECT_NEAR (chips[3].bounds.getCentreX(), 140.0f, 1.0e-3);
}

TEST_F (MelvantaReceiverEditorTest, getDisplayTextFirstTwoLettersOrFirstTwoCharacters)
{
    struct Case
    {
        const char* name;
        const char* chip;
    };
    // Letters are looked for first, wherever they stand: "303 Acid" gives AC, and "x1" gives X and
    // not X1. A name without letters, such as "808", falls back to its first two characters.
    // "Receiver" alone or with one or two digits is a placeholder, while "Receiver 123" is an
    // ordinary name. "Disconnected" is a placeholder in this spelling, but not in lower case.
    const Case cases[] {
        { "Bass", "BA" },
        { "303 Acid", "AC" },
        { "808", "80" },
        { "  strings  ", "ST" },
        { "x1", "X" },
        { "Receiver 3", "" },
        { "RECEIVER", "" },
        { "Receiver 12", "" },
        { "Disconnected", "" },
        { "disconnected", "DI" },
        { "Receiver 123", "RE" },
    };

    auto& e = openEditor();
    for (const auto& c : cases)
    {
        // One editor serves all cases: the text follows the processor's name at once, with no
        // timer step between.
        processor->setDisplayName (c.name);
        EXPECT_EQ (e.getDisplayText(), juce::String (c.chip)) << c.name;
    }
}

TEST_F (MelvantaReceiverEditorTest, typingAPlaceholderNameIsKeptButNeitherShownNorAddedAsPreset)
{
    auto& e = openEditor();
    for (const auto* placeholder : { "Receiver 7", "RECEIVER", "Disconnected" })
    {
        commitName (placeholder);
        EXPECT_EQ (processor->getDisplayName(), placeholder);
        EXPECT_EQ (e.getNameLabel().getText(), "") << placeholder;
        EXPECT_FALSE (e.getPresets().contains (placeholder));
    }
    EXPECT_FALSE (presetsFile().exists()) << "nothing changed, nothing saved";

    // In lower case this is an ordinary name, so it goes to the front of the presets and stays in
    // the label.
    commitName ("disconnected");
    EXPECT_EQ (e.getPresets()[0], "disconnected");
    EXPECT_EQ (e.getNameLabel().getText(), "disconnected");
}

TEST_F (MelvantaReceiverEditorTest, typingANameMovesToTheFrontAndTheFileHoldsAtMostNineInCrLfJson)
{
    auto& e = openEditor();

    // The blanks around the name are cut off. Keys was already fourth in the list, so it moves to
    // the front and the count stays at nine.
    commitName ("  Keys  ");
    EXPECT_EQ (processor->getDisplayName(), "Keys");
    EXPECT_EQ (e.getPresets(), juce::StringArray ({ "Keys", "Arp", "Bass", "Chords", "Lead", "Pad", "Pluck", "Strings", "Synth" }));
    EXPECT_EQ (presetsFile().loadFileAsString(), defaultPresetsFileText (e.getPresets()));

    // A new name would make ten, so the last one, Synth, drops out.
    commitName ("Wobble");
    EXPECT_EQ (e.getPresets(), juce::StringArray ({ "Wobble", "Keys", "Arp", "Bass", "Chords", "Lead", "Pad", "Pluck", "Strings" }));
    EXPECT_EQ (presetsFile().loadFileAsString(), defaultPresetsFileText (e.getPresets()));
    EXPECT_EQ (e.getChips().size(), 9u);
    EXPECT_EQ (e.getChips()[0].name, "Wobble");

    // Case matters, and only the first 30 characters count.
    commitName ("wobble " + juce::String::repeatedString ("x", 40));
    // "wobble " takes 7 of the 30 characters, which leaves room for 23 of the 40 letters.
    EXPECT_EQ (processor->getDisplayName(), "wobble " + juce::String::repeatedString ("x", 23));
    EXPECT_EQ (e.getPresets()[1], "Wobble");
}

TEST_F (MelvantaReceiverEditorTest, typingAnEmptyNameFallsBackToTheSlotName)
{
    processor->setDisplayName ("Lead");
    auto& e = openEditor();
    ASSERT_EQ (e.getNameLabel().getText(), "Lead");
    commitName ("   ");
    // Slots count from 0 and the names from 1, so slot 0 gives "Receiver 1". This is a
    // placeholder, which the label does not show.
    EXPECT_EQ (processor->getDisplayName(), "Receiver " + juce::String (processor->getSlot() + 1));
    EXPECT_EQ (e.getNameLabel().getText(), "");
}

TEST_F (MelvantaReceiverEditorTest, mouseDownAChipSelectsItsNameAndItsMarkDeletesIt)
{
    auto& e = openEditor();
    // A copy, so it stays valid if a click makes the editor lay out its chips again.
    const auto strings = e.getChips()[7];
    ASSERT_EQ (strings.name, "Strings");

    // The corner lies outside the painted rounded end but still selects, because the hit test uses
    // the whole rectangle.
    click (strings.bounds.getTopLeft());
    EXPECT_EQ (processor->getDisplayName(), "Strings");
    EXPECT_EQ (e.getDisplayText(), "ST");
    EXPECT_EQ (e.getPresets()[7], "Strings") << "selecting does not reorder";
    EXPECT_FALSE (presetsFile().exists());

    // The right and bottom edges belong to the next thing.
    const auto pad = e.getChips()[5];
    // Pad is the last chip of the second row, with a gap below it, so both clicks land on nothing.
    // If the edges counted, the first would fall into the delete area and the second into the part
    // that selects.
    click ({ pad.bounds.getRight(), pad.bounds.getCentreY() });
    click ({ pad.bounds.getCentreX() - 20.0f, pad.bounds.getBottom() });
    EXPECT_EQ (processor->getDisplayName(), "Strings");

    // The delete area lies inside the chip's bounds, so this point is in both rectangles and
    // deleting has to win over selecting.
    click (e.getChips()[7].deleteBounds.getCentre());
    EXPECT_EQ (processor->getDisplayName(), "Strings") << "deleting the current preset keeps the name";
    EXPECT_FALSE (e.getPresets().contains ("Strings"));
    EXPECT_EQ (e.getChips().size(), 8u);
    EXPECT_EQ (presetsFile().loadFileAsString(), defaultPresetsFileText (e.getPresets()));
}

TEST_F (MelvantaReceiverEditorTest, loadPresetsTakesTheFirstNineAndFallsBackToTheDefaults)
{
    const juce::StringArray defaults { "Arp", "Bass", "Chords", "Keys", "Lead", "Pad", "Pluck", "Strings", "Synth" };
    struct Case
    {
        const char* label;
        const char* fileText;
        juce::StringArray expected;
    };
    // Names are loaded as they stand: " Pad " keeps its blanks and is a different name from "Pad",
    // whereas a typed name is trimmed. Whatever yields no names leads to the defaults, be it
    // broken JSON, a missing member, a value of the wrong type or an empty array.
    const Case cases[] {
        { "twelve entries", R"({"presets": ["a","b","c","d","e","f","g","h","i","j","k","l"]})", { "a", "b", "c", "d", "e", "f", "g", "h", "i" } },
        { "numbers become text", R"({"presets": [808, " Pad ", "Pad"]})", { "808", " Pad ", "Pad" } },
        { "empty array", R"({"presets": []})", defaults },
        { "not an array", R"({"presets": "Bass"})", defaults },
        { "no such member", R"({"names": ["Bass"]})", defaults },
        { "not JSON", "{ presets: [", defaults },
        { "an array at the top", R"(["Bass"])", defaults },
    };

    for (const auto& c : cases)
    {
        (void) presetsFile().replaceWithText (c.fileText);
        auto& e = openEditor();
        EXPECT_EQ (e.getPresets(), c.expected) << c.label;
        EXPECT_EQ (presetsFile().loadFileAsString(), juce::String (c.fileText)) << c.label << ": loading never rewrites";
        editor.reset();
    }

    // The next change writes only what was loaded.
    (void) presetsFile().replaceWithText (cases[0].fileText);
    // The file holds twelve names again, of which a to i are loaded. Typing e moves it to the
    // front, and the save writes these nine, so j, k and l are gone from the file.
    openEditor();
    commitName ("e");
    EXPECT_EQ (presetsFile().loadFileAsString(), defaultPresetsFileText ({ "e", "a", "b", "c", "d", "f", "g", "h", "i" }));
}

TEST_F (MelvantaReceiverEditorTest, maxReceiversShownWhileFiveOthersOwnEverySlot)
{
    // The processor from SetUp has to give up its slot first, so that the five others get slots 0
    // to 4 in order.
    processor.reset();
    SharedRegistry others;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ (others.registerSlot ("Other", "other" + juce::String (i), false), i);

    // Built anew as the sixth to ask, so it finds no free slot and gets -1.
    processor = std::make_unique<MelvantaReceiverProcessor> (PluginVariant::effect);
    ASSERT_EQ (processor->getSlot(), -1);
    ASSERT_EQ (processor->getDisplayName(), "Disconnected");
    ASSERT_TRUE (processor->shouldShowMaxReceivers());

    auto& e = openEditor();
    EXPECT_FALSE (e.getNameLabel().isVisible());
    auto image = render();
    EXPECT_GT (countPixels (image, { 20, 40, 240, 40 }, Palette::accent), 40) << "\"Max 5 Receivers Reached\"";
    // The area ends at row 189, above the lower separator in row 207, which is drawn in the same
    // colour and would be counted too.
    EXPECT_EQ (countPixels (image, { 0, 126, 280, 64 }, Palette::chipFill), 0) << "no chips";
    EXPECT_EQ (image.getPixelAt (23, 255 - 28).getARGB(), Palette::disconnected);

    // The chips keep their rectangles while they are not painted, so without a check in mouseDown
    // this click would set a name.
    click (e.getChips()[0].bounds.getCentre());
    EXPECT_EQ (processor->getDisplayName(), "Disconnected") << "clicks are ignored";

    // A slot comes free: the processor takes it on its next check and the normal view returns.
    ASSERT_TRUE (others.unregisterSlot (2, "other2"));
    // Called directly, so the test need not wait for the registry thread. The others still own 0,
    // 1, 3 and 4, so 2 is the one slot to be had.
    processor->checkRegistration ("test");
    ASSERT_EQ (processor->getSlot(), 2);
    e.timerCallback();
    EXPECT_TRUE (e.getNameLabel().isVisible());
    image = render();
    EXPECT_EQ (countPixels (image, { 20, 40, 240, 40 }, Palette::accent), 0);
    EXPECT_EQ (image.getPixelAt (23, 255 - 28).getARGB(), Palette::connected);
}

TEST_F (MelvantaReceiverEditorTest, timerCallbackLightsTheMeterWhenMidiArrivesAndLetsItFade)
{
    auto& e = openEditor();
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    processor->processBlock (audio, midi);   // the first read after the claim

    // Plays the sender: a registry object of its own writes into the processor's slot, and the
    // note arrives through the shared registry.
    SharedRegistry generator;
    juce::MidiBuffer written;
    written.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    ASSERT_TRUE (generator.WriteMidi (processor->getSlot(), written, 1));
    processor->processBlock (audio, midi);
    ASSERT_GT (processor->getLastMidiReceivedMs(), 0);

    // The first tick after the note sets the level to exactly 1, with no fading in the same step.
    e.timerCallback();
    EXPECT_EQ (e.getActivityLevel(), 1.0f);
    const auto lit = render();
    EXPECT_GT (countPixelsBrighterThan (lit, { 161, 255 - 32, 100, 8 }, 0.6f), 100) << "the meter in the accent colour";

    // No further block is processed, so the ticks just fade the level by a factor of 0.9. After 43
    // of them it is about 0.0108; the 44th would bring 0.0097, which is below 0.01 and becomes
    // exactly 0.
    for (int tick = 0; tick < 43; ++tick)
        e.timerCallback();
    EXPECT_GT (e.getActivityLevel(), 0.0f) << "0.9 to the 43rd power is still above 0.01";
    e.timerCallback();
    EXPECT_EQ (e.getActivityLevel(), 0.0f);
    EXPECT_EQ (countPixelsBrighterThan (render(), { 161, 255 - 32, 100, 8 }, 0.6f), 0);
}
