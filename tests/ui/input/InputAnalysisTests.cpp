/*
 * Checks how a recorded MIDI buffer becomes notes in ticks and how a take's length is padded. The
 * note tables are written in seconds: events() turns them into sample positions,
 * collectLoopNotes() pairs them into notes, and texts() reduces those to values that can be
 * compared and printed. The tests share only constants and helpers, so they can run in any order.
 */
#include "ui/input/InputAnalysis.h"

#include <gtest/gtest.h>

namespace
{
    // One tick is 50 samples at this rate, so even half a tick falls on a whole sample: 2.5 ticks
    // are sample 125. The rounding cases depend on that.
    constexpr double rate = 48000.0;
    constexpr double secondsPerBeat = 0.5;   // 120 BPM: 480 ticks are 0.5 s, one tick 1/960 s

    // Rounds to the nearest sample, because a plain cast would lose one when the product lands
    // just below a whole number.
    int at (double seconds) { return (int) std::llround (seconds * rate); }

    juce::MidiBuffer events (std::initializer_list<std::pair<double, juce::MidiMessage>> list)
    {
        juce::MidiBuffer midi;
        // The buffer sorts by position and keeps the insertion order for equal positions, so a
        // zero-length note's note-on stays ahead of its note-off.
        for (const auto& [seconds, message] : list)
            midi.addEvent (message, at (seconds));
        return midi;
    }

    // The channel is left out here because texts() checks it for every note.
    struct NoteText
    {
        int pitch, start, duration, velocity;
        bool operator== (const NoteText& o) const
        {
            return pitch == o.pitch && start == o.start && duration == o.duration && velocity == o.velocity;
        }
    };

    // Lets a failed comparison print the notes in readable form; it has to be in the namespace of
    // NoteText to be found.
    std::ostream& operator<< (std::ostream& os, const NoteText& n)
    {
        return os << "{" << n.pitch << " @" << n.start << " +" << n.duration << " v" << n.velocity << "}";
    }

    std::vector<NoteText> texts (const std::vector<MidiNote>& notes)
    {
        std::vector<NoteText> result;
        for (const auto& n : notes)
        {
            // The input is on MIDI channel 1, but the collected notes are expected on channel 0.
            EXPECT_EQ (n.channel, 0);
            result.push_back ({ n.pitch, n.startTick, n.durationTicks, n.velocity });
        }
        return result;
    }

    using juce::MidiMessage;
}

TEST (InputAnalysis, collectLoopNotes_pairsNotesTheWayTheChordLaneNeedsThem)
{
    struct Case
    {
        const char* what;
        juce::MidiBuffer midi;
        double loopSeconds;
        std::vector<NoteText> expected;
    };

    // Start and duration are rounded separately. In the last case the note from 3.5 to 7 ticks
    // starts at 4 and lasts 3.5, rounded to 4; subtracting the rounded ends would give 3. In the
    // held chord, 67 is added before 60 at the same position, so the expected order comes from the
    // collector and not from the buffer.
    const Case cases[] = {
        { "a note-off closes the note; ticks at 480 per beat",
          events ({ { 0.0, MidiMessage::noteOn (1, 60, (juce::uint8) 90) }, { 0.5, MidiMessage::noteOff (1, 60) } }),
          2.0,
          { { 60, 0, 480, 90 } } },
        { "a note-on with velocity 0 closes it too",
          events ({ { 0.25, MidiMessage::noteOn (1, 62, (juce::uint8) 70) }, { 1.0, MidiMessage::noteOn (1, 62, (juce::uint8) 0) } }),
          2.0,
          { { 62, 240, 720, 70 } } },
        { "a repeated note-on restarts the note: one note from the second",
          events ({ { 0.0, MidiMessage::noteOn (1, 64, (juce::uint8) 50) }, { 0.5, MidiMessage::noteOn (1, 64, (juce::uint8) 60) }, { 1.0, MidiMessage::noteOff (1, 64) } }),
          2.0,
          { { 64, 480, 480, 60 } } },
        { "drums on channel 10 are no notes",
          events ({ { 0.0, MidiMessage::noteOn (10, 36, (juce::uint8) 100) }, { 0.1, MidiMessage::noteOff (10, 36) } }),
          2.0,
          {} },
        { "a note-off without its note-on is ignored",
          events ({ { 0.3, MidiMessage::noteOff (1, 65) } }),
          2.0,
          {} },
        { "a chord held past the end lasts to the loop's end, lowest pitch first",
          events ({ { 1.0, MidiMessage::noteOn (1, 67, (juce::uint8) 80) }, { 1.0, MidiMessage::noteOn (1, 60, (juce::uint8) 80) } }),
          2.0,
          { { 60, 960, 960, 80 }, { 67, 960, 960, 80 } } },
        { "a zero-length note lasts one tick",
          events ({ { 0.5, MidiMessage::noteOn (1, 60, (juce::uint8) 80) }, { 0.5, MidiMessage::noteOff (1, 60) } }),
          2.0,
          { { 60, 480, 1, 80 } } },
        // 2.5 ticks round to 2 and 3.5 to 4: half to even, not half up.
        { "ticks round half to even",
          events ({ { 2.5 / 960.0, MidiMessage::noteOn (1, 60, (juce::uint8) 80) }, { 6.0 / 960.0, MidiMessage::noteOff (1, 60) }, { 3.5 / 960.0, MidiMessage::noteOn (1, 61, (juce::uint8) 80) }, { 7.0 / 960.0, MidiMessage::noteOff (1, 61) } }),
          2.0,
          { { 60, 2, 4, 80 }, { 61, 4, 4, 80 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (texts (inputanalysis::collectLoopNotes (c.midi, rate, secondsPerBeat, c.loopSeconds)), c.expected) << c.what;
}

TEST (InputAnalysis, collectLoopNotes_readsUnknownSampleRateAs44100)
{
    juce::MidiBuffer midi;
    midi.addEvent (MidiMessage::noteOn (1, 60, (juce::uint8) 80), 0);
    midi.addEvent (MidiMessage::noteOff (1, 60), 22050);

    // 22050 samples are 0.5 s at 44100 Hz, so 480 ticks. Read at 48000 Hz they would give 441.
    const auto notes = inputanalysis::collectLoopNotes (midi, 0.0, secondsPerBeat, 4.0);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].durationTicks, 480);
}

TEST (InputAnalysis, paddedTakeSeconds_roundsUpToTwoBeatsAndAddsTwoMore)
{
    struct Case
    {
        double seconds, bpm, expected;
    };
    // The unit is two beats, 120 / bpm seconds, and the result is the length rounded up to whole
    // units plus one. 3.9 s at 120 BPM gives 4 + 1 = 5. A length of -1 goes through the same sum:
    // at 240 BPM the unit is 0.5 s, so -1 + 0.5 = -0.5, and at 60 BPM half a negative unit rounds
    // up to 0, leaving 2.
    const Case cases[] = {
        { 3.9, 120.0, 5.0 },   // unit 1 s
        { 4.0, 120.0, 5.0 },   // a whole number of units still gets one more
        { 4.0, 90.0, 5.0 + 1.0 / 3.0 },
        { 0.2, 120.0, 2.0 },
        { -1.0, 120.0, 0.0 },   // no take: unknown for the roll from 120 BPM up
        { -1.0, 60.0, 2.0 },    // one unit below 120 BPM
        { -1.0, 240.0, -0.5 },
        { 3.9, 0.0, 5.0 },   // no tempo counts as 120
    };

    // The tolerance is for the 90 BPM case, whose unit of 4/3 s has no exact binary value.
    for (const auto& c : cases)
        EXPECT_NEAR (inputanalysis::paddedTakeSeconds (c.seconds, c.bpm), c.expected, 1e-9) << c.seconds << " s at " << c.bpm;
}
