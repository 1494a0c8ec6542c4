// A generator-side client in this test process writes into the slot of the receiver bundle loaded
// in a melvanta-host process; the host reports what the receiver emitted, block by block.
#include "HostProcess.h"
#include "ReceiverHostSupport.h"
#include "RegistryFileSnapshot.h"

#include "registry/SharedRegistry.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace ReceiverHostSupport;

namespace
{
    using Event = std::pair<int, juce::String>;   // sample position, bytes in hex

    juce::MidiBuffer makeBuffer (const std::vector<Event>& events)
    {
        juce::MidiBuffer buffer;
        for (const auto& [position, hex] : events)
        {
            juce::MemoryBlock bytes;
            bytes.loadFromHexString (hex);
            buffer.addEvent (bytes.getData(), (int) bytes.getSize(), position);
        }
        return buffer;
    }

    /** The receiver's output: sample from the start of the run, bytes in hex. */
    std::vector<std::pair<juce::int64, juce::String>> midiOutOf (const HostOutcome& result)
    {
        std::vector<std::pair<juce::int64, juce::String>> events;
        if (auto* list = result.json["midiOut"].getArray())
            for (const auto& e : *list)
                events.emplace_back ((juce::int64) e["sample"], e["bytes"].toString());
        return events;
    }

    /** A generator's side of one slot: writes blocks, waits until the receiver has read them. */
    class SlotWriter
    {
    public:
        SlotWriter (const juce::File& registryFile, int slotIndex) : file (registryFile), slot (slotIndex) {}

        bool write (const std::vector<Event>& events)
        {
            return registry.WriteMidi (slot, makeBuffer (events), ++stamp);
        }

        /** Until the receiver's readPos has caught up with writePos. */
        bool waitUntilRead()
        {
            const auto snapshot = RegistryFileSnapshot::waitFor (file, 5000, [this] (const auto& s) {
                return s.slots[(size_t) slot].readPos == s.slots[(size_t) slot].writePos;
            });
            return snapshot.slots[(size_t) slot].readPos == snapshot.slots[(size_t) slot].writePos;
        }

        int getWritePos() const { return RegistryFileSnapshot::read (file).slots[(size_t) slot].writePos; }

        /** Brings writePos to `target` (at least 64 bytes ahead) with filler records of 8 and 9
            bytes (a program change and a note-off on channel 16), in blocks that the reader
            consumes as they come. The number of fillers written, or -1. */
        int fillTo (int target)
        {
            const auto distance = target - getWritePos();
            if (distance < 64)
                return -1;

            // 8 * eights + 9 * nines == distance
            const auto eights = (9 - distance % 9) % 9;
            const auto nines = (distance - 8 * eights) / 9;

            std::vector<juce::String> fillers ((size_t) eights, "CF00");
            fillers.insert (fillers.end(), (size_t) nines, "8F0000");

            for (size_t start = 0; start < fillers.size(); start += 100)
            {
                std::vector<Event> block;
                for (auto i = start; i < juce::jmin (fillers.size(), start + 100); ++i)
                    block.emplace_back ((int) (i - start), fillers[i]);
                if (! write (block) || ! waitUntilRead())
                    return -1;
            }
            return (int) fillers.size();
        }

        SharedRegistry registry;

    private:
        juce::File file;
        int slot;
        juce::int64 stamp = 0;
    };
}

TEST (HostReceiverMidi, recordsWrittenInAnotherProcessComeOutAtTheirSamplePositionsAcrossBothWrapCases)
{
    HostScratchFolder scratch;
    const auto file = registryFile (scratch);

    HostProcess receiver (scratch);
    ASSERT_TRUE (receiver.start (receiverRun (9.0)));

    // Write only once the running instance owns the slot, not the one the host's scan built.
    const auto receiverId = waitForRunningReceiver (scratch, 2);
    ASSERT_TRUE (receiverId.isNotEmpty()) << scratch.getLogFile().loadFileAsString();
    const auto slot = RegistryFileSnapshot::read (file).findSlot (receiverId);

    const ScopedHostDataRoot root (scratch);
    SlotWriter writer (file, slot);

    // A fresh claim drops what the ring holds at the receiver's first read: wait until a probe
    // has been taken, so that the records below meet a receiver that is already reading.
    ASSERT_TRUE (writer.write ({ { 0, "8E0000" } }));
    ASSERT_TRUE (writer.waitUntilRead());

    // Nothing here stays held: only the C4 and E4 further down are sounding at the reset.
    const std::vector<Event> plain { { 0, "91243F" }, { 37, "A12540" }, { 128, "E10040" }, { 300, "B1075A" }, { 511, "812400" } };
    ASSERT_TRUE (writer.write (plain));
    ASSERT_TRUE (writer.waitUntilRead());

    // writePos 4090: the wrap marker fills the last six bytes and the record goes to 0.
    auto fillers = writer.fillTo (4090);
    ASSERT_GE (fillers, 0);
    ASSERT_EQ (writer.getWritePos(), 4090);
    const Event afterMarker { 200, "A13C50" };
    ASSERT_TRUE (writer.write ({ afterMarker }));
    EXPECT_EQ (writer.getWritePos(), 9);
    ASSERT_TRUE (writer.waitUntilRead());

    // writePos 4093: no room for a marker; writer and reader both wrap on their own.
    const auto moreFillers = writer.fillTo (4093);
    ASSERT_GE (moreFillers, 0);
    fillers += moreFillers;
    ASSERT_EQ (writer.getWritePos(), 4093);
    const Event withoutMarker { 333, "A13E50" };
    ASSERT_TRUE (writer.write ({ withoutMarker }));
    EXPECT_EQ (writer.getWritePos(), 9);
    ASSERT_TRUE (writer.waitUntilRead());

    // C4 and E4 held, then a reset.
    ASSERT_TRUE (writer.write ({ { 10, "903C64" }, { 20, "904064" } }));
    ASSERT_TRUE (writer.waitUntilRead());
    writer.registry.requestReset (slot);
    const auto taken = RegistryFileSnapshot::waitFor (file, 5000, [slot] (const auto& s) { return s.slots[(size_t) slot].resetRequest == 0; });
    ASSERT_EQ (taken.slots[(size_t) slot].resetRequest, 0);
    EXPECT_EQ (writer.registry.getNumDroppedEvents (slot), 0);

    const auto result = receiver.finish (60000);
    ASSERT_EQ (result.exitCode, 0) << result.describe();
    const auto out = midiOutOf (result);

    // Every filler arrived once, and nothing else than what was written.
    int numFillers = 0;
    std::vector<std::pair<juce::int64, juce::String>> others;
    for (const auto& event : out)
    {
        if (event.second == "8F0000" || event.second == "CF00")
            ++numFillers;
        else if (event.second != "8E0000")
            others.push_back (event);
    }
    EXPECT_EQ (numFillers, fillers);

    std::vector<Event> expected = plain;
    expected.push_back (afterMarker);
    expected.push_back (withoutMarker);
    expected.push_back ({ 10, "903C64" });
    expected.push_back ({ 20, "904064" });
    expected.push_back ({ 0, "803C00" });
    expected.push_back ({ 0, "804000" });
    for (int channel = 0; channel < 16; ++channel)
    {
        const auto status = juce::String::toHexString (0xb0 + channel).toUpperCase();
        expected.push_back ({ 0, status + "7B00" });
        expected.push_back ({ 0, status + "7800" });
    }

    juce::String othersText;
    for (const auto& [sample, bytes] : others)
        othersText << sample << ":" << bytes << " ";
    ASSERT_EQ (others.size(), expected.size()) << othersText;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (others[i].second, expected[i].second) << i;
        EXPECT_EQ (others[i].first % blockSize, expected[i].first) << i << ": " << expected[i].second;
    }

    // The plain block came out within one receiver block; the silencing all on one sample.
    EXPECT_EQ (others[4].first - others[0].first, 511);
    const auto resetSample = others[plain.size() + 4].first;
    for (auto i = plain.size() + 4; i < others.size(); ++i)
        EXPECT_EQ (others[i].first, resetSample) << i;
}
