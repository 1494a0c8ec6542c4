// Receivers in separate host processes meet only through receivers.dat and its lock: these tests
// load the real receiver bundle in several melvanta-host processes at once (each run paced to the
// wall clock, so the plug-ins stay loaded) and read the file as an outsider.
#include "HostProcess.h"
#include "ReceiverHostSupport.h"
#include "RegistryFileSnapshot.h"

#include "registry/SharedRegistry.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <memory>
#include <set>
#include <vector>

using namespace ReceiverHostSupport;

namespace
{
    /** The plug-in's own state inside what the host saved: JUCE's VST3 hosting keeps the
        component's state as base64 in an XML document. */
    juce::MemoryBlock componentStateOf (const juce::File& hostStateFile)
    {
        juce::MemoryBlock saved, component;
        if (hostStateFile.loadFileAsData (saved))
            if (const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
                if (const auto* child = xml->getChildByName ("IComponent"))
                    component.fromBase64Encoding (child->getAllSubText());
        return component;
    }
}

TEST (HostReceiverSlots, fiveProcessesTakeFiveSlotsAndASixthTakesTheFirstSlotFreedWithinASecond)
{
    HostScratchFolder scratch;
    const auto file = registryFile (scratch);

    // The first process lives shortest: its slot is the one the sixth waits for.
    std::vector<std::unique_ptr<HostProcess>> hosts;
    std::vector<juce::String> ids;
    for (size_t i = 0; i < 5; ++i)
    {
        hosts.push_back (std::make_unique<HostProcess> (scratch));
        ASSERT_TRUE (hosts.back()->start (receiverRun (i == 0 ? 7.0 : 14.0)));
        ids.push_back (waitForRunningReceiver (scratch, 2 * (i + 1)));
        ASSERT_TRUE (ids.back().isNotEmpty()) << "process " << i << "\n"
                                              << scratch.getLogFile().loadFileAsString();
    }

    const auto five = RegistryFileSnapshot::read (file);
    ASSERT_TRUE (five.isValid);
    EXPECT_EQ (five.size, RegistryFileSnapshot::fileSize);
    EXPECT_EQ (five.countActive(), 5);
    EXPECT_EQ (five.count, 5);

    std::set<int> pids;
    for (int n = 0; n < 5; ++n)
    {
        const auto pidText = pidFile (scratch, n).loadFileAsString();
        EXPECT_TRUE (pidText.containsOnly ("0123456789") && pidText.isNotEmpty()) << "slot_" << n << ".pid: \"" << pidText << "\"";
        pids.insert (pidText.getIntValue());
        EXPECT_EQ (::kill (pidText.getIntValue(), 0), 0) << "the process of slot " << n << " runs";
        EXPECT_EQ (five.slots[(size_t) n].uuid, ids[(size_t) n]);
        EXPECT_EQ (five.slots[(size_t) n].name, "Receiver") << "the slot keeps the name it was claimed with";
    }
    EXPECT_EQ (pids.size(), 5u) << "one process per slot";

    const auto sixthState = scratch / "sixth.state";
    HostProcess sixth (scratch);
    ASSERT_TRUE (sixth.start (receiverRun (9.0, { "--state-out", sixthState.getFullPathName() })));

    // Both of its constructions (the scan's and the running one) find every slot taken.
    std::vector<Construction> constructions;
    for (int i = 0; i < 1000 && constructions.size() < 12; ++i, juce::Thread::sleep (10))
        constructions = readConstructions (scratch);
    ASSERT_EQ (constructions.size(), 12u) << scratch.getLogFile().loadFileAsString();
    for (size_t i = 10; i < 12; ++i)
    {
        EXPECT_EQ (constructions[i].slot, -1);
        EXPECT_EQ (constructions[i].name, "Disconnected");
    }
    const auto sixthId = constructions[11].uuid;

    // The first process unloads; the sixth, still processing, takes the freed slot.
    const auto freed = RegistryFileSnapshot::waitFor (file, 20000, [] (const auto& s) { return s.countActive() < 5; });
    const auto freedAtMs = juce::Time::getMillisecondCounter();
    ASSERT_EQ (freed.countActive(), 4) << "the first process should have unloaded by now";
    EXPECT_EQ (freed.slots[0].active, 0) << "the first process's slot";

    const auto taken = RegistryFileSnapshot::waitFor (file, 3000, [&] (const auto& s) { return s.findSlot (sixthId) >= 0; });
    const auto takenAfterMs = (int) (juce::Time::getMillisecondCounter() - freedAtMs);
    ASSERT_EQ (taken.findSlot (sixthId), 0) << "the sixth should hold the freed slot";
    EXPECT_LT (takenAfterMs, 1500);

    const auto sixthResult = sixth.finish (60000);
    ASSERT_EQ (sixthResult.exitCode, 0) << sixthResult.describe();
    for (auto& host : hosts)
    {
        const auto result = host->finish (60000);
        EXPECT_EQ (result.exitCode, 0) << result.describe();
    }

    // Its display name followed the slot; the state carries it with the id.
    const auto state = componentStateOf (sixthState);
    juce::MemoryBlock expectedState;
    for (const auto& text : { juce::String ("Receiver 1"), sixthId })
        expectedState.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    ASSERT_GE (state.getSize(), expectedState.getSize()) << "host state of " << sixthState.getSize() << " bytes";
    EXPECT_EQ (juce::String::toHexString (state.getData(), (int) expectedState.getSize(), 0),
               juce::String::toHexString (expectedState.getData(), (int) expectedState.getSize(), 0))
        << "then come the VST3 wrapper's own bytes";

    // Everyone unloaded and released: the file is back to no owners and no pid files.
    const auto after = RegistryFileSnapshot::read (file);
    EXPECT_EQ (after.countActive(), 0);
    EXPECT_EQ (after.count, 0);
    for (int n = 0; n < 5; ++n)
        EXPECT_FALSE (pidFile (scratch, n).exists()) << n;
}

TEST (HostReceiverSlots, theSlotOfAProcessKilledWithSigkillIsFreedByCleanUp)
{
    HostScratchFolder scratch;
    const auto file = registryFile (scratch);

    HostProcess victim (scratch), survivor (scratch);
    ASSERT_TRUE (victim.start (receiverRun (30.0)));
    const auto victimId = waitForRunningReceiver (scratch, 2);
    ASSERT_TRUE (survivor.start (receiverRun (8.0)));
    const auto survivorId = waitForRunningReceiver (scratch, 4);
    ASSERT_TRUE (victimId.isNotEmpty() && survivorId.isNotEmpty()) << scratch.getLogFile().loadFileAsString();

    const auto before = RegistryFileSnapshot::read (file);
    ASSERT_EQ (before.findSlot (victimId), 0);
    ASSERT_EQ (before.findSlot (survivorId), 1);

    const auto victimPid = pidFile (scratch, 0).loadFileAsString().getIntValue();
    ASSERT_GT (victimPid, 0);
    ASSERT_NE (victimPid, pidFile (scratch, 1).loadFileAsString().getIntValue());

    ASSERT_EQ (::kill (victimPid, SIGKILL), 0);
    victim.finish (10000);   // reaps it, so the pid is really gone
    ASSERT_NE (::kill (victimPid, 0), 0);
    ASSERT_EQ (RegistryFileSnapshot::read (file).findSlot (victimId), 0) << "nobody released the killed process's slot";

    {
        const ScopedHostDataRoot root (scratch);
        SharedRegistry generator;
        generator.cleanupGhostSlots();
    }

    const auto after = RegistryFileSnapshot::read (file);
    EXPECT_EQ (after.slots[0].active, 0);
    EXPECT_EQ (after.slots[0].uuid, "");
    EXPECT_EQ (after.slots[0].heartbeatMs, 0);
    EXPECT_FALSE (pidFile (scratch, 0).exists());
    EXPECT_EQ (after.findSlot (survivorId), 1) << "the live receiver keeps its slot";
    EXPECT_TRUE (pidFile (scratch, 1).existsAsFile());
    EXPECT_EQ (after.count, 1);
    EXPECT_EQ (after.version, before.version + 1);

    const auto log = scratch.getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("[SharedRegistry] CLEANUP removed ghost slot=0, reason=pid-dead-or-invalid(" + juce::String (victimPid) + ")"))
        << log;
    EXPECT_TRUE (log.contains ("[SharedRegistry] CLEANUP summary -> count=1, version=" + juce::String (after.version)));

    const auto survivorResult = survivor.finish (60000);
    EXPECT_EQ (survivorResult.exitCode, 0) << survivorResult.describe();
    EXPECT_EQ (RegistryFileSnapshot::read (file).countActive(), 0);
}
