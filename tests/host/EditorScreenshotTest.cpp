/*
 * Runs the built plug-in bundles in a separate host process with its "screenshot" command and
 * judges the PNG it writes. Size, colour variety and, for the receivers, the exact pixels of the
 * title show whether the window was really drawn. Each run gets its own scratch folder, which
 * holds both the data root and the image. The tests that need a virtual display skip when none can
 * start, while the last one checks how the command fails without a display.
 */
#include "BuiltBundles.h"
#include "HostProcess.h"
#include "ui/common/EmbeddedFonts.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

TEST (HostScreenshot, writesAPngOfTheGeneratorsEditorUnderXvfb)
{
    if (! HostProcess::isXvfbAvailable())
        GTEST_SKIP() << "xvfb-run is not installed";

    HostScratchFolder scratch;

    // The window opens at the size the settings keep.
    const auto config = scratch.getDataRoot().getChildFile ("Melvanta/config.json");
    // The settings must be on disk before the host starts, since the plug-in loads in that other
    // process.
    ASSERT_TRUE (config.getParentDirectory().createDirectory());
    ASSERT_TRUE (config.replaceWithText (R"({"ui": {"windowWidth": 1100, "windowHeight": 720, "separatorRatio": 0.4}})"));

    const auto png = scratch / "editor.png";
    const auto result = HostProcess::run (scratch, { "screenshot", getBundle (BuiltBundle::master).getFullPathName(), png.getFullPathName() },
                                          HostProcess::Display::xvfb);

    // Skips only when the run failed and its error output blames the display; every other failure
    // falls through to the exit code assertion.
    if (result.exitCode != 0 && (result.err.contains ("Xvfb failed to start") || result.err.contains ("no X display") || result.err.contains ("none was found")))
        GTEST_SKIP() << "no X server could start here:\n"
                     << result.err;

    ASSERT_EQ (result.exitCode, 0) << result.describe();
    ASSERT_TRUE (png.existsAsFile());

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    // The image is held against the size the host reported and then against the configured one, so
    // a mismatch shows which of the two is off.
    EXPECT_EQ (image.getWidth(), (int) result.json["width"]);
    EXPECT_EQ (image.getHeight(), (int) result.json["height"]);
    EXPECT_EQ (image.getWidth(), 1100);
    EXPECT_EQ (image.getHeight(), 720);

    // Kept beside the build for a look at what the window shows.
    const juce::File artifacts (MELVANTA_TEST_ARTIFACT_DIR);
    artifacts.createDirectory();
    EXPECT_TRUE (png.copyFileTo (artifacts.getChildFile ("generator-editor.png")));

    // A window the plug-in never drew into comes back in one flat colour.
    std::set<juce::uint32> colours;
    // Sampling every fourth pixel both ways reads 275 x 180 = 49,500 points of the 1100 x 720
    // image, enough to find a second colour.
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            colours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 1u);
}

// Draws the expected title in this process with the embedded bold font, then compares it pixel for
// pixel with the same area of each receiver's screenshot. Font, height, position and both colours
// must all match, as antialiased edges blend text into background.
TEST (HostScreenshot, theReceiversWindowSetsItsTextInTheGeneratorsTypeface)
{
    if (! HostProcess::isXvfbAvailable())
        GTEST_SKIP() << "xvfb-run is not installed";

    // The title as the generator's bold face draws it over the receiver's background.
    struct Title : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff232323));
            g.setColour (juce::Colour (0xffe8e8e8));
            g.setFont (juce::Font (EmbeddedFonts::getBold()).withHeight (18.0f));
            g.drawText ("Melvanta Receiver", 16, 16, 248 - 65, 40, juce::Justification::centredLeft, true);
        }
    } title;
    // The size has to be set before the snapshot, which is taken over the local bounds at scale 1
    // to line up with the PNG.
    title.setSize (280, 255);
    const auto expected = title.createComponentSnapshot (title.getLocalBounds(), true, 1.0f);

    for (const auto bundle : { BuiltBundle::receiver, BuiltBundle::receiverInstrument })
    {
        HostScratchFolder scratch;
        const auto png = scratch / "receiver.png";
        const auto result = HostProcess::run (scratch, { "screenshot", getBundle (bundle).getFullPathName(), png.getFullPathName() },
                                              HostProcess::Display::xvfb);
        // A skip here leaves the whole test, including a bundle not yet run.
        if (result.exitCode != 0 && (result.err.contains ("Xvfb failed to start") || result.err.contains ("no X display") || result.err.contains ("none was found")))
            GTEST_SKIP() << "no X server could start here:\n"
                         << result.err;
        ASSERT_EQ (result.exitCode, 0) << result.describe();

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), 280);
        ASSERT_EQ (image.getHeight(), 255);
        if (bundle == BuiltBundle::receiver)
        {
            const juce::File artifacts (MELVANTA_TEST_ARTIFACT_DIR);
            artifacts.createDirectory();
            EXPECT_TRUE (png.copyFileTo (artifacts.getChildFile ("receiver-editor.png")));
        }

        // `differing` counts mismatched pixels, and `ink` counts bright ones in the expected
        // title. Without the ink check, two blank areas would agree and pass.
        int differing = 0, ink = 0;
        // Covers rows 16 to 55, the full height of the title's box, and columns 16 to 165, the
        // first 150 of its 183 pixels.
        for (int y = 16; y < 56; ++y)
            for (int x = 16; x < 166; ++x)
            {
                differing += image.getPixelAt (x, y).getARGB() != expected.getPixelAt (x, y).getARGB() ? 1 : 0;
                ink += expected.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
            }
        EXPECT_GT (ink, 50);
        EXPECT_EQ (differing, 0) << "the receiver's title is not set in the generator's typeface";
    }
}

// Passes no display option, so the command has to exit with 1, name the missing X display and
// leave no PNG behind. It needs no skip, as it does not depend on Xvfb.
TEST (HostScreenshot, refusesClearlyWithoutADisplay)
{
    HostScratchFolder scratch;
    const auto png = scratch / "editor.png";
    const auto result = HostProcess::run (scratch, { "screenshot", getBundle (BuiltBundle::master).getFullPathName(),
                                                     png.getFullPathName() });

    EXPECT_EQ (result.exitCode, 1) << result.describe();
    EXPECT_TRUE (result.err.contains ("X display")) << result.describe();
    EXPECT_FALSE (png.exists());
}
