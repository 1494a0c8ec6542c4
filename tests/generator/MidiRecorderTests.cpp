/*
 * Drives MidiRecorder through its public calls and compares the take it holds, event by event,
 * with hand-written positions. A take runs from startRecording through addBlock calls to
 * stopRecording, while setRecording puts a finished take in place directly; the state goes from
 * idle to recording to stopped. The event helpers number channels from 0, so channel 1 of a
 * juce::MidiMessage appears as 0 in the expectations. Other tests count allocations around the
 * recording calls, or read the take from a second thread while it grows.
 */
#include "generator/MidiRecorder.h"

#include "core/RealtimeLog.h"
#include "tests/generator/MidiEvents.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/SettingsFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // Both callbacks append to one list, so a test can check their order relative to each other as
    // well as their number. The lambdas keep this, so the log must stay where it is while the
    // recorder can still call back.
    struct CallbackLog
    {
        std::vector<juce::String> calls;
        // The take as it stood inside the callback. Comparing it with the take read after
        // stopRecording shows whether anything was added after the callback ran.
        std::vector<MidiEvent> finishedTake;

        void attach (MidiRecorder& recorder)
        {
            recorder.onRecordingFinished = [this] (const juce::MidiBuffer& take) {
                calls.push_back ("finished");
                finishedTake = eventsOf (take);
            };
            recorder.onStateChanged = [this] (RecordState state) {
                // The enum is logged as its integer: "state 1" is recording and "state 2" is
                // stopped.
                calls.push_back ("state " + juce::String ((int) state));
            };
        }
    };

    class MidiRecorderLogTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            // Empties the queue of lines that earlier tests left behind, so they are not counted
            // among this test's lines.
            realtimelog::drainForTesting();
        }

        // Log lines wait in a queue until they are drained, so the drain has to come before the
        // file is read. Each match is cut after its first "] ", which removes the varying prefix
        // and leaves text that can be compared exactly.
        juce::StringArray recordingLines()
        {
            realtimelog::drainForTesting();
            juce::StringArray lines;
            for (const auto& line : juce::StringArray::fromLines (readLog()))
                if (line.contains ("Recording:"))
                    lines.add (line.fromFirstOccurrenceOf ("] ", false, false));
            return lines;
        }
    };
}

TEST_F (MidiRecorderLogTest, startRecordingStoresTheFormatWithDefaultsAndLogsIt)
{
    start();

    struct Case
    {
        double tempo, startPPQ, sampleRate;
        double expectedTempo, expectedRate;
        const char* line;
    };

    // A tempo or sample rate of zero or below falls back to 120 or 44100, while the start position
    // is stored as given. The last case separates storage from logging: getTempo keeps 133.333,
    // but the line shows it rounded to 133.3.
    const Case cases[] = {
        { 120.0, 16.0, 48000.0, 120.0, 48000.0, "Recording: tempo=120.0 startPPQ=16.00" },
        { 0.0, 4.0, 0.0, 120.0, 44100.0, "Recording: tempo=120.0 startPPQ=4.00" },
        { -5.0, 2.5, -1.0, 120.0, 44100.0, "Recording: tempo=120.0 startPPQ=2.50" },
        { 133.333, 0.0, 96000.0, 133.333, 96000.0, "Recording: tempo=133.3 startPPQ=0.00" },
    };

    for (const auto& c : cases)
    {
        MidiRecorder recorder;
        CallbackLog log;
        log.attach (recorder);

        recorder.startRecording (c.tempo, c.startPPQ, c.sampleRate);

        EXPECT_EQ (recorder.getState(), RecordState::recording);
        EXPECT_DOUBLE_EQ (recorder.getTempo(), c.expectedTempo);
        EXPECT_DOUBLE_EQ (recorder.getStartPPQ(), c.startPPQ);
        EXPECT_DOUBLE_EQ (recorder.getSampleRate(), c.expectedRate);
        // Starting reports one state change and no finished take.
        EXPECT_EQ (log.calls, std::vector<juce::String> { "state 1" });

        const auto lines = recordingLines();
        ASSERT_EQ (lines.size(), 1) << c.line;
        EXPECT_EQ (lines[0], c.line);
        // Each case expects exactly one line, so the line of this case must be gone before the
        // next one logs.
        logFile().deleteFile();
    }
}

TEST (MidiRecorder, addBlockPlacesEventsAfterTheTakeSoFarAndSkipsNegativePositions)
{
    MidiRecorder recorder;
    recorder.addBlock (bufferOf ({ noteOnEvent (0, 0, 60) }), 512);   // not recording: ignored
    EXPECT_EQ (recorder.getLengthSamples(), 0);

    recorder.startRecording (120.0, 0.0, 44100.0);
    // The event at -3 is dropped; 0 is the first position that counts.
    recorder.addBlock (bufferOf ({ noteOnEvent (-3, 0, 59), noteOnEvent (0, 0, 60), noteOnEvent (10, 0, 62) }), 512);
    recorder.addBlock (bufferOf ({ noteOnEvent (-1, 0, 61) }), 256);                              // contributes only its length
    // This block starts at 512 + 256 = 768, so its events land at 768 + 5 = 773 and 768 + 600 =
    // 1368. A position past the block's own 512 samples is neither clamped nor dropped.
    recorder.addBlock (bufferOf ({ noteOffEvent (5, 0, 60), noteOffEvent (600, 0, 62) }), 512);   // beyond the block too

    // The length is the sum of the block sizes, 1280, even though the last event lies later, at
    // 1368.
    EXPECT_EQ (recorder.getLengthSamples(), 512 + 256 + 512);

    const std::vector<MidiEvent> expected { noteOnEvent (0, 0, 60), noteOnEvent (10, 0, 62),
                                            noteOffEvent (773, 0, 60), noteOffEvent (1368, 0, 62) };
    EXPECT_EQ (eventsOf (recorder.getRecorded()), expected);
}

TEST (MidiRecorder, addBlockKeepsPositionOrderWhenAnEarlierBlockReachedPastItsEnd)
{
    MidiRecorder recorder;
    recorder.startRecording (120.0, 0.0, 44100.0);
    recorder.addBlock (bufferOf ({ noteOnEvent (100, 0, 60), noteOffEvent (700, 0, 60) }), 512);
    // This block starts at 512, so its first note belongs at 562, before the note-off already
    // stored at 700. Appending alone would break the order; the new event has to be placed by
    // position.
    recorder.addBlock (bufferOf ({ noteOnEvent (50, 0, 64), noteOnEvent (300, 0, 67) }), 512);

    const std::vector<MidiEvent> expected { noteOnEvent (100, 0, 60), noteOnEvent (562, 0, 64),
                                            noteOffEvent (700, 0, 60), noteOnEvent (812, 0, 67) };
    EXPECT_EQ (eventsOf (recorder.getRecorded()), expected);
}

TEST (MidiRecorder, stopRecordingClosesEachHeldNoteOnceAtTheTakesEndThenCallsBack)
{
    MidiRecorder recorder;
    CallbackLog log;
    log.attach (recorder);

    recorder.startRecording (120.0, 0.0, 44100.0);
    // Held notes are told apart by channel and pitch, and the number of strikes does not matter:
    // pitch 60 is struck twice but needs one closing note-off. Pitches 36 and 48 are released
    // within the block, so only 60 and 72 are left to close.
    recorder.addBlock (bufferOf ({ noteOnEvent (0, 0, 60),   // struck twice, never released
                                   noteOnEvent (10, 0, 60),
                                   noteOnEvent (20, 9, 36),   // released by a velocity-0 note-on
                                   noteOnEvent (30, 9, 36, 0),
                                   noteOnEvent (40, 2, 72),   // held on another channel
                                   noteOnEvent (50, 0, 48),
                                   noteOffEvent (60, 0, 48) }),
                       1000);

    // Removes the "state 1" from startRecording, so that only what stopRecording reports is
    // compared.
    log.calls.clear();
    recorder.stopRecording();

    EXPECT_EQ (recorder.getState(), RecordState::stopped);
    EXPECT_EQ (log.calls, (std::vector<juce::String> { "finished", "state 2" }));

    const auto take = eventsOf (recorder.getRecorded());
    // Seven events from the block plus two closing note-offs, both at the take's end, sample 1000.
    ASSERT_EQ (take.size(), 9u);
    EXPECT_EQ (take[7], noteOffEvent (1000, 0, 60));   // channel 1 before channel 3
    EXPECT_EQ (take[8], noteOffEvent (1000, 2, 72));
    // The closing note-offs were already in the take when the finished callback received it.
    EXPECT_EQ (log.finishedTake, take);
}

TEST (MidiRecorder, stopRecordingWithoutARecordingChangesNothing)
{
    MidiRecorder recorder;
    CallbackLog log;
    log.attach (recorder);

    recorder.stopRecording();
    EXPECT_EQ (recorder.getState(), RecordState::idle);

    recorder.setRecording (bufferOf ({ noteOnEvent (5, 0, 60) }));
    // The state is already stopped here, so this call must not close the held note at 5 or call
    // back.
    recorder.stopRecording();

    EXPECT_EQ (recorder.getState(), RecordState::stopped);
    EXPECT_TRUE (log.calls.empty());
    EXPECT_EQ (eventsOf (recorder.getRecorded()), std::vector<MidiEvent> { noteOnEvent (5, 0, 60) });
}

TEST (MidiRecorder, setRecordingTakesTheLargestPositionAsLengthWithoutCallbacks)
{
    struct Case
    {
        std::vector<MidiEvent> events;
        juce::int64 expectedLength;
    };

    // An empty take and one with only a negative position both have length 0. In the third case
    // the length is 44100, the largest position, although another event is listed after it.
    const Case cases[] = {
        { {}, 0 },
        { { noteOnEvent (-20, 0, 60) }, 0 },
        { { noteOnEvent (0, 0, 60), noteOffEvent (44100, 0, 60), noteOnEvent (300, 1, 40) }, 44100 },
    };

    for (const auto& c : cases)
    {
        MidiRecorder recorder;
        CallbackLog log;
        log.attach (recorder);
        // Leaves a recording running with one event and a length of 999, so that setRecording has
        // to replace the events and the length and end the recording, all without a callback.
        recorder.startRecording (120.0, 0.0, 44100.0);
        recorder.addBlock (bufferOf ({ noteOnEvent (0, 0, 1) }), 999);
        log.calls.clear();

        const auto midi = bufferOf (c.events);
        recorder.setRecording (midi);

        EXPECT_EQ (recorder.getState(), RecordState::stopped);
        EXPECT_EQ (recorder.getLengthSamples(), c.expectedLength);
        // The events are kept unchanged, including the one at -20, which addBlock would have
        // skipped.
        EXPECT_EQ (eventsOf (recorder.getRecorded()), eventsOf (midi));
        EXPECT_TRUE (log.calls.empty());
    }
}

TEST (MidiRecorder, addBlockDropsAndCountsWhatExceedsTheReserveAndStillClosesNotes)
{
    MidiRecorder recorder;
    recorder.startRecording (120.0, 0.0, 44100.0);

    // Well past the default reserve (the storage may round it up a little).
    const auto capacity = MidiRecorder::defaultReserveEvents;
    juce::MidiBuffer block;
    for (int i = 0; i < 64; ++i)
        block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), i);

    int blocks = 0;
    {
        // The counter's scope holds only the addBlock calls, so the block built above and the
        // checks below do not count.
        ScopedAllocationCounter counter;
        // Offers at least twice the reserve, which leaves a margin for storage that was rounded
        // up.
        while (blocks * 64 < capacity * 2)
        {
            recorder.addBlock (block, 64);
            ++blocks;
        }
        EXPECT_EQ (counter.getCount(), 0);
    }

    const auto kept = recorder.getRecorded().getNumEvents();
    EXPECT_GE (kept, capacity);
    // Each offered event is either kept or counted as dropped.
    EXPECT_EQ (kept + recorder.getNumDroppedEvents(), blocks * 64);
    EXPECT_GT (recorder.getNumDroppedEvents(), 0);
    // Time goes on when events are dropped; otherwise the closing note-off would land too early.
    EXPECT_EQ (recorder.getLengthSamples(), blocks * 64);

    recorder.stopRecording();
    const auto take = eventsOf (recorder.getRecorded());
    // The closing note-off still finds room in a full take, at the very end, so the note does not
    // hang.
    EXPECT_EQ (take.back(), noteOffEvent (blocks * 64, 0, 60));

    // A new recording starts with an empty take and a drop count of zero.
    recorder.startRecording (120.0, 0.0, 44100.0);
    EXPECT_EQ (recorder.getNumDroppedEvents(), 0);
    EXPECT_EQ (recorder.getRecorded().getNumEvents(), 0);
}

TEST (MidiRecorder, recordingAllocatesNothingWithinTheReserveEvenAfterSetRecording)
{
    MidiRecorder recorder;
    recorder.reserve (100000);

    // A take loaded from a file must not take the reserve away from the next recording.
    recorder.setRecording (bufferOf ({ noteOnEvent (0, 0, 60), noteOffEvent (10, 0, 60) }));

    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 3);
    block.addEvent (juce::MidiMessage::controllerEvent (1, 1, 20), 100);
    block.addEvent (juce::MidiMessage::noteOff (1, 64), 400);

    recorder.startRecording (120.0, 0.0, 44100.0);   // warm-up: the log queue's first use
    recorder.stopRecording();

    ScopedAllocationCounter counter;
    recorder.startRecording (120.0, 0.0, 44100.0);
    for (int i = 0; i < 30000; ++i)
        recorder.addBlock (block, 512);
    recorder.addBlock (bufferOf ({}), 512);
    recorder.stopRecording();

    EXPECT_EQ (counter.getCount(), 0);
    EXPECT_EQ (recorder.getNumDroppedEvents(), 0);
    // 30000 blocks of three events stay below the reserve of 100000. Each block releases its own
    // note, so stopRecording has nothing to add.
    EXPECT_EQ (recorder.getRecorded().getNumEvents(), 90000);
}

TEST (MidiRecorder, takeSurvivesReadingsFromAnotherThreadWhileRecording)
{
    MidiRecorder recorder;
    // Room for all 40000 events, so that none is dropped and the ratio checked below holds.
    recorder.reserve (50000);
    recorder.startRecording (120.0, 0.0, 44100.0);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::MidiBuffer block;
        block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
        block.addEvent (juce::MidiMessage::noteOff (1, 60), 100);
        for (int i = 0; i < 20000; ++i)
            recorder.addBlock (block, 128);
        done = true;
    });

    int copies = 0;
    // The second condition ensures at least one copy even if the audio thread finishes before the
    // loop begins.
    while (! done.load() || copies == 0)
    {
        juce::MidiBuffer copy;
        juce::int64 length = 0;
        // Events and length must come from the same moment. Each block adds two events and 128
        // samples, so a copy of length 384 must hold 384 / 128 * 2 = 6 events.
        recorder.copyRecording (copy, length);

        // Whatever moment the copy catches, events and length belong together.
        EXPECT_EQ ((juce::int64) copy.getNumEvents(), length / 128 * 2);
        ++copies;
    }

    audio.join();
    EXPECT_EQ (recorder.getRecorded().getNumEvents(), 40000);
}

TEST (MidiRecorder, aTakeInWhichNoNoteArrivedLeavesTheTakeBeforeIt)
{
    MidiRecorder recorder;

    // The first take ever has nothing before it: an empty take is what there is.
    recorder.startRecording (120.0, 0.0, 44100.0);
    recorder.addBlock (bufferOf ({}), 512);
    recorder.stopRecording();
    EXPECT_TRUE (recorder.lastTakeHadNoNotes());
    EXPECT_EQ (recorder.getState(), RecordState::stopped);
    EXPECT_EQ (recorder.getRecorded().getNumEvents(), 0);

    // Tempo, start and rate differ from those of the later takes, so the checks can tell whose
    // format was kept.
    recorder.startRecording (90.0, 4.0, 48000.0);
    recorder.addBlock (bufferOf ({ noteOnEvent (10, 0, 60), noteOffEvent (400, 0, 60) }), 512);
    recorder.stopRecording();
    EXPECT_FALSE (recorder.lastTakeHadNoNotes());
    const auto input = eventsOf (recorder.getRecorded());

    // Controllers and a velocity-0 note-on are no notes; a start over keeps the take before too.
    const auto noNotes = bufferOf ({ { 5, { 0xb0, 64, 127 } }, noteOnEvent (20, 0, 62, 0), { 30, { 0xb0, 64, 0 } } });
    // The second pass also relies on the first having left the earlier take in place.
    for (const bool startOver : { false, true })
    {
        SCOPED_TRACE (startOver ? "started over" : "one take");
        recorder.startRecording (140.0, 32.0, 44100.0);
        if (startOver)
        {
            recorder.addBlock (noNotes, 512);
            // Starting again without a stop discards the running take, but must not discard the
            // finished one before it.
            recorder.startRecording (141.0, 36.0, 44100.0);
        }
        // These blocks add up to 51200 samples, so a length of 512 afterwards can only be that of
        // the earlier take.
        for (int i = 0; i < 100; ++i)
            recorder.addBlock (noNotes, 512);
        recorder.stopRecording();

        EXPECT_TRUE (recorder.lastTakeHadNoNotes());
        EXPECT_EQ (recorder.getState(), RecordState::stopped);
        EXPECT_EQ (eventsOf (recorder.getRecorded()), input);
        EXPECT_EQ (recorder.getLengthSamples(), 512);
        EXPECT_DOUBLE_EQ (recorder.getTempo(), 90.0);
        EXPECT_DOUBLE_EQ (recorder.getStartPPQ(), 4.0);
        EXPECT_DOUBLE_EQ (recorder.getSampleRate(), 48000.0);
    }

    // A take with a note replaces it, as always.
    recorder.startRecording (140.0, 32.0, 44100.0);
    recorder.addBlock (noNotes, 512);
    recorder.addBlock (bufferOf ({ noteOnEvent (100, 0, 67) }), 512);
    recorder.stopRecording();
    EXPECT_FALSE (recorder.lastTakeHadNoNotes());
    // What arrived before the first note is kept too: three events from noNotes, then the note at
    // 512 + 100 = 612 and its note-off at 1024.
    EXPECT_EQ (eventsOf (recorder.getRecorded()).size(), 5u) << "three controller events, the note and its closing note-off";
    EXPECT_EQ (recorder.getLengthSamples(), 1024);
    EXPECT_DOUBLE_EQ (recorder.getTempo(), 140.0);
}
