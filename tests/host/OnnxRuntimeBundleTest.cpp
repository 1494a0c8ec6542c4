#include "BuiltBundles.h"
#include "HostScratchFolder.h"

#include <gtest/gtest.h>

// The generator bundles carry their own ONNX Runtime under a private soname, so that a host which
// already loaded some other libonnxruntime.so.1 can neither keep them from loading nor hand them
// its copy. The receivers carry and link none of it.

namespace
{
    const juce::String privateName = "libmelvanta_onnxruntime.so";

    juce::File getModule (const juce::File& bundleFolder)
    {
        return bundleFolder.getChildFile ("Contents/x86_64-linux")
            .getChildFile (bundleFolder.getFileNameWithoutExtension() + ".so");
    }

    // "readelf -d": the dynamic section, one entry per line.
    juce::String dynamicSectionOf (const juce::File& file)
    {
        juce::ChildProcess readelf;
        if (! readelf.start (juce::StringArray { "readelf", "-d", "-W", file.getFullPathName() }))
            return "readelf did not start";
        return readelf.readAllProcessOutput();
    }

    juce::StringArray entriesOf (const juce::String& dynamicSection, const juce::String& tag)
    {
        juce::StringArray values;
        for (const auto& line : juce::StringArray::fromLines (dynamicSection))
            if (line.contains ("(" + tag + ")"))
                values.add (line.fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false));
        return values;
    }

    struct LoadOutcome
    {
        int exitCode = -1;
        juce::var json;
        juce::String err;
    };

    /** melvanta-host with extra environment entries, stderr captured. */
    LoadOutcome runHost (const HostScratchFolder& scratch, const juce::StringArray& hostArgs, const juce::StringArray& environment)
    {
        const auto errFile = scratch / "host-stderr.txt";
        juce::StringArray command { "/bin/sh", "-c", "exec 2>\"$1\"; shift; exec \"$@\"", "sh", errFile.getFullPathName(),
                                    "env", "-u", "DISPLAY", "-u", "LD_LIBRARY_PATH", "-u", "LD_PRELOAD",
                                    "HOME=" + scratch.getHome().getFullPathName(),
                                    "MELVANTA_DATA_ROOT=" + scratch.getDataRoot().getFullPathName() };
        command.addArray (environment);
        command.add (getHostProgram().getFullPathName());
        command.addArray (hostArgs);

        LoadOutcome outcome;
        juce::ChildProcess host;
        if (! host.start (command, juce::ChildProcess::wantStdOut))
            return outcome;

        const auto out = host.readAllProcessOutput();
        host.waitForProcessToFinish (120000);
        outcome.exitCode = (int) host.getExitCode();
        outcome.json = juce::JSON::parse (out);
        outcome.err = errFile.loadFileAsString();
        return outcome;
    }
}

TEST (OnnxRuntimeBundles, generatorsCarryThePrivatelyNamedRuntimeAndReceiversNone)
{
    const struct
    {
        BuiltBundle bundle;
        bool carriesRuntime;
    } cases[] = {
        { BuiltBundle::master, true },
        { BuiltBundle::masterInstrument, true },
        { BuiltBundle::receiver, false },
        { BuiltBundle::receiverInstrument, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (getBundleLabel (c.bundle).toStdString());
        const auto bundle = getBundle (c.bundle);
        const auto moduleFolder = bundle.getChildFile ("Contents/x86_64-linux");
        const auto moduleSection = dynamicSectionOf (getModule (bundle));
        const auto needed = entriesOf (moduleSection, "NEEDED");

        ASSERT_TRUE (needed.contains ("libc.so.6")) << moduleSection;
        EXPECT_FALSE (needed.contains ("libonnxruntime.so.1")) << moduleSection;
        // Only $ORIGIN: a build folder in the run path would find a copy outside the bundle.
        EXPECT_EQ (entriesOf (moduleSection, "RUNPATH").joinIntoString (";"), "$ORIGIN") << moduleSection;

        const auto carried = moduleFolder.findChildFiles (juce::File::findFiles, false, "*onnxruntime*");

        if (c.carriesRuntime)
        {
            EXPECT_TRUE (needed.contains (privateName)) << moduleSection;
            ASSERT_EQ (carried.size(), 1);
            EXPECT_EQ (carried[0].getFileName(), privateName);
            EXPECT_EQ (entriesOf (dynamicSectionOf (carried[0]), "SONAME"), juce::StringArray { privateName });
        }
        else
        {
            EXPECT_FALSE (needed.contains (privateName)) << moduleSection;
            EXPECT_EQ (carried.size(), 0);
        }
    }
}

TEST (OnnxRuntimeBundles, generatorsLoadAndRunTheirOwnRuntimeBesideAnotherLibonnxruntimeInTheHost)
{
    const struct
    {
        const char* what;
        juce::File library;
        bool sameVersion;
    } foreignRuntimes[] = {
        // The official library as published, under its own soname.
        { "the official runtime", juce::File (MELVANTA_FOREIGN_ONNXRUNTIME), true },
        // An older runtime: under the official soname a bundle would fail to load beside it.
        { "an older runtime", juce::File (MELVANTA_OLDER_ONNXRUNTIME), false },
    };

    for (const auto& foreign : foreignRuntimes)
    {
        ASSERT_TRUE (foreign.library.existsAsFile()) << foreign.library.getFullPathName();

        for (const auto builtBundle : { BuiltBundle::master, BuiltBundle::masterInstrument })
        {
            SCOPED_TRACE (juce::String (foreign.what) + ", " + getBundleLabel (builtBundle));
            HostScratchFolder scratch;

            // An installed copy, away from the build folder and the cache; the only other runtime
            // the dynamic linker can see is the foreign one, preloaded and on the library path.
            const auto installed = (scratch / "vst3").getChildFile (getBundle (builtBundle).getFileName());
            ASSERT_TRUE (installed.getParentDirectory().createDirectory());
            ASSERT_TRUE (getBundle (builtBundle).copyDirectoryTo (installed));
            const auto foreignFolder = scratch / "foreign";
            const auto foreignCopy = foreignFolder.getChildFile ("libonnxruntime.so.1");
            ASSERT_TRUE (foreignFolder.createDirectory());
            ASSERT_TRUE (foreign.library.copyFileTo (foreignCopy));

            // The effect records the sine while the transport plays and transcribes the take when
            // it stops, which runs the feature model; the instrument records MIDI only and loads.
            const bool transcribes = builtBundle == BuiltBundle::master;
            const auto hostArgs = transcribes
                                      ? juce::StringArray { "run", installed.getFullPathName(), "--playing", "--audio-in", "sine",
                                                            "--realtime", "--blocks", "200", "--stop-at", "100" }
                                      : juce::StringArray { "info", installed.getFullPathName() };

            const auto outcome = runHost (scratch, hostArgs, { "LD_PRELOAD=" + foreignCopy.getFullPathName(), "LD_LIBRARY_PATH=" + foreignFolder.getFullPathName(), "LD_DEBUG=libs,bindings" });

            ASSERT_EQ (outcome.exitCode, 0) << outcome.err.getLastCharacters (4000);
            EXPECT_EQ (outcome.json["name"].toString(), installed.getFileNameWithoutExtension());

            // The dynamic linker's own account of what it loaded and what the plug-in bound to.
            const auto module = getModule (installed).getFullPathName();
            const auto ownCopy = installed.getChildFile ("Contents/x86_64-linux").getChildFile (privateName).getFullPathName();
            EXPECT_TRUE (outcome.err.contains ("calling init: " + ownCopy));
            EXPECT_TRUE (outcome.err.contains ("calling init: " + foreignCopy.getFullPathName()));

            // A runtime of the very same version that the host put first in the global scope wins
            // the plug-in's one import (ELF interposition, same interface); any other cannot.
            const auto bindsTo = [&] (const juce::String& library) {
                return outcome.err.contains ("binding file " + module + " [0] to " + library + " [0]: normal symbol `OrtGetApiBase'");
            };
            EXPECT_TRUE (bindsTo (foreign.sameVersion ? foreignCopy.getFullPathName() : ownCopy));

            if (transcribes)
            {
                const auto log = scratch.getLogFile().loadFileAsString();
                EXPECT_TRUE (log.contains ("Transcription complete")) << log;
                EXPECT_FALSE (log.contains ("unavailable")) << log;
            }
        }
    }
}
