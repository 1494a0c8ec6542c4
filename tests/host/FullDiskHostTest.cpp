// The bundles on a full disk: the host process gets a private mount namespace (unshare) in which
// the product folder is a small tmpfs, filled up before the plug-in loads. The plug-in must load,
// run, pass MIDI and save its state into the host project, and leave config.json as it was.
#include "BuiltBundles.h"
#include "HostProcess.h"

#include <gtest/gtest.h>

namespace
{
    // $1: the product folder, $2: where to copy what the run left in it, $3: 1 to fill the disk;
    // then the host's command.
    const char* fullDiskScript = R"(P="$1"; OUT="$2"; FILL="$3"; shift 3
mount -t tmpfs -o size=64k tmpfs "$P" || exit 77
printf '{"groupingMode": 1}' > "$P/config.json"
mkdir -p "$P/Cache/history" && printf 'MThd-not-really' > "$P/Cache/history/history_0.mid"
[ "$FILL" = 1 ] && dd if=/dev/zero of="$P/filler" bs=1k count=1000 2>/dev/null
"$@"; rc=$?
rm -f "$P/filler"; cp -a "$P/." "$OUT/"
exit $rc
)";

    bool canMountPrivately()
    {
        juce::ChildProcess probe;
        return probe.start (juce::StringArray { "unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=16k tmpfs /mnt" })
               && probe.waitForProcessToFinish (10000) && probe.getExitCode() == 0;
    }

    int countNoteEvents (const HostOutcome& result)
    {
        int count = 0;
        if (auto* list = result.json["midiOut"].getArray())
            for (const auto& e : *list)
                count += e["bytes"].toString().startsWithIgnoreCase ("9") || e["bytes"].toString().startsWithIgnoreCase ("8") ? 1 : 0;
        return count;
    }
}

TEST (HostFullDisk, everyBundleRunsPassesMidiAndKeepsConfigAndHistoryOnAFullProductFolder)
{
    if (! canMountPrivately())
        GTEST_SKIP() << "no private mount namespace here (unshare -rm); the write seam tests cover the full disk";

    struct Case
    {
        BuiltBundle bundle;
        bool isFull;
    };
    const Case cases[] = {
        { BuiltBundle::master, true },
        { BuiltBundle::masterInstrument, true },
        { BuiltBundle::receiver, true },
        { BuiltBundle::master, false },   // with room, the same run does write config.json
    };

    for (const auto& c : cases)
    {
        const auto bundle = c.bundle;
        const auto bundleFile = getBundle (bundle);
        SCOPED_TRACE (bundleFile.getFileName().toStdString() + (c.isFull ? " on a full disk" : " with room"));
        HostScratchFolder scratch;
        const auto product = scratch.getDataRoot().getChildFile ("Melvanta");
        const auto after = scratch / "after";
        ASSERT_TRUE (product.createDirectory() && after.createDirectory());
        const auto script = scratch / "full-disk.sh";
        ASSERT_TRUE (script.replaceWithText (fullDiskScript, false, false, "\n"));
        const auto state = scratch / "take.state";

        const bool isGenerator = bundle != BuiltBundle::receiver;
        HostProcess host (scratch);
        ASSERT_TRUE (host.start (juce::File ("/usr/bin/unshare"),
                                 { "-rm", "sh", script.getFullPathName(), product.getFullPathName(), after.getFullPathName(), c.isFull ? "1" : "0",
                                   getHostProgram().getFullPathName(), "run", bundleFile.getFullPathName(),
                                   "--playing", "--stop-at", "10", "--blocks", "16",
                                   "--event", "100:903C64", "--event", "3000:803C00", "--state-out", state.getFullPathName() }));
        const auto result = host.finish (60000);

        ASSERT_EQ (result.exitCode, 0) << result.describe();
        if (isGenerator)
        {
            EXPECT_EQ (countNoteEvents (result), 2) << "host MIDI passes through: " << result.describe();
        }
        EXPECT_TRUE (state.existsAsFile() && state.getSize() > 0) << "the host project still gets the state";

        const auto config = after.getChildFile ("config.json").loadFileAsString();
        if (! c.isFull)
        {
            EXPECT_NE (config, R"({"groupingMode": 1})") << "the run writes nothing, so the full disk shows nothing";
            EXPECT_TRUE (juce::JSON::parse (config).isObject());
            continue;
        }
        EXPECT_EQ (config, R"({"groupingMode": 1})");
        EXPECT_EQ (after.getChildFile ("Cache/history/history_0.mid").loadFileAsString(), "MThd-not-really");
        EXPECT_EQ (after.getChildFile ("Cache/history").findChildFiles (juce::File::findFiles, false, ".*").size(), 0)
            << "no temporary file left behind";
        EXPECT_EQ (after.findChildFiles (juce::File::findFiles, false, ".config.json.tmp-*").size(), 0);
    }
}

TEST (HostFullDisk, everyBundleRunsWhenTheProductFolderCannotBeUsed)
{
    // Root reads and writes whatever the modes say, so the folder is made unusable by being a
    // file: nothing can be read from it or created in it.
    for (const auto bundle : { BuiltBundle::master, BuiltBundle::masterInstrument, BuiltBundle::receiver })
    {
        const auto bundleFile = getBundle (bundle);
        SCOPED_TRACE (bundleFile.getFileName().toStdString());
        HostScratchFolder scratch;
        const auto product = scratch.getDataRoot().getChildFile ("Melvanta");
        ASSERT_TRUE (product.getParentDirectory().createDirectory());
        ASSERT_TRUE (product.replaceWithText ("not a folder"));
        const auto state = scratch / "take.state";

        const auto result = HostProcess::run (scratch, { "run", bundleFile.getFullPathName(), "--playing", "--stop-at", "10",
                                                         "--blocks", "16", "--event", "100:903C64", "--event", "3000:803C00",
                                                         "--state-out", state.getFullPathName() });

        ASSERT_EQ (result.exitCode, 0) << result.describe();
        if (bundle != BuiltBundle::receiver)
        {
            EXPECT_EQ (countNoteEvents (result), 2) << result.describe();
        }
        EXPECT_TRUE (state.existsAsFile() && state.getSize() > 0);
        EXPECT_EQ (product.loadFileAsString(), "not a folder");
    }
}
