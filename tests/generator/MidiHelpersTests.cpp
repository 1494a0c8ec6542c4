#include "generator/MidiHelpers.h"

#include <gtest/gtest.h>

namespace
{
    juce::String describe (const juce::MidiBuffer& midi)
    {
        juce::StringArray parts;
        for (const auto event : midi)
            parts.add (juce::String (event.samplePosition) + ":" + juce::String::toHexString (event.data, event.numBytes, 0));
        return parts.joinIntoString (" ");
    }

    juce::MidiBuffer makeBuffer (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
    {
        juce::MidiBuffer midi;
        for (const auto& [position, message] : events)
            midi.addEvent (message, position);
        return midi;
    }

    const auto on = [] (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); };
    const auto off = [] (int note) { return juce::MidiMessage::noteOff (1, note, (juce::uint8) 64); };
    const int major[7] = { 0, 2, 4, 5, 7, 9, 11 };
}

TEST (truncateMidiAtSample, keepsWhatLiesBeforeTheLimitAndClosesHeldNotesThere)
{
    struct Case
    {
        const char* what;
        juce::MidiBuffer input;
        int limit;
        const char* expected;
    };
    const Case cases[] = {
        { "held across the limit gets a note-off at the limit",
          makeBuffer ({ { 0, on (60) }, { 200, off (60) } }), 100, "0:903c64 100:803c00" },
        { "a note-off exactly at the limit is kept",
          makeBuffer ({ { 0, on (60) }, { 100, off (60) } }), 100, "0:903c64 100:803c40" },
        { "a note-on exactly at the limit goes, and so does its note-off",
          makeBuffer ({ { 100, on (60) }, { 100, off (60) } }), 100, "" },
        { "a stray note-off without a sounding note is dropped",
          makeBuffer ({ { 10, off (61) } }), 100, "" },
        { "a velocity-0 note-on counts as a note-off",
          makeBuffer ({ { 0, on (60) }, { 50, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0) } }), 100, "0:903c64 50:903c00" },
        { "other events at the limit stay, later ones go",
          makeBuffer ({ { 100, juce::MidiMessage::controllerEvent (1, 7, 90) }, { 101, juce::MidiMessage::controllerEvent (1, 7, 10) } }),
          100, "100:b0075a" },
        { "two held notes of one pitch close twice, channels and pitches ascending",
          makeBuffer ({ { 0, juce::MidiMessage::noteOn (2, 50, (juce::uint8) 90) }, { 0, on (62) }, { 5, on (62) } }),
          10, "0:91325a 0:903e64 5:903e64 10:803e00 10:803e00 10:813200" },
        { "a limit of 0 copies the buffer unchanged",
          makeBuffer ({ { 0, on (60) }, { 200, off (60) } }), 0, "0:903c64 200:803c40" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (truncateMidiAtSample (c.input, c.limit)), juce::String (c.expected)) << c.what;
}

TEST (filterNotesByPitchRange, dropsOnlyNoteEventsOutsideTheRangeAndCountsThem)
{
    const auto input = makeBuffer ({ { 0, on (40) }, { 0, on (60) }, { 5, juce::MidiMessage::controllerEvent (1, 1, 3) }, { 10, off (40) }, { 10, off (60) } });
    const auto result = filterNotesByPitchRange (input, 50, 70);
    EXPECT_EQ (describe (result.midi), "0:903c64 5:b00103 10:803c40");
    EXPECT_EQ (result.kept, 2);
    EXPECT_EQ (result.removed, 2);
}

TEST (noteRangeForPreset, mapsPresetsToTheirRanges)
{
    struct Case
    {
        int preset;
        int minPitch;
        int maxPitch;
    };
    const Case cases[] = { { 0, 12, 59 }, { 1, 60, 83 }, { 2, 12, 120 }, { 3, 30, 40 }, { -1, 12, 120 }, { 9, 12, 120 } };
    for (const auto& c : cases)
    {
        const auto range = noteRangeForPreset (c.preset, 30, 40);
        EXPECT_EQ (range.minPitch, c.minPitch) << c.preset;
        EXPECT_EQ (range.maxPitch, c.maxPitch) << c.preset;
    }
}

TEST (snapPitchToScale, movesToTheNearestScalePitchLowerFirst)
{
    struct Case
    {
        int pitch;
        int root;
        int expected;
    };
    const Case cases[] = {
        { 61, 0, 60 },   // a tie: the lower neighbour wins
        { 60, 0, 60 },
        { -5, 0, 0 },      // clamped first
        { 130, 0, 127 },   // 127 is G
        { 63, 2, 62 },     // D major: D# lies between D and E
        { 61, 2, 61 },     // C# is in D major
    };
    for (const auto& c : cases)
        EXPECT_EQ (snapPitchToScale (c.pitch, c.root, major), c.expected) << c.pitch << " root " << c.root;

    EXPECT_EQ (pitchClass (-1), 11);
    EXPECT_TRUE (isPitchInScale (71, 0, major));
    EXPECT_FALSE (isPitchInScale (70, 0, major));
}

TEST (barsToMilliseconds, fourBeatsPerBarAnd120WithoutATempo)
{
    EXPECT_DOUBLE_EQ (barsToMilliseconds (2.0, 120.0), 4000.0);
    EXPECT_DOUBLE_EQ (barsToMilliseconds (1.0, 60.0), 4000.0);
    EXPECT_DOUBLE_EQ (barsToMilliseconds (1.0, 0.0), 2000.0);
}
