/*
 * These tests pin down how MIDI buffers become JSON note lists and back, how a buffer is
 * summarised for the log, and how a pitch is moved to the nearest allowed pitch class. Helpers
 * build a juce::MidiBuffer from plain Event values and turn results back into Events or integer
 * lists, so cases can be written as tables and compared by value. A JSON note is pitch, start
 * tick, duration in ticks and velocity, at 480 ticks per quarter. Tests that check log text go
 * through the fixture, which must write its config before starting, and they clear the log before
 * each call they inspect.
 */
#include "core/MidiProcessor.h"
#include "tests/support/SettingsFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
    // One three-byte message by its raw bytes. The status byte carries the channel in its low four
    // bits, so 0x93 and 0x90 compare as different events.
    struct Event
    {
        int sample = 0;
        int status = 0;
        int note = 0;
        int velocity = 0;

        bool operator== (const Event& other) const
        {
            return sample == other.sample && status == other.status && note == other.note && velocity == other.velocity;
        }
    };

    // GoogleTest uses this to print mismatches. The switch back to std::dec matters because the
    // hex flag stays on the stream and would otherwise turn the note and velocity into hex.
    std::ostream& operator<< (std::ostream& out, const Event& e)
    {
        return out << "{" << e.sample << ", 0x" << std::hex << e.status << std::dec << ", " << e.note << ", " << e.velocity << "}";
    }

    // addEvent inserts by sample position and keeps the added order for equal positions. A table
    // may therefore list a note's on and off together, even when another note starts in between.
    juce::MidiBuffer bufferOf (const std::vector<Event>& events)
    {
        juce::MidiBuffer buffer;
        for (const auto& e : events)
            buffer.addEvent (juce::MidiMessage (e.status, e.note, e.velocity), e.sample);
        return buffer;
    }

    // Reads the raw bytes instead of JUCE's accessors, so a note-on with velocity 0 stays visible
    // as such. A byte that the message lacks becomes -1, which no real data byte can equal.
    std::vector<Event> eventsOf (const juce::MidiBuffer& buffer)
    {
        std::vector<Event> events;
        for (const auto m : buffer)
            events.push_back ({ m.samplePosition, m.data[0], m.numBytes > 1 ? m.data[1] : -1, m.numBytes > 2 ? m.data[2] : -1 });
        return events;
    }

    using Note = std::vector<int>;

    // Expects text that parses to an array of arrays, since both getArray() results are
    // dereferenced directly. An empty outer array gives an empty list.
    std::vector<Note> notesOf (const juce::String& noteListText)
    {
        std::vector<Note> notes;
        const auto parsed = juce::JSON::parse (noteListText);
        for (const auto& note : *parsed.getArray())
        {
            Note values;
            for (const auto& value : *note.getArray())
                values.push_back ((int) value);
            notes.push_back (values);
        }
        return notes;
    }

    // Puts CR LF between the lines but not after the last, so comparing with the result also
    // checks that the text has no final line end.
    juce::String crlfLines (std::initializer_list<const char*> lines)
    {
        juce::StringArray all;
        for (auto* line : lines)
            all.add (line);
        return all.joinIntoString ("\r\n");
    }

    // At 44100 Hz and 120 BPM a quarter note lasts 0.5 s, which is 22050 samples or 480 ticks. One
    // tick is thus 45.9375 samples, the factor behind most numbers below.
    const std::vector<Event> oneNote { { 0, 0x90, 60, 100 }, { 22050, 0x80, 60, 0 } };
    constexpr int intMax = std::numeric_limits<int>::max();
}

class MidiProcessorTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // DEBUG is needed because the rate and tempo test looks for a [DEBUG] line.
        writeConfig (R"({"logging": {"level": "DEBUG"}})");
        start();
    }

    // Shuts the logger down before deleting its file, so that readLog() afterwards shows just what
    // later calls wrote. The tests count on the logger writing again after this shutdown.
    void clearLog()
    {
        PluginLogger::getInstance().shutdown();
        logFile().deleteFile();
    }
};

TEST_F (MidiProcessorTest, midiToJsonAndBackRoundTripsOneNoteAt44100HzAnd120Bpm)
{
    const auto text = MidiProcessor::midiToJson (bufferOf (oneNote), 44100.0, 120.0, 0);
    EXPECT_EQ (text, crlfLines ({ "[", "  [", "    60,", "    0,", "    480,", "    100", "  ]", "]" }));

    EXPECT_EQ (eventsOf (MidiProcessor::jsonToMidi (text, 44100.0, 120.0)), oneNote);
}

TEST_F (MidiProcessorTest, midiToJsonWritesJuceLayoutWithCrLfAndNoFinalLineEnd)
{
    const auto twoNotes = bufferOf ({ { 0, 0x90, 60, 100 }, { 11025, 0x80, 60, 0 }, { 11025, 0x90, 64, 1 }, { 44100, 0x80, 64, 0 } });
    const auto text = MidiProcessor::midiToJson (twoNotes, 44100.0, 120.0, 0);

    EXPECT_EQ (text, crlfLines ({ "[", "  [", "    60,", "    0,", "    240,", "    100", "  ],",
                                  "  [", "    64,", "    240,", "    720,", "    1", "  ]", "]" }));
    // Once the CR LF pairs are removed, no CR or LF may remain, which rules out a lone one
    // anywhere in the text.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1);

    EXPECT_EQ (MidiProcessor::midiToJson ({}, 44100.0, 120.0, 0), "[]");
    // A note-on that is never closed yields no note, so the result is the same "[]" as for an
    // empty buffer.
    EXPECT_EQ (MidiProcessor::midiToJson (bufferOf ({ { 0, 0x90, 60, 100 } }), 44100.0, 120.0, 0), "[]");
}

TEST_F (MidiProcessorTest, midiToJsonPairsNotesByNumberAndListsThemByEnd)
{
    struct Case
    {
        const char* what;
        double sampleRate;
        std::vector<Event> events;
        std::vector<Note> expected;
    };

    // Pairing goes by note number alone, so an off on channel 5 closes a note opened on channel 3.
    // In the rounding case the duration is rounded from its own span: samples 24 to 48 are 22.5
    // ticks, giving 22, whereas rounding both ends first would give 45 - 22 = 23. In the first
    // case sample 100 is 2.18 ticks, hence start 2, and the zero length is raised to 1.
    const Case cases[] = {
        { "note-off at the note-on's sample lasts one tick", 44100.0, { { 100, 0x90, 60, 90 }, { 100, 0x80, 60, 0 } }, { { 60, 2, 1, 90 } } },
        { "a second note-on replaces the open note", 44100.0, { { 0, 0x90, 60, 100 }, { 11025, 0x90, 60, 50 }, { 22050, 0x80, 60, 0 } }, { { 60, 240, 240, 50 } } },
        { "note-on with velocity 0 closes, other channels too", 44100.0, { { 0, 0x93, 62, 70 }, { 22050, 0x95, 62, 0 } }, { { 62, 0, 480, 70 } } },
        { "unmatched note-off and other events are ignored", 44100.0, { { 0, 0x80, 61, 0 }, { 5, 0xb0, 7, 100 }, { 10, 0xe0, 0, 64 } }, {} },
        { "listed by end, not by start", 44100.0, { { 0, 0x90, 60, 100 }, { 11025, 0x90, 64, 100 }, { 22050, 0x80, 64, 0 }, { 44100, 0x80, 60, 0 } }, { { 64, 240, 240, 100 }, { 60, 0, 960, 100 } } },
        // At 1024 Hz a sample is 0.9375 ticks, so samples 8 and 24 land exactly on 7.5 and 22.5.
        { "ticks round half to even", 1024.0, { { 8, 0x90, 60, 100 }, { 32, 0x80, 60, 0 }, { 24, 0x90, 62, 100 }, { 48, 0x80, 62, 0 } }, { { 60, 8, 22, 100 }, { 62, 22, 22, 100 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (notesOf (MidiProcessor::midiToJson (bufferOf (c.events), c.sampleRate, 120.0, 0)), c.expected);
    }
}

// Zero, negative, NaN and infinite values are replaced in the calculation by the defaults, but the
// log line shows the caller's own values, here sampleRate=0 and tempo=-5.
TEST_F (MidiProcessorTest, unusableRateAndTempoStandFor44100HzAnd120BpmButAreLoggedAsPassed)
{
    const auto buffer = bufferOf (oneNote);
    const auto expectedText = MidiProcessor::midiToJson (buffer, 44100.0, 120.0, 0);
    const auto expectedEvents = eventsOf (MidiProcessor::jsonToMidi (expectedText, 44100.0, 120.0));

    clearLog();
    EXPECT_EQ (MidiProcessor::midiToJson (buffer, 0.0, -5.0, 0), expectedText);
    EXPECT_TRUE (readLog().contains ("[DEBUG] MidiProcessor::midiToJson input=events=2, noteOn=1, noteOff=1, other=0, "
                                     "sampleRange=0-22050, firstNotes=[note 60 vel 100 samp 0], sampleRate=0, tempo=-5\n"))
        << readLog();
    EXPECT_EQ (eventsOf (MidiProcessor::jsonToMidi (expectedText, 0.0, -5.0)), expectedEvents);

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ (MidiProcessor::midiToJson (buffer, nan, inf, 0), expectedText);
    EXPECT_EQ (eventsOf (MidiProcessor::jsonToMidi (expectedText, inf, nan)), expectedEvents);
}

TEST_F (MidiProcessorTest, midiToJsonStopsAtMaxNotesAndLogsReachingIt)
{
    // The notes end in the order 64, 60, 62, although they start together as 60, 62, 64. A limit
    // of 2 therefore keeps 64 and 60, which shows that the limit counts finished notes.
    const auto threeNotes = bufferOf ({ { 0, 0x90, 60, 100 }, { 0, 0x90, 62, 100 }, { 0, 0x90, 64, 100 }, { 100, 0x80, 64, 0 }, { 200, 0x80, 60, 0 }, { 300, 0x80, 62, 0 } });
    const auto twoNotes = bufferOf ({ { 0, 0x90, 60, 100 }, { 100, 0x80, 60, 0 }, { 0, 0x90, 62, 100 }, { 200, 0x80, 62, 0 } });
    const juce::String limitLine ("[INFO] midiToJson: limited to 2 notes (input had more)\n");

    struct Case
    {
        const char* what;
        const juce::MidiBuffer& buffer;
        int maxNotes;
        std::vector<int> pitches;
        bool logged;
    };
    // The log line appears as soon as the limit is reached, even if the input held exactly that
    // many notes. A limit of 0 means no limit.
    const Case cases[] = {
        { "three notes, limit 2", threeNotes, 2, { 64, 60 }, true },
        { "exactly two notes, limit 2", twoNotes, 2, { 60, 62 }, true },
        { "no limit", threeNotes, 0, { 64, 60, 62 }, false },
        { "limit above the count", threeNotes, 4, { 64, 60, 62 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearLog();
        std::vector<int> pitches;
        for (const auto& note : notesOf (MidiProcessor::midiToJson (c.buffer, 44100.0, 120.0, c.maxNotes)))
            pitches.push_back (note[0]);

        EXPECT_EQ (pitches, c.pitches);
        EXPECT_EQ (readLog().contains ("[INFO] midiToJson: limited to "), c.logged);
        if (c.logged)
        {
            EXPECT_TRUE (readLog().contains (limitLine)) << readLog();
        }
    }
}

TEST_F (MidiProcessorTest, jsonToMidiReadsEachWellFormedNoteAndSkipsMalformedElements)
{
    struct Case
    {
        const char* text;
        double sampleRate;
        std::vector<Event> expected;
    };
    // Velocity 200 is limited to 127, and a zero duration still puts the note-off one sample after
    // the note-on. Values past the fourth are ignored. In the 6 Hz case a tick is 1/160 sample and
    // the end is rounded from start plus duration: 720 ticks are 4.5 samples, giving 4, while a
    // rounded start of 2 plus 3 samples of duration would give 5.
    const Case cases[] = {
        { "[[60, 0, 480, 200]]", 44100.0, { { 0, 0x90, 60, 127 }, { 22050, 0x80, 60, 0 } } },
        { "[[60, 0, 0, 100]]", 44100.0, { { 0, 0x90, 60, 100 }, { 1, 0x80, 60, 0 } } },
        { "[[60, 0, 480]]", 44100.0, {} },
        { "[]", 44100.0, {} },
        { "[[60, 480, 480, 100, 7, \"x\"], 5, \"note\", {\"a\": 1}, [1, 2, 3], [62, 0, 240, 90]]", 44100.0, { { 0, 0x90, 62, 90 }, { 11025, 0x80, 62, 0 }, { 22050, 0x90, 60, 100 }, { 44100, 0x80, 60, 0 } } },
        // At 6 Hz and 120 BPM these positions fall exactly on 1.5, 4.5 and 7.5 samples: ties go to even.
        { "[[60, 240, 480, 100], [62, 720, 480, 100]]", 6.0, { { 2, 0x90, 60, 100 }, { 4, 0x80, 60, 0 }, { 4, 0x90, 62, 100 }, { 8, 0x80, 62, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (eventsOf (MidiProcessor::jsonToMidi (c.text, c.sampleRate, 120.0)), c.expected);
    }
}

// The second attempt runs whenever the first parse does not give an array, so a valid object is
// retried too. It works on the text without whitespace, which turns "6 0" into 60 and "1\r\n00"
// into 100.
TEST_F (MidiProcessorTest, jsonToMidiRetriesCompressedTextAndLogsWhyItGaveUp)
{
    const juce::String retryLine ("[INFO] MidiProcessor::jsonToMidi() - Initial parse failed. Trying with compressed JSON...\n");
    const juce::String failurePrefix ("[INFO] MidiProcessor::jsonToMidi() - JSON parse failed or not an array. Parsed type: ");

    struct Case
    {
        const char* what;
        juce::String text;
        bool retried;
        // The type named in the log when no array was found, or nullptr when the failure line must
        // not appear. A short note is no failure: the outer array parsed, so the element is just
        // skipped.
        const char* failureType;
        size_t numEvents;
    };
    const Case cases[] = {
        { "empty object", "{}", true, "object", 0 },
        { "object with members", "{\"notes\": [[60, 0, 480, 100]]}", true, "object", 0 },
        { "prose", "Here are your notes!", true, "void", 0 },
        { "empty text", "", true, "void", 0 },
        { "digits split by spaces", "[[6 0, 0, 48\t0, 1\r\n00]]", true, nullptr, 2 },
        { "a note short of four values", "[[60, 0, 480]]", false, nullptr, 0 },
        { "well formed", "[[60, 0, 480, 100]]", false, nullptr, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearLog();
        EXPECT_EQ (MidiProcessor::jsonToMidi (c.text, 44100.0, 120.0).getNumEvents(), (int) c.numEvents);

        const auto log = readLog();
        EXPECT_EQ (log.contains (retryLine), c.retried) << log;
        if (c.failureType != nullptr)
        {
            EXPECT_TRUE (log.contains (failurePrefix + c.failureType + "\n")) << log;
        }
        else
        {
            EXPECT_FALSE (log.contains (failurePrefix)) << log;
        }
    }
}

// Pitch and start must lie in range or the note is dropped, while velocity is limited to 1 to 127
// and an oversized duration is cut to fit. Velocity never reaches 0, because a note-on with
// velocity 0 means note-off in MIDI.
TEST_F (MidiProcessorTest, jsonToMidiTurnsHostileRepliesIntoCleanNotesOrNone)
{
    const std::vector<Event> middleC { { 0, 0x90, 60, 100 }, { 22050, 0x80, 60, 0 } };
    const auto middleCWithVelocity = [] (int velocity) { return std::vector<Event> { { 0, 0x90, 60, velocity }, { 22050, 0x80, 60, 0 } }; };
    const juce::String deepOpen = juce::String::repeatedString ("[", 100000);
    const juce::String deepClose = juce::String::repeatedString ("]", 100000);

    struct Case
    {
        const char* what;
        juce::String text;
        std::vector<Event> expected;
    };
    // The largest accepted start is 4800000 ticks, or 4800000 * 45.9375 = 220500000 samples, and
    // one tick more drops the note. Pitch 188 has 60 in its low seven bits, so masking instead of
    // checking would let it through as middle C. Nesting counts for the whole text: 200 levels
    // beside a good note discard that note as well, yet brackets inside a string do not count as
    // nesting.
    const Case cases[] = {
        { "start at the bound", "[[60, 4800000, 480, 100]]", { { 220500000, 0x90, 60, 100 }, { 220522050, 0x80, 60, 0 } } },
        { "start past the bound", "[[60, 4800001, 480, 100]]", {} },
        { "start beyond int", "[[60, 99999999999, 480, 100]]", {} },
        { "start as a huge double", "[[60, 1e300, 480, 100]]", {} },
        { "negative start", "[[60, -1, 480, 100]]", {} },
        { "negative duration", "[[60, 0, -1, 100]]", {} },
        { "huge duration", "[[60, 0, 1e300, 100]]", { { 0, 0x90, 60, 100 }, { intMax, 0x80, 60, 0 } } },
        { "velocity 0", "[[60, 0, 480, 0]]", middleCWithVelocity (1) },
        { "velocity 256", "[[60, 0, 480, 256]]", middleCWithVelocity (127) },
        { "negative velocity", "[[60, 0, 480, -3]]", middleCWithVelocity (1) },
        { "velocity 1e300", "[[60, 0, 480, 1e300]]", middleCWithVelocity (127) },
        { "velocity -1e300", "[[60, 0, 480, -1e300]]", middleCWithVelocity (1) },
        { "velocity overflowing to infinity", "[[60, 0, 480, 1e999999]]", middleCWithVelocity (127) },
        { "velocity as a long digit string", "[[60, 0, 480, \"99999999999999999999999\"]]", middleCWithVelocity (127) },
        { "velocity as the lowest int string", "[[60, 0, 480, \"-2147483648\"]]", middleCWithVelocity (1) },
        { "pitch 128", "[[128, 0, 480, 100]]", {} },
        { "pitch 188 is not masked to 60", "[[188, 0, 480, 100]]", {} },
        { "pitch -1", "[[-1, 0, 480, 100]]", {} },
        { "pitch 1e300", "[[1e300, 0, 480, 100]]", {} },
        { "fractions truncate", "[[60.9, 0.7, 480.9, 100.5]]", middleC },
        { "numbers as strings", "[[\"60\", \" 0\", \"480 ticks\", \"100\"]]", middleC },
        { "null and nested arrays read as 0", "[[null, [1], 480, 100]]", { { 0, 0x90, 0, 100 }, { 22050, 0x80, 0, 0 } } },
        { "booleans", "[[60, false, 480, true]]", middleCWithVelocity (1) },
        { "integer too long to parse", "[[60, 123456789012345678901234567890, 480, 100]]", {} },
        { "exponent too long to parse", "[[60, 0, 480, 1e12345678901]]", {} },
        { "minus before a non-number", "[[60, -x, 480, 100]]", {} },
        { "minus and spaces before a number", "[[60, - 5, 480, 100]]", {} },
        { "truncated reply", "[[60, 0, 480, 100], [62, 0", {} },
        { "deeply nested brackets", deepOpen, {} },
        { "deeply nested and closed", deepOpen + deepClose, {} },
        { "deep junk beside a note refuses the whole reply", "[[60, 0, 480, 100], " + deepOpen.substring (0, 200) + deepClose.substring (0, 200) + "]", {} },
        { "shallow junk beside a note", "[[60, 0, 480, 100], [[[[1, 2, 3, 4]]]], {\"x\": [[]]}]", middleC },
        { "brackets and long digits inside a string", "[[60, 0, 480, 100, \"" + deepOpen.substring (0, 500) + "123456789012345678901234567890 \\\" ' - x\"]]", middleC },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (eventsOf (MidiProcessor::jsonToMidi (c.text, 44100.0, 120.0)), c.expected);
    }
}

// Since both positions are ints and the off must come after the on, the on can be at most one
// below the largest int. Note 61 has zero duration, so it checks the one-sample minimum at the
// same extremes.
TEST_F (MidiProcessorTest, jsonToMidiKeepsSamplePositionsInRangeAtExtremeRatesAndTempos)
{
    const juce::String text ("[[60, 4800000, 4800000, 100], [61, 0, 0, 100]]");
    for (const auto rate : { 1.0e-300, 1.0, 1.0e300 })
    {
        for (const auto tempo : { 1.0e-300, 1.0e300 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (tempo) + " BPM");
            const auto events = eventsOf (MidiProcessor::jsonToMidi (text, rate, tempo));
            ASSERT_EQ (events.size(), 4u);

            for (const int note : { 60, 61 })
            {
                // Starting both at -1 makes a missing event fail: without a note-on the first
                // check fails, and without a note-off the second does.
                int onSample = -1, offSample = -1;
                for (const auto& e : events)
                    if (e.note == note)
                        (e.status == 0x90 ? onSample : offSample) = e.sample;

                EXPECT_GE (onSample, 0);
                EXPECT_GT (offSample, onSample);
            }
        }
    }
}

TEST (describeMidiBuffer, countsEventKindsAndListsTheFirstEightNoteOns)
{
    EXPECT_EQ (describeMidiBuffer ({}), "events=0");
    EXPECT_EQ (describeMidiBuffer (bufferOf ({ { 10, 0xb0, 7, 100 } })),
               "events=1, noteOn=0, noteOff=0, other=1, sampleRange=10-10");

    // The note-on with velocity 0 at sample 5 counts as a note-off, so there are two of those. The
    // loop adds nine note-ons on channels 0 to 8. The last one, note 68 at sample 108, enters the
    // count and the range but not the list of eight.
    std::vector<Event> events { { 5, 0x90, 50, 0 }, { 7, 0x81, 50, 0 }, { 9, 0xe0, 0, 64 } };
    for (int i = 0; i < 9; ++i)
        events.push_back ({ 100 + i, 0x90 | i, 60 + i, 10 + i });

    EXPECT_EQ (describeMidiBuffer (bufferOf (events)),
               "events=12, noteOn=9, noteOff=2, other=1, sampleRange=5-108, firstNotes=["
               "note 60 vel 10 samp 100, note 61 vel 11 samp 101, note 62 vel 12 samp 102, note 63 vel 13 samp 103, "
               "note 64 vel 14 samp 104, note 65 vel 15 samp 105, note 66 vel 16 samp 106, note 67 vel 17 samp 107]");
}

TEST (nearestPitchInClasses, movesByTheFewestSemitonesAndStaysInsideTheMidiRange)
{
    struct Case
    {
        int pitch;
        std::vector<int> classes;
        int expected;
    };
    // Each class is tried in both directions, and results outside 0 to 127 do not count: from 127,
    // class 0 is 5 up at 132 but must go 7 down to 120. Negative elements wrap to a class from 0
    // to 11, so -1 is 11, and the lowest int is 4, which takes 60 to 64. An empty list leaves the
    // pitch alone.
    const Case cases[] = {
        { 61, { 60, 64, 67 }, 60 },
        { 66, { 60 }, 60 },   // a tritone goes down
        { 127, { 0 }, 120 },
        { -3, { 0 }, 0 },
        { 5, {}, 5 },
        { 62, { 60, 64 }, 60 },   // equal distance: the earlier element wins
        { 62, { 64, 60 }, 64 },
        { 61, { -1 }, 59 },   // elements count by their pitch class
        { 70, { 19, 4 }, 67 },
        { 128, { 0 }, 120 },
        { 126, { 11 }, 119 },
        { std::numeric_limits<int>::min(), { 0 }, 0 },
        { std::numeric_limits<int>::max(), { 0 }, 120 },
        { 60, { std::numeric_limits<int>::min() }, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pitch);
        EXPECT_EQ (nearestPitchInClasses (c.pitch, c.classes), c.expected);
    }
}
