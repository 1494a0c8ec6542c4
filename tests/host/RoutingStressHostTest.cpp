// Routing under stress, across processes: a generator process plays into receiver bundles loaded
// in melvanta-host processes while the receivers are stopped (SIGSTOP/SIGCONT) and killed, the
// generator is killed and started again, and the generator changes tempo, loops, transport and
// panics. What each receiver emitted and the counters on both sides must agree.
//
// MELVANTA_STRESS_SECONDS sets the length of the generator's part (48 s by default; the long run
// of scripts/stress.sh sets more).
#include "HostProcess.h"
#include "ReceiverHostSupport.h"
#include "RegistryFileSnapshot.h"
#include "StressCounters.h"

#include "registry/SharedRegistry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <regex>
#include <thread>

using namespace ReceiverHostSupport;

namespace
{
    constexpr int previewOffPosition = 9600 % blockSize;   // a preview lasts 0.2 s from a block start
    constexpr juce::int64 maxEventsPerBlock = 64;          // the most the generator writes to a slot in one block

    double stressSeconds()
    {
        const auto text = juce::SystemStats::getEnvironmentVariable ("MELVANTA_STRESS_SECONDS", {});
        return text.isNotEmpty() ? juce::jmax (30.0, text.getDoubleValue()) : 48.0;
    }

    juce::File stressGeneratorProgram() { return juce::File (MELVANTA_STRESS_GENERATOR_PROGRAM); }

    double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

    struct OutEvent
    {
        juce::int64 sample = 0;
        juce::MidiMessage message;
    };

    std::vector<OutEvent> midiOutOf (const HostOutcome& result)
    {
        std::vector<OutEvent> events;
        if (auto* list = result.json["midiOut"].getArray())
            for (const auto& e : *list)
            {
                juce::MemoryBlock bytes;
                bytes.loadFromHexString (e["bytes"].toString());
                events.push_back ({ (juce::int64) e["sample"], juce::MidiMessage (bytes.getData(), (int) bytes.getSize()) });
            }
        return events;
    }

    /** The longest a note may sound: a clip's note lasts under a second even at the slowest
        tempo, a preview 0.2 s; a note-off may wait out the longest stall (2 s), and what a killed
        generator left sounding waits for the writer lease (2 s) and the receiver's next look
        (once a second), 4.5 s in all. */
    constexpr double longestNoteSeconds = 4.5;

    /** What one receiver's output breaks of the rules; empty when it keeps them all. */
    juce::StringArray findFaults (const std::vector<OutEvent>& out, int& numPreviews, double& longestHeldSeconds)
    {
        juce::StringArray faults;
        std::map<std::pair<int, int>, juce::int64> heldSince;
        longestHeldSeconds = 0.0;
        auto release = [&] (std::pair<int, int> key, juce::int64 sample, const juce::String& where) {
            const auto found = heldSince.find (key);
            if (found == heldSince.end())
                return;
            const auto seconds = (double) (sample - found->second) / sampleRate;
            longestHeldSeconds = juce::jmax (longestHeldSeconds, seconds);
            if (seconds > longestNoteSeconds)
            {
                // What went out on the note's channel and key around its start, to tell the cause.
                juce::String around;
                for (const auto& o : out)
                    if (o.sample >= found->second - 48000 && o.sample <= found->second + 48000 && o.message.getChannel() == key.first
                        && (o.message.getNoteNumber() == key.second || ! o.message.isNoteOnOrOff()))
                        if (! o.message.isController() || o.message.isAllNotesOff() || o.message.isAllSoundOff())
                            around << " " << o.sample << ":" << o.message.getDescription();
                faults.add ("note " + juce::String (key.second) + " on channel " + juce::String (key.first) + " sounded for "
                            + juce::String (seconds, 2) + " s, from " + juce::String (found->second) + " until" + where
                            + "; around its start:" + around);
            }
            heldSince.erase (found);
        };
        int lastId = -1;
        numPreviews = 0;
        juce::int64 previousSample = -1;

        for (const auto& e : out)
        {
            const auto& m = e.message;
            const auto offset = (int) (e.sample % blockSize);
            const auto where = " at sample " + juce::String (e.sample) + ": " + m.getDescription();

            // A read that found several of the generator's blocks (after a stall) keeps them in
            // order: a later block's event waits at the sample of the one before it.
            const auto heldBack = e.sample == previousSample;
            previousSample = e.sample;

            if (m.isNoteOn())
            {
                heldSince.emplace (std::make_pair (m.getChannel(), m.getNoteNumber()), e.sample);
                if (m.getChannel() != 1)
                    continue;

                ++numPreviews;
                const auto id = StressIds::idOf (m.getNoteNumber(), m.getVelocity());
                if (lastId >= 0)
                {
                    const auto step = (id - lastId + StressIds::period) % StressIds::period;
                    if (step == 0)
                        faults.add ("preview " + juce::String (id) + " delivered twice" + where);
                    else if (step >= StressIds::period / 2)
                        faults.add ("preview " + juce::String (id) + " after " + juce::String (lastId) + where);
                }
                lastId = id;
                if (offset != 0 && ! heldBack)
                    faults.add ("a preview note-on off its block position" + where);
            }
            else if (m.isNoteOff())
            {
                release ({ m.getChannel(), m.getNoteNumber() }, e.sample, where);
                // The generator's own note-off, or the receiver's when it silences (at 0).
                if (m.getChannel() == 1 && offset != previewOffPosition && offset != 0 && ! heldBack)
                    faults.add ("a preview note-off off its block position" + where);
            }
            else if (m.isAllNotesOff() || m.isAllSoundOff())
            {
                std::vector<std::pair<int, int>> keys;
                for (const auto& [key, since] : heldSince)
                    if (key.first == m.getChannel())
                        keys.push_back (key);
                for (const auto& key : keys)
                    release (key, e.sample, where);
            }
        }

        for (const auto& [key, since] : heldSince)
            faults.add ("note " + juce::String (key.second) + " on channel " + juce::String (key.first) + " never got its note-off");

        return faults;
    }

    /** A receiver's "event totals" log lines: slot -> {read, discarded}. */
    std::map<int, std::pair<juce::int64, juce::int64>> readTotals (const HostScratchFolder& scratch, const juce::String& uuid)
    {
        static const std::regex line (R"re(event totals slot=(\d): read=(\d+), discarded=(\d+), uuid=([0-9a-f]{32}))re");
        std::map<int, std::pair<juce::int64, juce::int64>> totals;
        const auto text = scratch.getLogFile().loadFileAsString().toStdString();
        for (std::sregex_iterator it (text.begin(), text.end(), line), end; it != end; ++it)
            if ((*it)[4].str() == uuid.toStdString())
                totals[std::stoi ((*it)[1].str())] = { std::stoll ((*it)[2].str()), std::stoll ((*it)[3].str()) };
        return totals;
    }

    struct Receiver
    {
        std::unique_ptr<HostProcess> process;
        juce::String uuid;
        int slot = -1;
        int pid = 0;
        HostOutcome outcome;
    };

    struct Generator
    {
        std::unique_ptr<HostProcess> process;
        juce::File countersFile;
        bool killed = false;
    };
}

TEST (HostRoutingStress, stallsKillsAndRestartsLoseAndHangNoNoteAndTheCountsAddUp)
{
    ASSERT_TRUE (stressGeneratorProgram().existsAsFile());
    HostScratchFolder scratch;
    const auto file = registryFile (scratch);
    const auto seconds = stressSeconds();
    size_t constructions = 0;

    auto startReceiver = [&] (double runSeconds) {
        Receiver r;
        r.process = std::make_unique<HostProcess> (scratch);
        EXPECT_TRUE (r.process->start (receiverRun (runSeconds)));
        constructions += 2;
        r.uuid = waitForRunningReceiver (scratch, constructions);
        r.slot = RegistryFileSnapshot::read (file).findSlot (r.uuid);
        r.pid = pidFile (scratch, juce::jmax (0, r.slot)).loadFileAsString().getIntValue();
        return r;
    };

    std::vector<Generator> generators;
    auto startGenerator = [&] (double runSeconds) {
        Generator g;
        g.process = std::make_unique<HostProcess> (scratch);
        g.countersFile = scratch.get().getChildFile ("generator-" + juce::String ((int) generators.size()) + ".counters");
        EXPECT_TRUE (g.process->start (stressGeneratorProgram(),
                                       { "--seconds", juce::String (runSeconds), "--counters", g.countersFile.getFullPathName(),
                                         "--id-base", juce::String (1000 * (int) generators.size()) }));
        generators.push_back (std::move (g));
    };

    // Two receivers live through the whole run; the third is killed and replaced in every cycle.
    const auto receiverSeconds = seconds + 10.0;
    std::vector<Receiver> steady;
    steady.push_back (startReceiver (receiverSeconds));
    steady.push_back (startReceiver (receiverSeconds));
    std::vector<Receiver> victims;
    victims.push_back (startReceiver (receiverSeconds));
    for (const auto* r : { &steady[0], &steady[1], &victims[0] })
        ASSERT_TRUE (r->uuid.isNotEmpty() && r->slot >= 0 && r->pid > 0) << scratch.getLogFile().loadFileAsString();

    const auto start = nowSeconds();
    auto elapsed = [&] { return nowSeconds() - start; };
    auto sleepUntil = [&] (double t) {
        while (elapsed() < t)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    };
    auto stall = [&] (const Receiver& r, double stallSeconds) {
        ASSERT_EQ (::kill (r.pid, SIGSTOP), 0);
        std::this_thread::sleep_for (std::chrono::milliseconds ((int) (stallSeconds * 1000.0)));
        ASSERT_EQ (::kill (r.pid, SIGCONT), 0);
    };

    startGenerator (seconds);
    std::vector<double> slotFreedAfterMs;
    int numGeneratorKills = 0;

    // One cycle of disturbances every 25 s; none in the last 5 s, so that the run ends in peace.
    for (double cycle = 0.0; cycle + 3.0 < seconds - 5.0; cycle += 25.0)
    {
        const auto inCycle = [&] (double at) { return cycle + at < seconds - 5.0; };

        if (inCycle (3.0))
        {
            sleepUntil (cycle + 3.0);
            stall (steady[0], 0.1);
        }
        if (inCycle (6.0))
        {
            sleepUntil (cycle + 6.0);
            stall (steady[1], 0.6);
        }
        if (inCycle (8.5))
        {
            sleepUntil (cycle + 8.5);
            stall (steady[0], 2.0);
        }

        if (inCycle (12.0))
        {
            sleepUntil (cycle + 12.0);
            auto& victim = victims.back();
            ASSERT_EQ (::kill (victim.pid, SIGKILL), 0);
            victim.outcome = victim.process->finish (10000);
            const auto killedAt = nowSeconds();
            const auto after = RegistryFileSnapshot::waitFor (file, SharedRegistry::heartbeatStaleMs + 5000,
                                                              [&] (const auto& s) { return s.findSlot (victim.uuid) < 0; });
            EXPECT_LT (after.findSlot (victim.uuid), 0) << "the killed receiver's slot was never freed";
            slotFreedAfterMs.push_back ((nowSeconds() - killedAt) * 1000.0);
            victims.push_back (startReceiver (receiverSeconds - elapsed()));
            ASSERT_TRUE (victims.back().slot >= 0) << scratch.getLogFile().loadFileAsString();
        }

        if (inCycle (18.0))
        {
            sleepUntil (cycle + 18.0);
            stall (steady[1], 1.2);
        }

        if (inCycle (21.0))
        {
            sleepUntil (cycle + 21.0);
            generators.back().process->kill();
            generators.back().process->finish (10000);
            generators.back().killed = true;
            ++numGeneratorKills;
            startGenerator (seconds - elapsed());
        }
    }

    const auto last = generators.back().process->finish ((int) (seconds * 1000.0) + 60000);
    ASSERT_EQ (last.exitCode, 0) << last.describe();

    for (auto* group : { &steady, &victims })
        for (auto& r : *group)
            if (r.process != nullptr && r.outcome.exitCode == -1 && ! r.outcome.timedOut)
                r.outcome = r.process->finish (60000);

    // Slots of killed processes come free within the time the registry promises.
    for (const auto ms : slotFreedAfterMs)
        EXPECT_LE (ms, (double) SharedRegistry::heartbeatStaleMs);

    juce::String figures;
    figures << "stress run of " << seconds << " s: " << numGeneratorKills << " generator kills, "
            << (int) slotFreedAfterMs.size() << " receiver kills, slot freed after";
    for (const auto ms : slotFreedAfterMs)
        figures << " " << juce::roundToInt (ms) << " ms";

    // Every receiver that ran to its end: its output keeps the rules.
    std::vector<const Receiver*> clean { &steady[0], &steady[1], &victims.back() };
    for (const auto* r : clean)
    {
        ASSERT_EQ (r->outcome.exitCode, 0) << r->outcome.describe().substring (0, 2000);
        const auto out = midiOutOf (r->outcome);
        int numPreviews = 0;
        double longestHeld = 0.0;
        const auto faults = findFaults (out, numPreviews, longestHeld);
        EXPECT_TRUE (faults.isEmpty()) << "receiver in slot " << r->slot << ":\n"
                                       << faults.joinIntoString ("\n").substring (0, 4000);
        EXPECT_GT (numPreviews, 10) << "receiver in slot " << r->slot;
        figures << "\nreceiver in slot " << r->slot << ": " << (int) out.size() << " events out, " << numPreviews
                << " previews, longest note " << juce::String (longestHeld, 2) << " s";
    }

    // The counts add up on the slots whose receiver lived through the run: every event the
    // generators wrote there was read or discarded by it. A killed generator's counters may miss
    // its last block.
    for (const auto& r : steady)
    {
        juce::int64 written = 0, dropped = 0, unsent = 0;
        for (const auto& g : generators)
        {
            StressCounterFile counters (g.countersFile, false);
            ASSERT_NE (counters.get(), nullptr);
            const auto& c = counters.get()->slots[r.slot];
            written += c.written.load();
            dropped += c.dropped.load();
            unsent += c.unsent.load();
        }

        const auto totals = readTotals (scratch, r.uuid);
        ASSERT_EQ (totals.size(), 1u) << "receiver " << r.uuid << " read from more than its own slot, or logged nothing";
        ASSERT_EQ (totals.begin()->first, r.slot);
        const auto [read, discarded] = totals.begin()->second;

        EXPECT_GE (read + discarded, written) << "slot " << r.slot << ": events written were neither read nor discarded";
        EXPECT_LE (read + discarded, written + numGeneratorKills * maxEventsPerBlock) << "slot " << r.slot << ": more read than written";
        figures << "\nslot " << r.slot << ": written " << written << ", dropped " << dropped << ", unsent " << unsent
                << ", read " << read << ", discarded " << discarded;
    }

    // The receiver stopped for two seconds fell behind: the generator had to drop.
    {
        juce::int64 dropped = 0;
        for (const auto& g : generators)
            dropped += StressCounterFile (g.countersFile, false).get()->slots[steady[0].slot].dropped.load();
        EXPECT_GT (dropped, 0) << "the stall did not fill the ring; the run did not test flow control";
    }

    std::cout << figures << std::endl;
    scratch.get().getChildFile ("figures.txt").replaceWithText (figures);
}
