/*
 * These tests fix the rules for turning a JUCE event sequence into a NoteTrack with fromJuce, and
 * for writing one back with toJuce. Small helpers build messages from raw bytes, and others reduce
 * results to comparable values: note positions on the reading side, hex dumps on the writing side.
 * Reading is covered first (pairing, default lengths, kept event kinds, sorting, tick limits,
 * logging), then writing (value limits, event order, end of track). The last test joins both
 * through an in-memory MIDI file. The two directions are not symmetric, since pitch bends are
 * written but not read.
 */
#include "core/NoteTrack.h"
#include "tests/support/SettingsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // The channel is zero-based here, unlike in JUCE's own factory functions, which count from 1.
    // Building from raw bytes also keeps velocity 0 as a real 0x90 message.
    juce::MidiMessage on (int pitch, double tick, int channel = 0, int velocity = 100)
    {
        return juce::MidiMessage (0x90 | channel, pitch, velocity, tick);
    }

    juce::MidiMessage off (int pitch, double tick, int channel = 0)
    {
        return juce::MidiMessage (0x80 | channel, pitch, 0, tick);
    }

    juce::MidiMessage timeSignature (int numerator, int denominator, double tick)
    {
        return juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator).withTimeStamp (tick);
    }

    // Writes the tempo meta event by hand: type 0x51, length 3, then the value with its high byte
    // first. For example 500000 is 0x07a120 and becomes 07 a1 20. Values must fit in 24 bits.
    juce::MidiMessage tempoMicros (int microsecondsPerQuarter, double tick)
    {
        const juce::uint8 bytes[] = { 0xff, 0x51, 0x03, (juce::uint8) (microsecondsPerQuarter >> 16),
                                      (juce::uint8) (microsecondsPerQuarter >> 8), (juce::uint8) microsecondsPerQuarter };
        return juce::MidiMessage (bytes, (int) sizeof (bytes), tick);
    }

    // addEvent places each message by its time stamp, after others of the same time, so the order
    // in a table matters just for equal ticks.
    juce::MidiMessageSequence sequenceOf (const std::vector<juce::MidiMessage>& events)
    {
        juce::MidiMessageSequence sequence;
        for (const auto& e : events)
            sequence.addEvent (e);
        return sequence;
    }

    // Leaves out velocity and channel, so tests that care about those compare them separately.
    struct NoteAt
    {
        int pitch, startTick, durationTicks;
        bool operator== (const NoteAt& o) const { return pitch == o.pitch && startTick == o.startTick && durationTicks == o.durationTicks; }
    };

    std::ostream& operator<< (std::ostream& os, const NoteAt& n)
    {
        return os << "{pitch " << n.pitch << ", start " << n.startTick << ", duration " << n.durationTicks << "}";
    }

    std::vector<NoteAt> notesOf (const NoteTrack& track)
    {
        std::vector<NoteAt> result;
        for (const auto& n : track.notes)
            result.push_back ({ n.pitch, n.startTick, n.durationTicks });
        return result;
    }

    // "tick: bytes" per event, bytes in lower-case hex.
    std::vector<std::string> dump (const juce::MidiMessageSequence& sequence)
    {
        std::vector<std::string> lines;
        for (const auto* holder : sequence)
        {
            const auto& m = holder->message;
            lines.push_back ((juce::String ((int) m.getTimeStamp()) + ": " + juce::String::toHexString (m.getRawData(), m.getRawDataSize())).toStdString());
        }
        return lines;
    }
}

TEST (fromJuce, pairsEachNoteOnWithTheFirstLaterNoteOffOrEndsItAtAQuarterOrBarLine)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> events;
        std::vector<NoteAt> notes;
        int lengthTicks;
    };

    // With 480 ticks per quarter and no time signature, a bar is 4/4 and lasts 1920 ticks. An
    // unpaired note gets a quarter note or stops at the first bar line after the track's end,
    // whichever comes sooner: from 3700 with the end at 3800, the line at 3840 leaves 140. With
    // 3/4 set at tick 1000, bars begin at 1000 and 2440, so a note at 2400 gets 40. Counting those
    // bars from 0 would have put the line at 2880.
    const Case cases[] = {
        { "a quarter note pairs with its note-off",
          { on (60, 0), off (60, 480) },
          { { 60, 0, 480 } },
          480 },
        { "overlapping notes of one pitch both end at the first note-off after them",
          { on (60, 0), on (60, 100), off (60, 200), off (60, 300) },
          { { 60, 0, 200 }, { 60, 100, 100 } },
          300 },
        { "a note-off at the note's own tick is passed over",
          { on (60, 0), off (60, 0), off (60, 240) },
          { { 60, 0, 240 } },
          240 },
        { "a note-on of velocity 0 ends a note",
          { on (60, 0), on (60, 120, 0, 0) },
          { { 60, 0, 120 } },
          120 },
        { "note-offs of another channel or pitch do not end it",
          { on (60, 0), off (60, 100, 1), off (61, 150), off (60, 200) },
          { { 60, 0, 200 } },
          200 },
        { "unpaired far from the end lasts a quarter note",
          { on (60, 0), on (62, 3900), off (62, 4000) },
          { { 60, 0, 480 }, { 62, 3900, 100 } },
          4000 },
        { "unpaired near the end stops at the bar line after the track's end",
          { on (62, 3600), on (60, 3700), off (62, 3800) },
          { { 62, 3600, 200 }, { 60, 3700, 140 } },
          3800 },
        { "unpaired last note event stops at the next bar line",
          { on (60, 3800) },
          { { 60, 3800, 40 } },
          3800 },
        { "3/4 makes bars of 1440 ticks",
          { timeSignature (3, 4, 0), on (60, 1300), on (62, 1350), off (62, 1400) },
          { { 60, 1300, 140 }, { 62, 1350, 50 } },
          1400 },
        { "a time signature inside a bar starts a bar there",
          { timeSignature (4, 4, 0), timeSignature (3, 4, 1000), on (60, 2400), on (62, 2410), off (62, 2420) },
          { { 60, 2400, 40 }, { 62, 2410, 10 } },
          2420 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto track = fromJuce (sequenceOf (c.events), 480);
        EXPECT_EQ (notesOf (track), c.notes);
        EXPECT_EQ (track.lengthTicks, c.lengthTicks);
        EXPECT_EQ (track.ticksPerQuarter, 480);
    }
}

TEST (fromJuce, keepsTemposTimeSignaturesAndControllersAndDropsTheRest)
{
    // The controller and wheel factories take channels from 1, so channels 4 and 16 are expected
    // back as 3 and 15. The last controller lies at tick 5000, far beyond the final note-off, to
    // show that it does not lengthen the track.
    const auto sequence = sequenceOf ({
        tempoMicros (500000, 0),
        timeSignature (6, 8, 0),
        on (36, 0, 9, 110),
        juce::MidiMessage::controllerEvent (4, 7, 100).withTimeStamp (10),
        juce::MidiMessage::pitchWheel (1, 12000).withTimeStamp (20),
        juce::MidiMessage::programChange (1, 5).withTimeStamp (30),
        juce::MidiMessage::channelPressureChange (1, 64).withTimeStamp (40),
        off (36, 100, 9),
        tempoMicros (400000, 960),
        timeSignature (2, 4, 960),
        tempoMicros (0, 1920),
        juce::MidiMessage::controllerEvent (16, 64, 127).withTimeStamp (5000),
    });

    const auto track = fromJuce (sequence, 960);

    ASSERT_EQ (track.notes.size(), 1u);
    const auto& note = track.notes[0];
    EXPECT_EQ (note.pitch, 36);
    EXPECT_EQ (note.startTick, 0);
    EXPECT_EQ (note.durationTicks, 100);
    EXPECT_EQ (note.velocity, 110);
    EXPECT_EQ (note.channel, 9);
    EXPECT_TRUE (track.hasDrumChannel);
    EXPECT_EQ (track.ticksPerQuarter, 960);
    EXPECT_EQ (track.lengthTicks, 100) << "only note events set the length";

    ASSERT_EQ (track.tempos.size(), 3u);
    EXPECT_EQ (track.tempos[0].tick, 0);
    EXPECT_DOUBLE_EQ (track.tempos[0].bpm, 120.0);
    EXPECT_EQ (track.tempos[1].tick, 960);
    // Tempo is 60000000 divided by the microseconds per quarter, so 400000 gives 150.
    EXPECT_DOUBLE_EQ (track.tempos[1].bpm, 150.0);
    EXPECT_DOUBLE_EQ (track.tempos[2].bpm, 120.0) << "zero microseconds per quarter reads as 120 BPM";

    ASSERT_EQ (track.timeSignatures.size(), 2u);
    EXPECT_EQ (track.timeSignatures[0].numerator, 6);
    EXPECT_EQ (track.timeSignatures[0].denominator, 8);
    EXPECT_EQ (track.timeSignatures[1].tick, 960);
    EXPECT_EQ (track.timeSignatures[1].numerator, 2);
    EXPECT_EQ (track.timeSignatures[1].denominator, 4);

    ASSERT_EQ (track.controllers.size(), 2u);
    EXPECT_EQ (track.controllers[0].tick, 10);
    EXPECT_EQ (track.controllers[0].channel, 3);
    EXPECT_EQ (track.controllers[0].controller, 7);
    EXPECT_EQ (track.controllers[0].value, 100);
    EXPECT_EQ (track.controllers[1].channel, 15);

    // The sequence does hold a pitch wheel message at tick 20, and reading drops it.
    EXPECT_TRUE (track.pitchBends.empty());
}

TEST (fromJuce, onlyChannelIndexNineCountsAsDrums)
{
    // Channels 8 and 10 sit on either side of the drum channel, which would expose an off-by-one
    // between zero-based and one-based numbering.
    EXPECT_FALSE (fromJuce (sequenceOf ({ on (36, 0, 8), off (36, 10, 8), on (38, 0, 10), off (38, 10, 10) }), 480).hasDrumChannel);
    EXPECT_TRUE (fromJuce (sequenceOf ({ on (36, 0, 9), off (36, 10, 9) }), 480).hasDrumChannel);
}

TEST (fromJuce, notesOfEqualStartKeepTheirSourceOrder)
{
    // Enough notes that an unstable sort would shuffle them, in a sequence deliberately out of
    // time order: odd positions at tick 0, even ones at tick 480. Each note is unpaired and
    // identified by pitch and channel.
    constexpr int count = 200;
    juce::MidiMessageSequence sequence;
    for (int k = 0; k < count; ++k)
        sequence.addEvent (on (k % 100, 0, k / 100));
    // Changing the stamps in place leaves the list order as it was. Adding the events with these
    // times would have let the sequence sort them, and fromJuce's own sort would go untested.
    for (int k = 0; k < count; ++k)
        sequence.getEventPointer (k)->message.setTimeStamp (k % 2 == 0 ? 480 : 0);

    const auto track = fromJuce (sequence, 480);

    ASSERT_EQ ((int) track.notes.size(), count);
    std::vector<int> order, expected;
    // Recovers k from the note: k = 137 was stored as pitch 37 on channel 1.
    for (const auto& n : track.notes)
        order.push_back (n.channel * 100 + n.pitch);
    for (int k = 1; k < count; k += 2)
        expected.push_back (k);
    for (int k = 0; k < count; k += 2)
        expected.push_back (k);
    EXPECT_EQ (order, expected);
}

TEST (fromJuce, holdsTimesBeyondTheIntRangeAtTheFileTickLimit)
{
    // A damaged file can put events past 2^31 ticks; they are held at 2^29, as the chord
    // detector's reader holds them, and every tick sum stays inside int.
    constexpr int limit = 1 << 29;
    const auto controller = juce::MidiMessage::controllerEvent (1, 7, 90).withTimeStamp (5.0e9);
    const auto track = fromJuce (sequenceOf ({ on (60, 0), off (60, 480), on (62, 1.0e9), off (62, 4.0e9), on (64, 2.5e9),
                                               off (64, 2.5e9 + 480), tempoMicros (500000, 3.0e9), timeSignature (3, 4, 6.0e9),
                                               controller, on (65, 7.0e9) }),
                                 480);

    // Durations come from the original times and are limited afterwards. Note 64 runs from 2.5e9
    // to 2.5e9 + 480 and keeps its 480 ticks, whereas limiting both ends first would leave 0. Note
    // 62 spans 3e9 ticks, so its start and its duration both stop at the limit.
    EXPECT_EQ (notesOf (track), (std::vector<NoteAt> { { 60, 0, 480 }, { 62, limit, limit }, { 64, limit, 480 }, { 65, limit, 480 } }));
    EXPECT_EQ (track.lengthTicks, limit);
    ASSERT_EQ (track.tempos.size(), 1u);
    EXPECT_EQ (track.tempos[0].tick, limit);
    ASSERT_EQ (track.timeSignatures.size(), 1u);
    EXPECT_EQ (track.timeSignatures[0].tick, limit);
    ASSERT_EQ (track.controllers.size(), 1u);
    EXPECT_EQ (track.controllers[0].tick, limit);
}

// A suite name of its own is needed because GoogleTest does not allow TEST and TEST_F to share one
// suite.
class FromJuceLogTest : public SettingsFixture
{
};

TEST_F (FromJuceLogTest, fromJuceWritesADebugLineForEachNoteOfDefaultLength)
{
    writeConfig (R"({"logging": {"level": "DEBUG"}})");
    start();

    // Note 60 has a note-off and still gets the DEFAULT line, because its paired length equals a
    // quarter note. The log line thus depends on the length, not on a missing note-off. Note 62
    // lasts 200 ticks and gets none.
    const auto track = fromJuce (sequenceOf ({ on (60, 0), off (60, 480), on (62, 1000), off (62, 1200), on (64, 2000) }), 480);
    ASSERT_EQ (track.notes.size(), 3u);

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[DEBUG] fromJuce: note p=60 t=0 dur=DEFAULT(480)\n")) << log;
    EXPECT_TRUE (log.contains ("[DEBUG] fromJuce: note p=64 t=2000 dur=DEFAULT(480)\n")) << log;
    EXPECT_FALSE (log.contains ("p=62")) << log;
}

TEST (toJuce, appliesThePitchLengthVelocityAndChannelRulesToEachNote)
{
    struct Case
    {
        const char* name;
        MidiNote note;
        std::vector<std::string> events;
    };

    // A note lists pitch, start, duration, velocity and channel. Velocity is first cut to 8 bits
    // and then limited to 127, so 200 becomes 127 but 300 becomes 300 - 256 = 44, or 0x2c.
    // Channels are limited to 0 to 15. A skipped note leaves no events and does not move the
    // end-of-track event, which otherwise follows the last note-off.
    const Case cases[] = {
        { "pitch 128 is skipped", { 128, 0, 480, 100, 0 }, { "0: ff 2f 00" } },
        { "a negative pitch is skipped", { -1, 0, 480, 100, 0 }, { "0: ff 2f 00" } },
        { "length 0 is skipped", { 60, 0, 0, 100, 0 }, { "0: ff 2f 00" } },
        { "a negative length is skipped", { 60, 100, -5, 100, 0 }, { "0: ff 2f 00" } },
        { "a plain note", { 60, 100, 380, 100, 2 }, { "100: 92 3c 64", "480: 82 3c 00", "480: ff 2f 00" } },
        { "velocity 200 is written as 127", { 60, 0, 480, 200, 0 }, { "0: 90 3c 7f", "480: 80 3c 00", "480: ff 2f 00" } },
        { "velocity 300 keeps its low 8 bits, 44", { 60, 0, 480, 300, 0 }, { "0: 90 3c 2c", "480: 80 3c 00", "480: ff 2f 00" } },
        { "no channel is channel 0", { 60, 0, 10, 100, -1 }, { "0: 90 3c 64", "10: 80 3c 00", "10: ff 2f 00" } },
        { "a channel above 15 is channel 15", { 60, 0, 10, 100, 16 }, { "0: 9f 3c 64", "10: 8f 3c 00", "10: ff 2f 00" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoteTrack track;
        track.notes.push_back (c.note);
        EXPECT_EQ (dump (toJuce (track)), c.events);
    }
}

TEST (toJuce, ordersEventsOfEqualTimeNotesFirstThenTemposSignaturesControllersBends)
{
    NoteTrack track;
    track.lengthTicks = 2000;
    track.notes = { { 60, 0, 480, 100, 0 }, { 62, 480, 480, 90, 1 }, { 64, 0, 240, 80, 0 } };
    track.tempos = { { 0, 120.0 }, { 480, 90.0 } };
    track.timeSignatures = { { 0, 6, 8 }, { 960, 5, 5 } };
    // Channel 16 is limited to 15, but controller and value keep their low seven bits: 200 becomes
    // 72 (0x48) and 130 becomes 2.
    track.controllers = { { 0, 16, 200, 130 } };
    // Given out of time order on purpose, as the output must still be sorted by tick. A bend is
    // written low seven bits first, so the centre value 8192 becomes 00 40.
    track.pitchBends = { { 480, 0, 8192 }, { 0, -3, 16383 } };

    // The time signature's second data byte is the power of two of the denominator, so 8 is
    // written as 03. The final event stands at 2000, the track's length, since that lies beyond
    // the last event at 960.
    const std::vector<std::string> expected {
        "0: 90 3c 64",
        "0: 90 40 50",
        "0: ff 51 03 07 a1 20",   // 500000 microseconds
        "0: ff 58 04 06 03 01 60",
        "0: bf 48 02",   // channel, controller and value limited
        "0: e0 7f 7f",
        "240: 80 40 00",
        "480: 80 3c 00",   // the earlier note's end before the later note's start
        "480: 91 3e 5a",
        "480: ff 51 03 0a 2c 2a",   // 666666 microseconds, the integer part
        "480: e0 00 40",
        "960: 81 3e 00",
        "960: ff 58 04 05 03 01 60",   // the smallest power of two at or above 5
        "2000: ff 2f 00",
    };
    EXPECT_EQ (dump (toJuce (track)), expected);
}

TEST (toJuce, endsAnEmptyTrackAtItsLength)
{
    NoteTrack track;
    track.lengthTicks = 1920;
    EXPECT_EQ (dump (toJuce (track)), std::vector<std::string> { "1920: ff 2f 00" });
}

TEST (toJuce, roundTripsThroughAMidiFile)
{
    NoteTrack track;
    track.ticksPerQuarter = 96;
    // The notes are already in order of start, so they can be compared index by index after
    // reading. The last one ends at 200 + 13 = 213, which matches the length set below.
    track.notes = { { 36, 0, 24, 120, 9 }, { 60, 0, 96, 100, 0 }, { 64, 48, 150, 70, 0 }, { 67, 200, 13, 1, 15 } };
    track.tempos = { { 0, 150.0 } };
    track.timeSignatures = { { 0, 7, 8 } };
    track.controllers = { { 30, 2, 10, 64 } };
    track.pitchBends = { { 40, 0, 1000 } };
    track.lengthTicks = 213;

    juce::MidiFile file;
    file.setTicksPerQuarterNote (track.ticksPerQuarter);
    file.addTrack (toJuce (track));
    juce::MemoryOutputStream out;
    ASSERT_TRUE (file.writeTo (out));

    // The stream reads straight from the memory of out without copying it, so out has to outlive
    // it.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    juce::MidiFile readBack;
    // Passing false keeps JUCE from matching or adding note-offs, so the pairing checked here is
    // fromJuce's own.
    ASSERT_TRUE (readBack.readFrom (in, false));
    const auto back = fromJuce (*readBack.getTrack (0), readBack.getTimeFormat());

    EXPECT_EQ (notesOf (back), notesOf (track));
    for (size_t i = 0; i < back.notes.size(); ++i)
    {
        EXPECT_EQ (back.notes[i].velocity, track.notes[i].velocity);
        EXPECT_EQ (back.notes[i].channel, track.notes[i].channel);
    }
    EXPECT_TRUE (back.hasDrumChannel);
    EXPECT_EQ (back.lengthTicks, 213);
    EXPECT_EQ (back.ticksPerQuarter, 96);
    ASSERT_EQ (back.tempos.size(), 1u);
    // 150 BPM is exactly 400000 microseconds per quarter, so it survives the whole-number format.
    // A tempo such as 90 would come back slightly changed, because its fraction is cut off.
    EXPECT_DOUBLE_EQ (back.tempos[0].bpm, 150.0);
    ASSERT_EQ (back.timeSignatures.size(), 1u);
    EXPECT_EQ (back.timeSignatures[0].numerator, 7);
    EXPECT_EQ (back.timeSignatures[0].denominator, 8);
    ASSERT_EQ (back.controllers.size(), 1u);
    EXPECT_EQ (back.controllers[0].tick, 30);
    EXPECT_EQ (back.controllers[0].value, 64);
    // The bend at tick 40 was written to the file, but fromJuce does not take bends over.
    EXPECT_TRUE (back.pitchBends.empty());
}
