#include "BuiltBundles.h"
#include "HostProcess.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <set>

TEST (HostScreenshot, writesAPngOfTheGeneratorsEditorUnderXvfb)
{
    if (! HostProcess::isXvfbAvailable())
        GTEST_SKIP() << "xvfb-run is not installed";

    HostScratchFolder scratch;

    // The window opens at the size the settings keep.
    const auto config = scratch.getDataRoot().getChildFile ("Melvanta/config.json");
    ASSERT_TRUE (config.getParentDirectory().createDirectory());
    ASSERT_TRUE (config.replaceWithText (R"({"ui": {"windowWidth": 1100, "windowHeight": 720, "separatorRatio": 0.4}})"));

    const auto png = scratch / "editor.png";
    const auto result = HostProcess::run (scratch, { "screenshot", getBundle (BuiltBundle::master).getFullPathName(), png.getFullPathName() },
                                          HostProcess::Display::xvfb);

    if (result.exitCode != 0 && (result.err.contains ("Xvfb failed to start") || result.err.contains ("no X display") || result.err.contains ("none was found")))
        GTEST_SKIP() << "no X server could start here:\n"
                     << result.err;

    ASSERT_EQ (result.exitCode, 0) << result.describe();
    ASSERT_TRUE (png.existsAsFile());

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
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
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            colours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 1u);
}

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
