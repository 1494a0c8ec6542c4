/*
 * Drives a MelvantaAudioProcessor block by block through a simulated host and checks what comes
 * out: MIDI events at exact sample positions, engine state, recorded takes, log lines and what
 * receivers read from the shared registry. Each test builds its own processor and host, writes the
 * transport fields in host.head, runs a block and then looks at the result. Arming, starting and
 * panicking happen between blocks and show their effect in the blocks that follow, so the number
 * and order of run calls is part of what is tested. A started generation sounds one block after
 * the block that starts it, while input playback, previews and parallel streams can sound in the
 * first block. The last but one test gives up this lockstep and runs the blocks on a second
 * thread.
 */
#include "generator/MelvantaAudioProcessor.h"
#include "registry/SharedRegistry.h"
#include "tests/generator/MessageLoop.h"
#include "tests/generator/SimulatedHost.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/SettingsFixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
    class GeneratorPlaybackTest : public SettingsFixture
    {
    protected:
        // The config is written between the base set-up and start(), so the DEBUG level is already
        // in place when start() runs. Several tests look for log lines and depend on this order.
        void SetUp() override
        {
            SettingsFixture::SetUp();
            writeConfig (R"({"logging": {"level": "DEBUG"}})");
            start();
        }

        // Lines logged from the audio thread are held back until flushed, so the flush must come
        // before the read. Tests that check lines logged by a direct call, such as the LiveMode
        // ones, use readLog() alone.
        juce::String flushedLog (MelvantaAudioProcessor& p)
        {
            p.flushAudioThreadLog();
            return readLog();
        }

        // A negative pitch counts note-ons of every pitch. A note-on with velocity 0 is not
        // counted, because JUCE's isNoteOn() treats it as a note-off by default.
        static int countNoteOns (const juce::MidiBuffer& midi, int pitch = -1)
        {
            int n = 0;
            for (const auto e : midi)
            {
                const auto m = e.getMessage();
                if (m.isNoteOn() && (pitch < 0 || m.getNoteNumber() == pitch))
                    ++n;
            }
            return n;
        }
    };

    // The sample counts below follow from this: at 120 BPM a beat is 22050 samples and a four-beat
    // bar, or a 2 s loop, is 88200.
    constexpr double rate = 44100.0;
}

TEST_F (GeneratorPlaybackTest, armedGenerationStartsInsideTheBarWindowOnly)
{
    struct Case
    {
        bool playing;
        double ppq;
        bool startsAtOnce;
    };
    // The bar starts at ppq 8. A position 0.1 quarters past it still counts as the bar line and
    // 0.2 does not, so the window's edge lies between the two. The third case reuses 8.2 with the
    // host stopped, where the position must not hold the start back.
    const Case cases[] = { { true, 8.1, true }, { true, 8.2, false }, { false, 8.2, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ppq);
        MelvantaAudioProcessor p (PluginVariant::effect);
        // Automatic recording is on unless switched off, and a playing host would then begin a
        // take. Tests about playback alone turn it off.
        p.setAutoRecordOnPlay (false);
        SimulatedHost host (p, rate, 512);
        host.head.playing = c.playing;
        host.head.ppq = c.ppq;
        host.run (512);   // the first block's start edge passes

        p.armGenerationForSlot (oneNoteClip (64, 0, 1000), 120.0, 2.0, -1, "0123456789abcdef");
        // The position is set again because the block under test has to begin exactly at the
        // case's ppq, whatever the first block did to the playhead.
        host.head.ppq = c.ppq;
        host.run (64);
        EXPECT_EQ (p.getGenEngine().playing.load(), c.startsAtOnce);
        // A start that misses the window must stay queued rather than be dropped, so exactly one
        // of playing and pending is true in each case.
        EXPECT_EQ (p.isGenStartPending(), ! c.startsAtOnce);
        if (c.startsAtOnce)
        {
            EXPECT_EQ (p.copyPlayingGenerationId(), "0123456789abcdef");
        }
    }
}

TEST_F (GeneratorPlaybackTest, aStartWhileTheHostPlaysJoinsTheLoopWhereTheBarsPutIt)
{
    // A 2 s loop at 120 BPM is one bar: ppq 5.0 lies 0.5 s into it, with or without a host loop
    // from 4 to 12 (1.0 quarter into the host loop).
    struct Case
    {
        bool hostLoop;
    };
    for (const auto c : { Case { false }, Case { true } })
    {
        MelvantaAudioProcessor p (PluginVariant::effect);
        p.setAutoRecordOnPlay (false);
        SimulatedHost host (p, rate, 512);
        host.head.playing = true;
        host.head.looping = c.hostLoop;
        host.head.loopStartPpq = 4.0;
        host.head.loopEndPpq = 12.0;
        host.run (512);

        p.armGeneration (oneNoteClip (64, 0, 1000), 120.0, 2.0, "abc", -1);
        // armGeneration() only stages the clip, so the start has to be requested separately.
        // armGenerationForSlot() needs no such second call.
        p.setPendingGenStart (true, true);
        host.head.ppq = 5.0;
        host.run (256);

        ASSERT_TRUE (p.getGenEngine().playing.load());
        // Ppq 5.0 is 2.5 s at 120 BPM, and 2.5 s modulo the 2 s loop leaves 0.5 s, or 22050
        // samples. With the host loop, 5.0 - 4.0 = 1 quarter gives the same 0.5 s. The block's 256
        // samples are not added, because the start is taken after the block has rendered.
        EXPECT_EQ (p.getGenEngine().positionSamples.load(), 22050);
        EXPECT_TRUE (flushedLog (p).contains ("GEN SYNC: start at 0.50s (DAW ppq=5.0)"));
    }
}

TEST_F (GeneratorPlaybackTest, panicFlushesEveryChannelOnceInTheNextBlock)
{
    MelvantaAudioProcessor p (PluginVariant::instrument);
    SimulatedHost host (p, rate, 512);
    host.run (512);

    // The note lasts 40000 samples, so it is still due to sound when the panic comes a block
    // later.
    p.armGenerationForSlot (oneNoteClip (60, 0, 40000), 120.0, 2.0, -1, "g1");
    host.run (512);
    ASSERT_TRUE (p.getGenEngine().playing.load());

    p.panic();
    const auto events = eventsOf (host.run (512));

    // The engines' own stops send CC123 around it; the flush is the run that starts with CC120.
    const auto first = std::find_if (events.begin(), events.end(), [] (const EventRecord& e) { return e.bytes.size() == 3 && e.bytes[0] == 0xb0 && e.bytes[1] == 120; });
    // The flush is 16 channels times 3 controllers, 48 events. If no CC120 was found the distance
    // is 0, so this assertion also protects the copy on the next line from reading past the end.
    ASSERT_GE (std::distance (first, events.end()), 48);
    const std::vector<EventRecord> tail (first, first + 48);
    const int controllers[] = { 120, 123, 64 };
    for (int ch = 0; ch < 16; ++ch)
        for (int k = 0; k < 3; ++k)
        {
            // The flush goes channel by channel with three events each: channel index 2 with CC64
            // is event 2 * 3 + 2 = 8. A flush ordered by controller instead would fail here.
            const auto& e = tail[(size_t) (ch * 3 + k)];
            EXPECT_EQ (e.position, 0);
            EXPECT_EQ (e.bytes[0], 0xb0 + ch);
            EXPECT_EQ (e.bytes[1], controllers[k]);
            EXPECT_EQ (e.bytes[2], 0);
        }

    EXPECT_FALSE (p.getGenEngine().playing.load());
    EXPECT_EQ (p.getTargetSlot(), -1);
    const auto next = eventsOf (host.run (512));
    // The status range is tested first so that only control changes have their second byte
    // compared with 120; a note of pitch 120 would not count.
    for (const auto& e : next)
        EXPECT_FALSE (e.bytes[0] >= 0xb0 && e.bytes[0] <= 0xbf && e.bytes[1] == 120) << "flush sent twice";
}

TEST_F (GeneratorPlaybackTest, tempoChangesAboveHalfABeatPerMinuteResyncInputPlayback)
{
    struct Case
    {
        double newTempo;
        bool resyncs;
    };
    // The limit is exclusive: a change of exactly 0.5 BPM is ignored, and 0.51 BPM triggers the
    // re-sync.
    for (const auto c : { Case { 120.5, false }, Case { 120.51, true } })
    {
        SCOPED_TRACE (c.newTempo);
        // Both cases search the log for the same text, so lines left by an earlier case would
        // satisfy the search in a later one.
        logFile().deleteFile();
        MelvantaAudioProcessor p (PluginVariant::effect);
        p.setAutoRecordOnPlay (false);
        SimulatedHost host (p, rate, 512);
        host.head.playing = true;
        host.run (512);

        p.setRecMidiSource (oneNoteClip (60, 0, 20000), 0.0, 2.0);
        host.head.ppq = 4.0;
        host.run (512);
        ASSERT_TRUE (p.getRecMidiEngine().playing.load());

        // The tempo changes at ppq 5.0, in the middle of the bar from 4 to 8. Detection and the
        // rewind therefore fall into different blocks and can be checked one after the other.
        host.head.ppq = 5.0;
        host.head.bpm = c.newTempo;
        host.run (512);
        EXPECT_EQ (flushedLog (p).contains ("TEMPO CHANGE DETECTED: 120.0 -> "), c.resyncs);

        // A re-sync rewinds input playback at the next bar window.
        host.head.ppq = 8.0;
        host.run (512);
        EXPECT_EQ (flushedLog (p).contains ("RE-SYNC COMPLETE: reset to bar boundary"), c.resyncs);
    }
}

TEST_F (GeneratorPlaybackTest, previewsSoundOnTheOwnOutputForTheirLength)
{
    MelvantaAudioProcessor p (PluginVariant::instrument);
    SimulatedHost host (p, 48000.0, 512);
    host.run (512);

    // All three arguments are out of range on purpose. Pitch 200 is limited to 127, velocity 0 is
    // raised to 1, since a note-on with velocity 0 would mean note-off, and slot 7 falls back to
    // the processor's own output.
    p.previewNote (200, 0, 7);
    const auto first = eventsOf (host.run (512));
    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (first[0].position, 0);
    EXPECT_EQ (first[0].bytes, (std::vector<juce::uint8> { 0x90, 127, 1 }));

    // 0.2 s at 48 kHz is 9600 samples: the note-off comes in block 19 at 9600 - 18 * 512 = 384.
    for (int block = 2; block <= 19; ++block)
    {
        const auto events = eventsOf (host.run (512));
        // Blocks 2 to 18 must be silent, so neither an early note-off nor a second note-on gets
        // through.
        if (block < 19)
        {
            EXPECT_TRUE (events.empty()) << block;
            continue;
        }
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].position, 384);
        EXPECT_EQ (events[0].bytes, (std::vector<juce::uint8> { 0x80, 127, 0 }));
    }
}

TEST_F (GeneratorPlaybackTest, aRepeatedPreviewEndsTheSoundingOneFirst)
{
    MelvantaAudioProcessor p (PluginVariant::instrument);
    SimulatedHost host (p, rate, 512);
    host.run (512);

    p.previewNote (60, 90, -1);
    p.previewNote (60, 100, -1);   // replaces the queued one
    EXPECT_EQ (countNoteOns (host.run (512)), 1);

    // The first preview is now one block old and far from its 0.2 s end. Its note-off must precede
    // the new note-on in the same block; the other way round, the note-off would silence the new
    // note.
    p.previewNote (60, 100, -1);
    const auto events = eventsOf (host.run (512));
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].bytes[0], 0x80);
    EXPECT_EQ (events[1].bytes[0], 0x90);
}

TEST_F (GeneratorPlaybackTest, theHostsStartRecordsAndItsStopKeepsTheTake)
{
    MelvantaAudioProcessor p (PluginVariant::effect);
    std::vector<RecordState> states;
    p.setOnAutoRecordStateChanged ([&] (RecordState s) { states.push_back (s); });
    SimulatedHost host (p, rate, 512);
    host.run (512);

    host.head.playing = true;
    // The position at the moment the host starts becomes the take's start ppq, checked further
    // down.
    host.head.ppq = 16.0;
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    host.run (512, in);
    EXPECT_EQ (p.getRecorder().getState(), RecordState::recording);

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 20);
    off.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 30);   // still held at the stop
    host.run (512, off);

    // The stop ends the take before the stopping block is appended: it is two blocks long.
    host.head.playing = false;
    host.run (512);
    EXPECT_EQ (p.getRecorder().getState(), RecordState::stopped);
    EXPECT_EQ (p.getRecorder().getLengthSamples(), 1024);

    const auto take = eventsOf (p.getRecorder().getRecorded());
    // Positions count from the start of the take, so the second block's events move by 512: 20
    // becomes 532 and 30 becomes 542. The last note-off was never played; stopping adds it for the
    // held note 67 at the take's length, 1024.
    const std::vector<EventRecord> expected {
        { 10, { 0x90, 60, 100 } }, { 532, { 0x80, 60, 0 } }, { 542, { 0x90, 67, 90 } }, { 1024, { 0x80, 67, 0 } }
    };
    EXPECT_EQ (take, expected);
    EXPECT_DOUBLE_EQ (p.getRecorder().getStartPPQ(), 16.0);

    // The panel hears of the change on the message thread (changes in quick succession merge).
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! states.empty() && states.back() == RecordState::stopped; }, 2000));
    EXPECT_TRUE (flushedLog (p).contains ("Auto-record triggered: DAW started playing (tempo=120.0 BPM, PPQ=16.00)"));
}

TEST_F (GeneratorPlaybackTest, aLoopPlayedForAHundredPassesStaysOnTheHostsBars)
{
    MelvantaAudioProcessor p (PluginVariant::instrument);
    p.setAutoRecordOnPlay (false);
    SimulatedHost host (p, rate, 1024);
    host.head.playing = true;
    host.run (512);

    // The start is taken in the block at the bar line and sounds from the next block on.
    p.armGenerationForSlot (oneNoteClip (60, 0, 1000), 120.0, 2.0, -1, "loop");
    host.head.ppq = 0.0;
    host.run (333);
    ASSERT_TRUE (p.getGenEngine().playing.load());
    // Positions are measured from the end of the starting block, because the loop's first sample
    // is rendered in the block after it.
    const auto origin = host.elapsedSamples;

    // Blocks of varying size, as some hosts send them.
    const int sizes[] = { 512, 37, 1024, 480, 256, 999 };
    std::vector<juce::int64> starts;
    size_t i = 0;
    while (starts.size() < 100)
    {
        // Read before the run, so that adding an event's offset inside the block gives its
        // absolute position.
        const auto at = host.elapsedSamples;
        const auto& out = host.run (sizes[i++ % std::size (sizes)]);
        for (const auto e : out)
            if (e.getMessage().isNoteOn())
                starts.push_back (at + e.samplePosition - origin);
    }

    for (size_t pass = 0; pass < starts.size(); ++pass)
        EXPECT_NEAR ((double) starts[pass], (double) pass * 88200.0, 1.0) << "pass " << pass;
}

TEST_F (GeneratorPlaybackTest, dawSyncStopEndsEveryStreamAndRestartsTheArmedGenerationAtTheNextBar)
{
    MelvantaAudioProcessor p (PluginVariant::instrument);
    p.setAutoRecordOnPlay (false);
    p.setSyncToDAWEnabled (true);
    SimulatedHost host (p, rate, 512);
    host.head.playing = true;
    host.run (512);

    p.armGeneration (oneNoteClip (60, 0, 1000), 120.0, 2.0, "sync", -1);
    p.startParallelPlayback ({ ParallelStream { oneNoteClip (62, 0, 500), -1 } }, 120.0, 2.0);
    // The generation and the parallel stream are both active from here on, so the host's stop
    // below has to end both kinds of playback.
    p.setPendingGenStart (true, true);
    host.run (512);
    ASSERT_TRUE (p.getGenEngine().playing.load());

    host.head.playing = false;
    host.run (512);
    EXPECT_FALSE (p.getGenEngine().playing.load());
    // The generation engine stays in existence and merely stops, while the parallel stream's slot
    // engine must no longer be found.
    EXPECT_EQ (p.findSlotEngine (-1), nullptr);
    EXPECT_TRUE (flushedLog (p).contains ("GEN STOPPED (DAW stopped)"));

    runMessageLoopFor (50);   // the armed clip is staged again for the next start
    host.head.playing = true;
    // Ppq 1.0 is inside a bar, so the restart has to wait although the host is playing. Ppq 4.05
    // is within the window after the bar line at 4 and lets it go.
    host.head.ppq = 1.0;
    host.run (512);
    EXPECT_TRUE (p.isGenStartPending());
    EXPECT_FALSE (p.getGenEngine().playing.load());
    host.head.ppq = 4.05;
    host.run (512);
    EXPECT_TRUE (p.getGenEngine().playing.load());
}

TEST_F (GeneratorPlaybackTest, liveClipsShareTheirSlotsLoop)
{
    MelvantaAudioProcessor p (PluginVariant::instrument);
    p.setAutoRecordOnPlay (false);
    SimulatedHost host (p, rate, 512);
    p.setLiveModeEnabled (true);

    // The id decides the direction of the toggle: an unknown id is added and returns true, a known
    // one is removed and returns false. That is why the removals below can pass an empty clip.
    EXPECT_TRUE (p.toggleLiveClip ({ "a", oneNoteClip (60, 0, 100), 120.0, 2.0, -1 }));
    EXPECT_TRUE (p.toggleLiveClip ({ "b", oneNoteClip (64, 10, 100), 120.0, 4.0, -1 }));
    EXPECT_EQ (p.getLiveClipCount(), 2);
    EXPECT_TRUE (readLog().contains ("LiveMode: slot -1 rebuilt with 2 clips, window=4.00s tempo=120.0"));

    // In the 4 s window the 2 s clip plays twice, the 4 s clip once.
    int a = 0, b = 0;
    // One sample short of the 176400-sample window, so that the next pass's first notes stay out
    // of the counts. Clip a is due at 0 and again at 88200, clip b once at 10.
    host.runFor ((juce::int64) (rate * 4.0) - 1, 512, [&] (const juce::MidiBuffer& out, juce::int64) {
        a += countNoteOns (out, 60);
        b += countNoteOns (out, 64);
    });
    EXPECT_EQ (a, 2);
    EXPECT_EQ (b, 1);

    EXPECT_FALSE (p.toggleLiveClip ({ "a", {}, 120.0, 2.0, -1 }));
    EXPECT_FALSE (p.toggleLiveClip ({ "b", {}, 120.0, 4.0, -1 }));
    // Removing the last clip takes the slot's engine away at once, without another block being
    // run.
    EXPECT_EQ (p.findSlotEngine (-1), nullptr);
    EXPECT_TRUE (readLog().contains ("LiveMode: slot -1 emptied, engine stopped"));
}

TEST_F (GeneratorPlaybackTest, aLiveSlotJoiningAPlayingOneWaitsForItsBar)
{
    MelvantaAudioProcessor p (PluginVariant::instrument);
    p.setAutoRecordOnPlay (false);
    SimulatedHost host (p, 48000.0, 500);
    p.setLiveModeEnabled (true);
    p.toggleLiveClip ({ "a", oneNoteClip (60, 0, 100), 120.0, 2.0, -1 });
    host.runFor (30000, 500);

    // 120 BPM at 48 kHz: a bar is 96000 samples; 30000 in, the new slot waits 66000 (1.375 s).
    p.toggleLiveClip ({ "b", oneNoteClip (64, 0, 100), 120.0, 2.0, 0 });
    EXPECT_TRUE (readLog().contains ("LiveMode: slot 0 phase-align queued, defer 1.375s"));
    EXPECT_EQ (p.findSlotEngine (0), nullptr);
    EXPECT_EQ (p.getGenerationPlayheadSeconds ("b"), 0.0);

    // 30000 + 65500 = 95500 samples is one 500-sample block short of the bar line at 96000, so the
    // slot must not exist yet. The single block that follows completes the wait.
    host.runFor (65500, 500);
    EXPECT_EQ (p.findSlotEngine (0), nullptr);
    host.runFor (500, 500);
    ASSERT_NE (p.findSlotEngine (0), nullptr);
    EXPECT_TRUE (p.findSlotEngine (0)->playing.load());
}

TEST_F (GeneratorPlaybackTest, steadyStateBlocksAllocateNothing)
{
    MelvantaAudioProcessor p (PluginVariant::effect);

    // Five receivers hold the slots, so every write really lands in a ring.
    SharedRegistry receivers;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ (receivers.registerSlot ("R" + juce::String (i), "uuid-" + juce::String (i), true), i);

    SimulatedHost host (p, rate, 512);
    host.head.playing = true;
    host.run (512);   // recording starts with the host
    std::vector<ParallelStream> streams;
    // The streams take slots -1 to 3, with pitches 59 to 63, and the generation below takes slot
    // 4. Together they cover the processor's own output and all five receivers.
    for (int slot = -1; slot <= 3; ++slot)
        streams.push_back ({ oneNoteClip (60 + slot, 100, 3000), slot });
    p.startParallelPlayback (streams, 120.0, 0.5);
    p.armGenerationForSlot (oneNoteClip (72, 0, 2000), 120.0, 1.0, 4, "gen");
    p.previewNote (70, 100, -1);

    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 80), 5);
    in.addEvent (juce::MidiMessage::noteOff (1, 50), 300);

    // 200 blocks are 102400 samples. That is longer than the streams' 22050-sample window and
    // longer than an 88200-sample bar, so a bar line for the armed generation comes by as well.
    // Allocations made on first use must happen here, before counting begins.
    for (int i = 0; i < 200; ++i)
        host.run (512, in);   // warm-up: every path has run, loops have wrapped

    // The input carries audio, so the take captures it block by block.
    const auto capturedBefore = p.getNumCapturedSamples();
    long allocations = 0;
    for (int i = 0; i < 400; ++i)
    {
        host.midi.clear();
        host.midi.addEvents (in, 0, -1, 0);
        // The sine's phase runs on from block to block through i * 512 + s, and its level of 0.3
        // is what the audio detection checked below has to notice.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 512; ++s)
                host.audio.setSample (c, s, 0.3f * (float) std::sin (0.01 * (i * 512 + s)));
        // processBlock() is called directly, and the counter starts after the buffers are filled
        // and is read before the host advances. Only the processor's own work can then add to the
        // count.
        ScopedAllocationCounter counter;
        p.processBlock (host.audio, host.midi);
        allocations += counter.getCount();
        host.advance (512);
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (p.getRecorder().getState(), RecordState::recording);
    // Every counted block must be captured in full, 400 * 512 = 204800 samples, which shows that
    // the zero above was not reached by skipping the recording.
    EXPECT_EQ (p.getNumCapturedSamples(), capturedBefore + 400 * 512);
    EXPECT_TRUE (p.isAudioDetected());
    EXPECT_NE (p.findSlotEngine (3), nullptr);
    EXPECT_TRUE (p.getGenEngine().playing.load());
    EXPECT_GT (receivers.getWriteStamp (4), 0);
    EXPECT_GT (receivers.getWriteStamp (0), 0);
}

TEST_F (GeneratorPlaybackTest, aParallelStreamLoopsOnItsWholeWindowAtEveryHostRate)
{
    // A 1 s window with a note near its end: each pass starts one window after the last.
    for (const auto hostRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (hostRate);
        MelvantaAudioProcessor p (PluginVariant::instrument);
        p.setAutoRecordOnPlay (false);
        p.setSyncToDAWEnabled (false);
        SimulatedHost host (p, hostRate, 512);
        host.run (512);

        const auto window = (juce::int64) hostRate;
        juce::MidiBuffer clip = oneNoteClip (60, 0, 100);
        // The second note lies at 95 % of the window, sample 41895 of 44100 at the lowest rate. A
        // loop cut short at the clip's last event or at a block edge would shift the passes that
        // follow.
        clip.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), (int) (0.95 * hostRate));
        clip.addEvent (juce::MidiMessage::noteOff (1, 72), (int) (0.95 * hostRate) + 100);
        p.startParallelPlayback ({ ParallelStream { clip, -1 } }, 120.0, 1.0);

        std::vector<std::pair<juce::int64, int>> ons;
        host.runFor (3 * window, 512, [&] (const juce::MidiBuffer& out, juce::int64 at) {
            for (const auto e : out)
                if (e.getMessage().isNoteOn())
                    ons.emplace_back (at + e.samplePosition, e.getMessage().getNoteNumber());
        });

        // Three windows hold up to six note-ons. Five are required, which leaves room for a start
        // that comes slightly late.
        ASSERT_GE (ons.size(), 5u);
        const auto origin = ons[0].first;
        for (size_t i = 0; i < 5; ++i)
        {
            // Two notes belong to each pass, so i / 2 is the pass and an odd i is the late note.
            // At 44.1 kHz, i = 3 is expected at 44100 + 41895 = 85995 samples after the first
            // note.
            const auto pass = (juce::int64) (i / 2);
            const auto expected = origin + pass * window + (i % 2 == 1 ? (juce::int64) (0.95 * hostRate) : 0);
            EXPECT_EQ (ons[i].second, i % 2 == 0 ? 60 : 72) << i;
            EXPECT_NEAR ((double) ons[i].first, (double) expected, 1.0) << i;
        }
    }
}

TEST_F (GeneratorPlaybackTest, aBlocksEventsForAReceiverArriveAsOneRunInTimeOrder)
{
    // The receiver keeps the order of what it reads, so what one block sends a slot, from a
    // clip and from a preview, must be written as one run by position.
    MelvantaAudioProcessor p (PluginVariant::instrument);
    p.setAutoRecordOnPlay (false);
    p.setSyncToDAWEnabled (false);

    SharedRegistry receiver;
    const auto slot = receiver.registerSlot ("R", "uuid-run", true);
    ASSERT_GE (slot, 0);
    juce::MidiBuffer read;
    read.ensureSize (8192);
    receiver.ReadMidi (slot, read);   // the fresh claim's resync

    SimulatedHost host (p, 48000.0, 512);
    host.run (512);

    juce::MidiBuffer clip;
    clip.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90), 100);
    clip.addEvent (juce::MidiMessage::controllerEvent (2, 1, 64), 300);
    clip.addEvent (juce::MidiMessage::noteOff (2, 60), 40000);
    p.startParallelPlayback ({ ParallelStream { clip, slot } }, 120.0, 1.0);
    p.previewNote (72, 100, slot);
    host.run (512);

    read.clear();
    ASSERT_TRUE (receiver.ReadMidi (slot, read));
    std::vector<std::pair<int, juce::String>> events;
    for (const auto e : read)
        events.emplace_back (e.samplePosition, juce::String::toHexString (e.data, e.numBytes, 0).toUpperCase());
    // The preview was queued after the clip but sounds at position 0, so it must come first. The
    // bytes are note 72 at velocity 100 on channel 1, then note 60 at 90 and controller 1 at 64 on
    // channel 2. The clip's note-off at 40000 is far beyond this block.
    EXPECT_EQ (events, (std::vector<std::pair<int, juce::String>> { { 0, "904864" }, { 100, "913C5A" }, { 300, "B10140" } }));
}

TEST_F (GeneratorPlaybackTest, armingForASlotNoReceiverCanHavePlaysOnTheOwnOutput)
{
    // Receivers hold slots 0 to 4 and -1 stands for the own output. The values lie just above the
    // range, far above it and below -1, and both ways of arming must turn them into -1.
    for (const int slot : { 5, 99, -7 })
    {
        for (const bool forSlot : { true, false })
        {
            SCOPED_TRACE (juce::String (slot) + (forSlot ? " armGenerationForSlot" : " armGeneration"));
            MelvantaAudioProcessor p (PluginVariant::instrument);
            SimulatedHost host (p, rate, 512);
            host.run (512);

            if (forSlot)
            {
                p.armGenerationForSlot (oneNoteClip (64, 0, 1000), 120.0, 2.0, slot, "g1");
            }
            else
            {
                p.armGeneration (oneNoteClip (64, 0, 1000), 120.0, 2.0, "g1", slot);
                p.setPendingGenStart (true, true);
            }

            // The start comes after the block's render; the note sounds in the next one.
            host.run (512);
            EXPECT_EQ (p.getTargetSlot(), -1);
            EXPECT_EQ (countNoteOns (host.run (512), 64), 1);
        }
    }
}

TEST_F (GeneratorPlaybackTest, inputPlaybackEndsItsHeldNoteBeforeItsLoopStartsAgain)
{
    // The input's note sounds for most of its one-bar loop; each re-sync rewinds it while it sounds.
    struct Case
    {
        const char* name;
        bool hostPlaysFirst;
    };
    for (const auto c : { Case { "tempo change", true }, Case { "host start after an immediate start", false } })
    {
        SCOPED_TRACE (c.name);
        MelvantaAudioProcessor p (PluginVariant::instrument);
        p.setAutoRecordOnPlay (false);
        SimulatedHost host (p, rate, 512);
        host.head.playing = c.hostPlaysFirst;
        host.run (512);

        // The note is held for 80000 of the loop's 88200 samples, so it is still sounding at each
        // rewind below.
        p.setRecMidiSource (oneNoteClip (60, 0, 80000), 0.0, 2.0);
        host.head.ppq = 4.0;
        ASSERT_EQ (countNoteOns (host.run (512), 60), 1);

        if (c.hostPlaysFirst)
        {
            host.head.ppq = 5.0;
            // A change of 1 BPM is above the half-beat limit, so it requests a re-sync, which the
            // block at ppq 8.0 then carries out.
            host.head.bpm = 121.0;
            host.run (512);
            host.head.ppq = 8.0;
        }
        else
        {
            // With the host stopped, playback has begun at once and runs freely for another block.
            // The host's start at ppq 0.0 then has to pull it back to the loop's beginning.
            host.run (512);
            host.head.playing = true;
            host.head.ppq = 0.0;
        }

        const auto events = eventsOf (host.run (512));
        // The status is masked so that the channel doesn't matter. The search for the note-on also
        // requires a velocity above 0, because velocity 0 means note-off.
        const auto isNote = [] (const EventRecord& e, int status) { return e.bytes.size() == 3 && (e.bytes[0] & 0xf0) == status && e.bytes[1] == 60; };
        const auto off = std::find_if (events.begin(), events.end(), [&] (const EventRecord& e) { return isNote (e, 0x80); });
        const auto on = std::find_if (events.begin(), events.end(), [&] (const EventRecord& e) { return isNote (e, 0x90) && e.bytes[2] > 0; });
        ASSERT_NE (on, events.end()) << "the loop starts again";
        // If there is no note-off at all, the search returns the end, whose distance is larger
        // than the note-on's, so that case fails too.
        EXPECT_LT (std::distance (events.begin(), off), std::distance (events.begin(), on)) << "the held note ends first";
    }
}

TEST_F (GeneratorPlaybackTest, noNoteOnFollowsAPanicsFlushWhileTheAudioThreadRuns)
{
    // The audio thread runs blocks back to back while this (message) thread starts streams and
    // panics; a panic landing in the middle of a block must not put its flush before any note-on
    // of that block or of a later one. Five receivers make every block write their slots.
    MelvantaAudioProcessor p (PluginVariant::instrument);
    p.setAutoRecordOnPlay (false);
    SharedRegistry receivers;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ (receivers.registerSlot ("R" + juce::String (i), "uuid-" + juce::String (i), true), i);
    SimulatedHost host (p, rate, 512);
    host.run (512);

    std::vector<ParallelStream> streams;
    for (int slot = -1; slot <= 4; ++slot)
    {
        juce::MidiBuffer clip;
        // A note starts every 32 samples, which puts 16 note-ons into each 512-sample block of a
        // stream. The last one begins at 2699 * 32 = 86368, inside the 88200-sample window, so a
        // panic finds notes wherever it lands.
        for (int i = 0; i < 2700; ++i)
        {
            clip.addEvent (juce::MidiMessage::noteOn (1, 40 + (i + slot) % 40, (juce::uint8) 100), i * 32);
            clip.addEvent (juce::MidiMessage::noteOff (1, 40 + (i + slot) % 40), i * 32 + 16);
        }
        streams.push_back ({ clip, slot });
    }

    std::atomic<bool> done { false };
    std::atomic<int> startEpoch { 0 }, flushes { 0 }, violations { 0 };
    std::atomic<juce::int64> blocks { 0 };

    // From here until the join the host belongs to this thread; the message thread touches only
    // the processor and the atomics.
    std::thread audio ([&] {
        // The epoch of the last start that was followed by a flush. It begins at -1, which no
        // start epoch equals, so notes before the first flush are not counted as violations.
        int flushedEpoch = -1;
        while (! done.load())
        {
            const auto& out = host.run (512);
            bool flushed = false;
            for (const auto e : out)
            {
                const auto m = e.getMessage();
                if (m.isControllerOfType (120))
                    flushed = true;
                else if (m.isNoteOn() && (flushed || flushedEpoch == startEpoch.load()))
                    violations.fetch_add (1);
            }
            if (flushed)
            {
                // The epoch is stored before the flush is counted. The message thread waits for
                // that count before it starts anything new, so the epoch can't move on in between.
                flushedEpoch = startEpoch.load();
                flushes.fetch_add (1);
            }
            blocks.fetch_add (1);
        }
    });

    const auto waitFor = [] (const std::function<bool()>& condition) {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (! condition() && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        return condition();
    };

    juce::Random random (31);
    for (int cycle = 0; cycle < 400 && violations.load() == 0; ++cycle)
    {
        // Raised before the streams start. In the opposite order their first notes could be seen
        // under the flushed epoch and be taken for violations.
        startEpoch.fetch_add (1);
        p.startParallelPlayback (streams, 120.0, 2.0);

        // Anywhere in the block after next.
        const auto target = blocks.load() + 2;
        waitFor ([&] { return blocks.load() >= target; });
        // A varying number of yields moves the panic to different points within a block. The fixed
        // seed keeps the sequence of spin counts the same in every run.
        const auto spins = random.nextInt (400);
        for (int spin = 0; spin < spins; ++spin)
            std::this_thread::yield();

        const auto flushesBefore = flushes.load();
        p.panic();
        ASSERT_TRUE (waitFor ([&] { return flushes.load() > flushesBefore; }));
        // Two more blocks must finish before the next start raises the epoch, so that notes
        // arriving late after the flush are still caught.
        const auto settled = blocks.load() + 2;
        waitFor ([&] { return blocks.load() >= settled; });
    }

    done.store (true);
    audio.join();
    EXPECT_EQ (violations.load(), 0);
}

TEST_F (GeneratorPlaybackTest, aTakeLoopsOverTheBarsOfItsNotesNotOverTheTransportsRun)
{
    // At 120 BPM a bar is 2 s. The host starts recording, the player plays, the host stops at
    // stopBars; the take's loop ends at the bar line after its last note.
    struct Case
    {
        const char* name;
        double lastNoteOn, lastNoteOff;   // seconds; a note-off past the stop is never played
        double stopBars;
        double loopBars;
    };
    // The loop length is the last note's end rounded up to whole bars of 2 s. An end at 7.9 s is
    // 3.95 bars and gives 4, 8.0 s is exactly 4, and 8.05 s is 4.025 and gives 5. The held note is
    // closed at the stop, 4.27 bars, and so gives 5 as well.
    const Case cases[] = {
        { "four bars stopped at 4.27", 7.0, 7.9, 4.27, 4.0 },
        { "the transport ran 30 s over four bars", 7.0, 7.9, 15.0, 4.0 },
        { "a last note ending on the bar line", 7.0, 8.0, 4.5, 4.0 },
        { "a last note released just past it", 7.0, 8.05, 4.5, 5.0 },
        { "a note still held at the stop", 7.0, 99.0, 4.27, 5.0 },
        { "one short note", 0.1, 0.3, 3.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MelvantaAudioProcessor p (PluginVariant::instrument);
        SimulatedHost host (p, rate, 512);
        host.run (512);
        host.head.playing = true;

        // Crotchets up to the last note.
        juce::MidiBuffer notes;
        // Here beat is in seconds, with 0.5 s to a crotchet. For a last note at 7.0 s the final
        // crotchet starts at 6.5 s; for one at 0.1 s none is added.
        for (double beat = 0.0; beat + 0.5 <= c.lastNoteOn; beat += 0.5)
        {
            notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), (int) (beat * rate));
            notes.addEvent (juce::MidiMessage::noteOff (1, 60), (int) ((beat + 0.4) * rate));
        }
        notes.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), (int) std::llround (c.lastNoteOn * rate));
        notes.addEvent (juce::MidiMessage::noteOff (1, 72), (int) std::llround (c.lastNoteOff * rate));

        const auto stopSample = (juce::int64) (c.stopBars * 2.0 * rate);
        for (juce::int64 done = 0; done < stopSample; done += 512)
        {
            juce::MidiBuffer block;
            // The negative offset turns take positions into block positions: the crotchet at
            // sample 22050 is sent in the block starting at 22016, at position 34.
            block.addEvents (notes, (int) done, 512, (int) -done);
            host.run (512, block);
        }
        host.head.playing = false;
        host.run (512);

        ASSERT_EQ (p.getRecorder().getState(), RecordState::stopped);
        // Whole blocks are sent, so the take may overrun the stop. 4.27 bars are 376614 samples,
        // and 736 blocks make 376832.
        EXPECT_GE (p.getRecorder().getLengthSamples(), stopSample);
        // The expected loop comes from the notes alone: 4 bars are 352800 samples whether the host
        // stopped after 4.27 bars or after 15.
        EXPECT_EQ (p.getRecorder().getTakeLoopSamples(), (juce::int64) std::llround (c.loopBars * 2.0 * rate));
    }
}
