/*
 * Tests the shuffle in three layers: cutting a track into units, reordering and retiming those
 * units, and running the whole algorithm from MIDI file to MIDI file. Small helpers build tracks
 * and units from short number tables and reduce results to plain values that can be compared and
 * printed. Tests that depend on chance replay the same seed through a second SeededRandom and also
 * compare the next raw value, so both the order and the number of draws are pinned. The file tests
 * fix the clock that seeding reads, which makes their output repeatable.
 */
#include "algorithms/AlgorithmManager.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/ChordMelodyShuffleAlgorithm.h"
#include "algorithms/ChordMelodyShuffleAnalysis.h"
#include "algorithms/ChordMelodyShuffleReordering.h"
#include "core/SettingsManager.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"
#include "theory/SeededRandom.h"

#include <algorithm>
#include <limits>
#include <map>

namespace mtf = midi_test_files;
using namespace chord_melody_shuffle;

namespace
{
    // A quarter is 480 ticks, so an eighth is 240, a sixteenth 120 and a 4/4 bar 1920. The literal
    // ticks in the tables below are based on these values.
    constexpr int ppq = 480;
    constexpr int bar = 4 * ppq;

    // Shorthand for one row in a test table: pitch, start and length in ticks. The other note
    // fields are filled in by makeTrack.
    struct N
    {
        int pitch;
        int startTick;
        int durationTicks;
    };

    // Keeps the notes in the order given and does no sorting, so a test can hand over a track
    // whose notes are out of time order.
    NoteTrack makeTrack (const std::vector<N>& notes, int ticksPerQuarter = ppq)
    {
        NoteTrack track;
        track.ticksPerQuarter = ticksPerQuarter;
        for (const auto& n : notes)
            track.notes.push_back ({ n.pitch, n.startTick, n.durationTicks, 100, 0 });
        return track;
    }

    // The bounds are stored as given and not checked against the notes. Some tests depend on that,
    // for example a unit starting at 1000 that holds a note at 900, or units whose end is 0.
    ShuffleUnit makeUnit (int startTick, int endTick, const std::vector<N>& notes, const juce::String& label = {})
    {
        ShuffleUnit unit;
        unit.startTick = startTick;
        unit.endTick = endTick;
        unit.notes = makeTrack (notes).notes;
        unit.label = label;
        return unit;
    }

    // What the segmentation tests compare of a unit: its bounds and its pitches in stored order.
    // Order counts, because merging must put notes in front of or behind the others. Labels and
    // note lengths are left out.
    struct Span
    {
        int startTick;
        int endTick;
        std::vector<int> pitches;   // in unit order

        bool operator== (const Span& other) const
        {
            return startTick == other.startTick && endTick == other.endTick && pitches == other.pitches;
        }
    };

    // GoogleTest picks this up by argument lookup and prints a failing span as "[0, 960) { 60 64
    // }" instead of as raw bytes.
    std::ostream& operator<< (std::ostream& out, const Span& span)
    {
        out << "[" << span.startTick << ", " << span.endTick << ") {";
        for (auto pitch : span.pitches)
            out << " " << pitch;
        return out << " }";
    }

    // Units keep their order and are not sorted, so a comparison also checks the order in which a
    // segmenter returns them.
    std::vector<Span> spans (const std::vector<ShuffleUnit>& units)
    {
        std::vector<Span> result;
        for (const auto& unit : units)
        {
            Span span { unit.startTick, unit.endTick, {} };
            for (const auto& note : unit.notes)
                span.pitches.push_back (note.pitch);
            result.push_back (span);
        }
        return result;
    }

    std::vector<juce::String> labels (const std::vector<ShuffleUnit>& units)
    {
        std::vector<juce::String> result;
        for (const auto& unit : units)
            result.push_back (unit.label);
        return result;
    }

    // A note reduced to pitch, start and length, for tests that check exact timing. Two notes that
    // differ only in channel compare equal here.
    struct Timed
    {
        int pitch;
        int startTick;
        int durationTicks;

        bool operator== (const Timed& other) const
        {
            return pitch == other.pitch && startTick == other.startTick && durationTicks == other.durationTicks;
        }
    };

    std::ostream& operator<< (std::ostream& out, const Timed& note)
    {
        return out << "{" << note.pitch << " @" << note.startTick << " +" << note.durationTicks << "}";
    }

    // Keeps the order of the notes, so the expected lists in the retiming tests also pin the order
    // in which notes come back.
    std::vector<Timed> timed (const std::vector<MidiNote>& notes)
    {
        std::vector<Timed> result;
        for (const auto& note : notes)
            result.push_back ({ note.pitch, note.startTick, note.durationTicks });
        return result;
    }

    /** The pitch content of each bar (sorted pitches joined), bars 0 .. count - 1. */
    std::vector<juce::String> barContents (const std::vector<MidiNote>& notes, int count, int barTicks = bar)
    {
        // The result has exactly count entries, one per bar. A bar without note starts gives an
        // empty string, and a note belongs to the bar it starts in, even if it rings into the next
        // one.
        std::vector<std::vector<int>> pitches ((size_t) count);
        for (const auto& note : notes)
            if (note.startTick / barTicks < count)
                pitches[(size_t) (note.startTick / barTicks)].push_back (note.pitch);

        std::vector<juce::String> contents;
        // Inside this loop bar is the pitch list of one bar and hides the tick constant of the
        // same name.
        for (auto& bar : pitches)
        {
            // Sorting makes the text independent of the order of notes within the bar, while
            // repeated pitches stay: 60, 64, 67, 64 becomes "60,64,64,67".
            std::sort (bar.begin(), bar.end());
            juce::StringArray parts;
            for (auto p : bar)
                parts.add (juce::String (p));
            contents.push_back (parts.joinIntoString (","));
        }
        return contents;
    }

    /** Four quarter notes of the given pitches starting at the given bar. */
    std::vector<mtf::Note> quarterBar (int barIndex, std::initializer_list<int> pitches, int channel = 1)
    {
        // Each note lasts 420 ticks, 60 short of the beat, so repeated pitches do not touch and
        // the last note ends before the bar line. The counter beat moves on with each pitch: in
        // bar 1 the notes start at 1920, 2400, 2880 and 3360.
        std::vector<mtf::Note> notes;
        int beat = 0;
        for (auto pitch : pitches)
            notes.push_back ({ pitch, barIndex * bar + ppq * beat++, ppq - 60, channel });
        return notes;
    }

    // Appends the parts one after another without sorting them by time.
    std::vector<mtf::Note> join (std::initializer_list<std::vector<mtf::Note>> parts)
    {
        std::vector<mtf::Note> all;
        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());
        return all;
    }

    /** One bar of drums on sixteenths: kicks, snares and hats, plus a low kick (variant bit 0)
        and a crash (bit 1), so that the four variants differ in content; every bar's last hat
        ends at the bar end. */
    std::vector<mtf::Note> drumBar (int barIndex, int variant, int channel = 10)
    {
        // Variants 0 to 3 give 13, 14, 14 and 15 notes on at most five different pitches, which
        // stays below the seven that isDrumTrack is tested to reject.
        std::vector<mtf::Note> notes;
        const auto start = barIndex * bar;
        // Multiplies before dividing: step (15) is start + 15 * 480 / 4 = start + 1800.
        const auto step = [start] (int sixteenth) { return start + sixteenth * ppq / 4; };
        for (int s = 0; s < 16; s += 2)
            notes.push_back ({ 42, step (s), ppq / 4, channel });
        // The loop above stops at sixteenth 14, which would end at tick 1800. This extra hat runs
        // from 1800 to 1920, so each bar sounds to its very end and needs no stretching when it
        // trades places with another.
        notes.push_back ({ 42, step (15), ppq / 4, channel });
        notes.push_back ({ 36, step (0), ppq / 4, channel });
        notes.push_back ({ 36, step (8), ppq / 4, channel });
        notes.push_back ({ 38, step (4), ppq / 4, channel });
        notes.push_back ({ 38, step (12), ppq / 4, channel });
        if ((variant & 1) != 0)
            notes.push_back ({ 35, step (10), ppq / 4, channel });
        if ((variant & 2) != 0)
            notes.push_back ({ 49, step (6), ppq / 4, channel });
        return notes;
    }

    // JUCE returns a void var for text it cannot parse and reports no error here, so a typing
    // mistake in a JSON literal would make a test run with default settings.
    juce::var params (const juce::String& json)
    {
        return juce::JSON::parse (json);
    }

    /** The next raw output of a source after discarding draws nextDouble calls. */
    juce::uint32 rawAfterDoubles (juce::uint64 seed, int draws)
    {
        // Gives the value a source must produce next if the code under test made exactly this many
        // nextDouble calls. One draw more or fewer moves the source to another state, so comparing
        // with this value checks the draw count without any access to the code's internals.
        SeededRandom reference (seed);
        for (int i = 0; i < draws; ++i)
            reference.nextDouble();
        return reference.nextRaw();
    }
}

//==============================================================================
// Analysis

TEST (ChordMelodyShuffleAnalysis, labelSegments_twoBarRiffPlayedTwiceIsLabelledABAB)
{
    // The repeat plays the same pitches in another order and with other lengths: only the
    // pitch content counts.
    const auto track = makeTrack ({
        { 60, 0, 400 },
        { 64, 480, 400 },
        { 67, 960, 400 },
        { 64, 1440, 400 },
        { 62, bar, 400 },
        { 65, bar + 480, 400 },
        { 69, bar + 960, 800 },
        { 67, 2 * bar, 200 },
        { 64, 2 * bar + 480, 200 },
        { 60, 2 * bar + 960, 200 },
        { 64, 2 * bar + 1440, 200 },
        { 69, 3 * bar, 400 },
        { 65, 3 * bar + 480, 400 },
        { 62, 3 * bar + 960, 800 },
    });

    // Each bar becomes one unit, so the labels below can be read bar by bar.
    auto units = segmentByBars (track, ppq);
    labelSegments (units);

    EXPECT_EQ (labels (units), (std::vector<juce::String> { "A", "B", "A", "B" }));
    // The key is sorted and keeps duplicates. Bar 0 plays 60, 64, 67, 64 and bar 2 plays 67, 64,
    // 60, 64, so both give "60,64,64,67" and share a label.
    EXPECT_EQ (makePitchKey (units[0]), "60,64,64,67");
    EXPECT_EQ (makePitchKey (units[3]), "62,65,69");
}

// Labels are given out by first appearance of a content. Up to the sixty-third content the label
// is one character counted on from 'A', running through punctuation and lower case; after that it
// is "#" and the content's index.
TEST (ChordMelodyShuffleAnalysis, labelSegments_continuesByCharacterCodeAndNumbersContentsPastTheSixtyThird)
{
    std::vector<ShuffleUnit> units;
    // Seventy units with one pitch each, 0 to 69, give seventy different contents, enough to go
    // past the point where single characters end.
    for (int i = 0; i < 70; ++i)
        units.push_back (makeUnit (i * bar, (i + 1) * bar, { { i, i * bar, 100 } }));
    units.push_back (makeUnit (70 * bar, 71 * bar, { { 0, 70 * bar, 100 } }));   // content of unit 0 again

    labelSegments (units);

    struct Case
    {
        size_t unit;
        juce::String label;
    };
    // Content 26 is character 65 + 26 = 91, "[", and content 62 is 65 + 62 = 127, the last single
    // character. Content 63 would be 128 and becomes "#63". Unit 70 repeats the pitch of unit 0,
    // so it takes "A" again and not a new number.
    const Case cases[] = {
        { 0, "A" },
        { 25, "Z" },
        { 26, "[" },
        { 31, "`" },
        { 32, "a" },
        { 62, juce::String::charToString ((juce::juce_wchar) 127) },
        { 63, "#63" },
        { 69, "#69" },
        { 70, "A" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.unit);
        EXPECT_EQ (units[c.unit].label, c.label);
    }
}

TEST (ChordMelodyShuffleAnalysis, isDrumTrack_needsFewPitchesShortNotesAndKitKeys)
{
    // Two kit pitches in turn, 100 ticks long on each eighth: few pitches, short notes and kit
    // keys together, so it must count as drums.
    std::vector<N> groove;
    for (int i = 0; i < 8; ++i)
        groove.push_back ({ i % 2 == 0 ? 36 : 42, i * 240, 100 });

    struct Case
    {
        const char* what;
        std::vector<N> notes;
        bool expected;
    };
    // The rejected cases with notes break one condition while the rest hold. Both shares are
    // strict limits: 3 short notes of 5 are exactly 60 % and fail, 4 of 6 are about 67 % and pass;
    // 1 kit note of 2 is exactly half and fails.
    const Case cases[] = {
        { "kick and hats in eighths", groove, true },
        { "no notes", {}, false },
        { "melodic pitches", { { 60, 0, 100 }, { 62, 240, 100 }, { 64, 480, 100 } }, false },
        { "long kit notes", { { 36, 0, 480 }, { 38, 480, 480 }, { 42, 960, 480 } }, false },
        { "seven distinct kit pitches", { { 35, 0, 60 }, { 36, 60, 60 }, { 38, 120, 60 }, { 40, 180, 60 }, { 41, 240, 60 }, { 42, 300, 60 }, { 43, 360, 60 } }, false },
        { "exactly 60 % short is not enough", { { 36, 0, 60 }, { 36, 100, 60 }, { 36, 200, 60 }, { 36, 300, 480 }, { 36, 900, 480 } }, false },
        { "just over 60 % short", { { 36, 0, 60 }, { 36, 100, 60 }, { 36, 200, 60 }, { 36, 300, 60 }, { 36, 400, 480 }, { 36, 900, 480 } }, true },
        { "exactly half on kit keys is not enough", { { 36, 0, 60 }, { 60, 100, 60 } }, false },
        { "ticks of a quarter are not short", { { 36, 0, 480 }, { 38, 480, 480 } }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (isDrumTrack (makeTrack (c.notes), ppq), c.expected);
    }

    // Channels in a NoteTrack count from 0, so 9 is MIDI channel ten. The groove must be
    // recognised there as it was on channel 0.
    auto onChannelTen = makeTrack (groove);
    for (auto& note : onChannelTen.notes)
        note.channel = 9;
    EXPECT_TRUE (isDrumTrack (onChannelTen, ppq));
}

TEST (ChordMelodyShuffleAnalysis, segmentByBars_givesWholeBarsThatHaveNoteStartsOnly)
{
    // The notes are out of time order on purpose. The 60 rings for 3000 ticks, right through bar
    // 1, and the 62 starts one tick before the bar line and crosses it, so the test separates
    // where a note starts from where it sounds.
    const auto units = segmentByBars (makeTrack ({ { 64, 2 * bar + 10, 100 }, { 60, 0, 3000 }, { 62, bar - 1, 10 } }), ppq);

    // Bar 1 has no note start and gets no unit, although the 60 still sounds in it. The units end
    // at the bar line, not at the end of their notes, and come back in time order.
    EXPECT_EQ (spans (units), (std::vector<Span> { { 0, bar, { 60, 62 } }, { 2 * bar, 3 * bar, { 64 } } }));
}

// A cluster of at least two notes counts as a chord and a single note is loose. Each loose note
// must end up in some unit, so that a later shuffle loses nothing.
TEST (ChordMelodyShuffleAnalysis, segmentByChords_groupsOnsetClustersAndHandsLooseNotesToTheirNeighbours)
{
    struct Case
    {
        const char* what;
        std::vector<N> notes;
        std::vector<Span> expected;
    };
    // The window of 480 / 4 = 120 ticks is measured from the first note of the cluster, not from
    // the previous one: the note at 121 is one tick after its neighbour at 120 and still opens a
    // new cluster. The last unit ends where its longest note does, as in 970 + 1200 = 2170, and a
    // loose note can push that end out, as in 960 + 960 = 1920.
    const Case cases[] = {
        { "clusters within a sixteenth of their first onset; ends at the next start, the last at its latest end",
          { { 60, 0, 960 }, { 64, 120, 900 }, { 67, 960, 400 }, { 71, 970, 1200 } },
          { { 0, 960, { 60, 64 } }, { 960, 2170, { 67, 71 } } } },
        { "120 ticks after the first onset still joins, 121 starts a new cluster",
          { { 60, 0, 100 }, { 64, 0, 100 }, { 67, 120, 100 }, { 72, 121, 100 }, { 74, 125, 100 } },
          { { 0, 121, { 60, 64, 67 } }, { 121, 225, { 72, 74 } } } },
        { "loose notes before the first chord go in front and move its start",
          { { 50, 0, 100 }, { 52, 480, 100 }, { 60, 960, 480 }, { 64, 960, 480 } },
          { { 0, 1440, { 50, 52, 60, 64 } } } },
        { "loose notes between chords join the previous chord",
          { { 60, 0, 480 }, { 64, 0, 480 }, { 72, 480, 240 }, { 62, 960, 480 }, { 65, 960, 480 } },
          { { 0, 960, { 60, 64, 72 } }, { 960, 1440, { 62, 65 } } } },
        { "loose notes after the last chord join it and can extend its end",
          { { 60, 0, 480 }, { 64, 0, 480 }, { 72, 960, 960 } },
          { { 0, 1920, { 60, 64, 72 } } } },
        { "loose notes only form one unit",
          { { 60, 480, 100 }, { 62, 960, 100 }, { 64, 1440, 100 } },
          { { 480, 1540, { 60, 62, 64 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (spans (segmentByChords (makeTrack (c.notes), ppq)), c.expected);
    }
}

// The threshold depends on the gaps between note starts, so each case is built around its mean or
// its largest gap. The three notes of the first case stay together even with a gap of 6000 ticks,
// because so short a track is not split.
TEST (ChordMelodyShuffleAnalysis, segmentByPhrases_splitsAtGapsAboveTheThresholdOrFallsBackToBars)
{
    struct Case
    {
        const char* what;
        std::vector<N> notes;
        std::vector<Span> expected;
    };
    const Case cases[] = {
        { "three notes or fewer are one phrase to the last note's end",
          { { 60, 0, 100 }, { 62, 3000, 100 }, { 64, 9000, 50 } },
          { { 0, 9050, { 60, 62, 64 } } } },
        // Gaps 480 x 7: threshold 2 x ppq, one phrase, so runs per bar.
        { "evenly spaced quarters stay one phrase and fall back to bars",
          { { 60, 0, 400 }, { 62, 480, 400 }, { 64, 960, 400 }, { 65, 1440, 400 }, { 67, 1920, 400 }, { 69, 2400, 400 }, { 71, 2880, 400 }, { 72, 3360, 900 } },
          { { 0, 1840, { 60, 62, 64, 65 } }, { 1920, 4260, { 67, 69, 71, 72 } } } },
        // Largest gap 3360 > 4 ppq: threshold max (1.5 x 1056, 480) = 1584.
        { "a long rest splits at one and a half times the mean gap",
          { { 60, 0, 400 }, { 62, 480, 400 }, { 64, 960, 400 }, { 65, 1440, 400 }, { 67, 4800, 400 }, { 69, 5280, 400 } },
          { { 0, 4800, { 60, 62, 64, 65 } }, { 4800, 5680, { 67, 69 } } } },
        // Mean gap 196 < ppq / 2: threshold 2.5 x 196 = 490; the gap of 500 splits.
        { "fast notes split at two and a half times the mean gap",
          { { 60, 0, 100 }, { 62, 120, 100 }, { 64, 240, 100 }, { 65, 360, 100 }, { 67, 860, 100 }, { 69, 980, 100 } },
          { { 0, 860, { 60, 62, 64, 65 } }, { 860, 1080, { 67, 69 } } } },
        // Mean gap 204 < ppq / 2: threshold 510; the gap of 500 does not split, one bar, one unit.
        { "a gap at the threshold does not split",
          { { 60, 0, 100 }, { 62, 120, 100 }, { 64, 240, 100 }, { 65, 360, 100 }, { 67, 860, 100 }, { 69, 1020, 100 } },
          { { 0, 1120, { 60, 62, 64, 65, 67, 69 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (spans (segmentByPhrases (makeTrack (c.notes), ppq)), c.expected);
    }
}

// Chord times are in seconds and the list need not be in time order. A chord that gives no unit
// still uses up its index, which shows in the labels.
TEST (ChordMelodyShuffleAnalysis, segmentByPrecomputedChords_cutsNotesIntoRoundedChordSpansLabelledByRootTypeAndIndex)
{
    // At 120 BPM and 480 ticks per quarter a second is 960 ticks.
    const std::vector<PrecomputedChordSegment> chords {
        { 0, "major", 0.0, 1.0 },   // [0, 960)
        { 5, "major", 1.0, 1.0 },   // no ticks: skipped
        { 2, "minor", 5.0, 6.0 },   // no notes: no unit
        { 9, "minor", 1.0, 2.0 },   // [960, 1920)
    };
    // The 72 lasts from 500 to 1500 and so crosses the chord change at 960. The 64 lasts until
    // 2960 and so runs past the last chord that has notes.
    const auto track = makeTrack ({ { 60, 0, 480 }, { 72, 500, 1000 }, { 64, 960, 2000 }, { 67, 1900, 10 } });

    const auto units = segmentByPrecomputedChords (track, ppq, chords, 120.0);

    ASSERT_EQ (units.size(), 2u);
    // The number at the end is the position in the chord list, not among the units: the second
    // unit comes from entry 3, because entries 1 and 2 gave none.
    EXPECT_EQ (labels (units), (std::vector<juce::String> { "0major_0", "9minor_3" }));
    // The long 72 plays its head in the first chord (cut at 960) and its tail in the second.
    EXPECT_EQ (timed (units[0].notes), (std::vector<Timed> { { 60, 0, 480 }, { 72, 500, 460 } }));
    // The tail of the 72 is 1500 - 960 = 540 ticks long. The 64 would last 2000 ticks and is cut
    // to 1920 - 960 = 960. The 67 lies inside the span and keeps its length.
    EXPECT_EQ (timed (units[1].notes), (std::vector<Timed> { { 72, 960, 540 }, { 64, 960, 960 }, { 67, 1900, 10 } }));
    EXPECT_EQ (units[1].startTick, 960);
    EXPECT_EQ (units[1].endTick, 1920);
}

TEST (ChordMelodyShuffleAnalysis, segmentByPrecomputedChords_roundsHalfTicksAwayFromZeroAndFallsBackTo120Bpm)
{
    // At 60 BPM and 2 ticks per quarter a second is 2 ticks: 1.25 s is 2.5 ticks, rounded to 3.
    const std::vector<PrecomputedChordSegment> chords { { 0, "major", 0.0, 1.25 }, { 7, "major", 1.25, 4.0 } };
    // The 65 at tick 6 is there for the 120 BPM half of the test, where the second chord starts at
    // tick 5. Without it no note would sound in that chord and there would be no second unit.
    const auto track = makeTrack ({ { 60, 0, 2 }, { 62, 2, 2 }, { 64, 3, 2 }, { 65, 6, 2 } }, 2);

    // Rounding half to even would turn 2.5 into 2, so the 3 checked below pins rounding away from
    // zero. The end of one chord and the start of the next are the same time and must give the
    // same tick, or there would be a gap or an overlap.
    const auto atSixty = segmentByPrecomputedChords (track, 2, chords, 60.0);
    ASSERT_EQ (atSixty.size(), 2u);
    EXPECT_EQ (atSixty[0].endTick, 3);
    EXPECT_EQ (atSixty[1].startTick, 3);
    EXPECT_EQ (atSixty[1].endTick, 8);

    // A tempo of 0 or less means 120: four ticks a second, 1.25 s is exactly 5.
    for (auto tempo : { 0.0, -10.0 })
    {
        // At four ticks a second the second chord runs from 1.25 s to 4 s, which is tick 5 to tick
        // 16.
        const auto units = segmentByPrecomputedChords (track, 2, chords, tempo);
        ASSERT_EQ (units.size(), 2u);
        EXPECT_EQ (units[0].endTick, 5);
        EXPECT_EQ (units[1].endTick, 16);
    }
}

TEST (ChordMelodyShuffleAnalysis, segmentByPrecomputedChords_skipsChordsWhoseTimesAreNotTicks)
{
    // Not a number and infinity have no tick, and 1.0e12 seconds at 960 ticks each is far beyond
    // an int. Converting such a double to int is undefined behaviour in C++, so these entries must
    // be skipped before the conversion.
    const std::vector<PrecomputedChordSegment> chords {
        { 0, "major", std::numeric_limits<double>::quiet_NaN(), 1.0 },
        { 0, "major", 0.0, std::numeric_limits<double>::infinity() },
        { 0, "major", -1.0e12, 1.0e12 },
        { 4, "minor", 0.0, 1.0 },
    };

    const auto units = segmentByPrecomputedChords (makeTrack ({ { 60, 0, 100 } }), ppq, chords, 120.0);

    ASSERT_EQ (units.size(), 1u);
    // The three skipped chords still count, so the usable one keeps index 3.
    EXPECT_EQ (units[0].label, "4minor_3");
}

// Checks both directions of a merge: forwards, where the short unit's notes go in front, and
// backwards for the last unit, where they go behind. In both directions the notes stay in the
// order the units had.
TEST (ChordMelodyShuffleAnalysis, mergeShortSegments_foldsUnitsShorterThanAnEighthOfTheLengthIntoANeighbour)
{
    // Threshold 480 / 8 = 60 ticks.
    struct Case
    {
        const char* what;
        std::vector<ShuffleUnit> units;
        std::vector<Span> expected;
    };
    // In the row of short units, [0, 20) joins [20, 40) to give [0, 40), which is still under 60
    // and so joins the next one: [0, 80) is long enough and the merging stops. In the step back
    // case [960, 980) and [980, 1000) first become [960, 1000), which is 40 ticks long and now
    // last, so it goes into the unit before it. A merge never pulls an end back: the overlapping
    // unit keeps 960, not 520.
    const Case cases[] = {
        { "a short unit goes in front of the next one, which takes its start",
          { makeUnit (0, 59, { { 50, 0, 59 } }), makeUnit (59, 960, { { 60, 59, 900 } }) },
          { { 0, 960, { 50, 60 } } } },
        { "60 ticks are long enough",
          { makeUnit (0, 60, { { 50, 0, 60 } }), makeUnit (60, 960, { { 60, 60, 900 } }) },
          { { 0, 60, { 50 } }, { 60, 960, { 60 } } } },
        { "short units in a row merge until the result is long enough",
          { makeUnit (0, 20, { { 50, 0, 20 } }), makeUnit (20, 40, { { 51, 20, 20 } }), makeUnit (40, 80, { { 52, 40, 40 } }),
            makeUnit (80, 960, { { 60, 80, 880 } }) },
          { { 0, 80, { 50, 51, 52 } }, { 80, 960, { 60 } } } },
        { "a short last unit goes after the previous one, which takes its end",
          { makeUnit (0, 960, { { 60, 0, 960 } }), makeUnit (960, 1000, { { 62, 960, 40 } }) },
          { { 0, 1000, { 60, 62 } } } },
        { "a short last unit inside an overlapping previous one leaves that unit's end",
          { makeUnit (0, 960, { { 60, 0, 960 } }), makeUnit (500, 520, { { 62, 500, 20 } }) },
          { { 0, 960, { 60, 62 } } } },
        { "the walk steps back after merging into the previous unit",
          { makeUnit (0, 960, { { 60, 0, 960 } }), makeUnit (960, 980, { { 61, 960, 20 } }), makeUnit (980, 1000, { { 62, 980, 20 } }) },
          { { 0, 1000, { 60, 61, 62 } } } },
        { "one unit is left alone, however short",
          { makeUnit (0, 10, { { 60, 0, 10 } }) },
          { { 0, 10, { 60 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Merging works in place and the table is const, so each case merges a copy.
        auto units = c.units;
        mergeShortSegments (units, ppq);
        EXPECT_EQ (spans (units), c.expected);
    }
}

TEST (ChordMelodyShuffleAnalysis, chooseTrackUnits_picksTheGroupingByDrumsChordsAndMode)
{
    // Sixteen eighths are 16 * 240 = 3840 ticks, two bars, hence the two units expected for the
    // drum cases.
    std::vector<N> drums;
    for (int i = 0; i < 16; ++i)
        drums.push_back ({ i % 4 == 0 ? 36 : 42, i * 240, 100 });
    const std::vector<N> melody { { 60, 0, 400 }, { 62, 480, 400 }, { 64, 960, 400 }, { 65, 1440, 400 }, { 67, bar, 400 } };
    // At 120 BPM these are ticks [0, 960) and [960, 2880). The melody has notes in both, which
    // gives two units.
    const std::vector<PrecomputedChordSegment> chords { { 0, "major", 0.0, 1.0 }, { 7, "major", 1.0, 3.0 } };
    const std::vector<PrecomputedChordSegment> none;

    // Starts 0, 24, 1000, 2000: one pair of three within 24 ticks, a ratio of 1/3 > 0.3.
    const std::vector<N> oneCloseOnsetPair { { 60, 0, 100 }, { 64, 24, 100 }, { 67, 1000, 100 }, { 72, 2000, 100 } };
    // One tick further apart than the pair above, so none of the three neighbouring pairs counts
    // as close and the ratio falls from 1/3 to 0.
    const std::vector<N> noCloseOnsetPair { { 60, 0, 100 }, { 64, 25, 100 }, { 67, 1000, 100 }, { 72, 2000, 100 } };

    // The table points at its chord lists, which are shared between cases and live until the end
    // of the test. The flag fromChords tells apart two ways to the same kind: chords given by the
    // caller and chords found from the note onsets.
    struct Case
    {
        const char* what;
        std::vector<N> notes;
        ShuffleMode mode;
        const std::vector<PrecomputedChordSegment>* chords;
        TrackKind kind;
        bool fromChords;
        size_t units;
    };
    // The order of the rules shows in the combinations: in automatic mode drums win over given
    // chords, while on a melody given chords win even over an explicitly chosen phrases mode. In
    // chords mode the notes at 1000 and 2000 are loose and join the first chord, which leaves one
    // unit.
    const Case cases[] = {
        { "drums in automatic mode: by bars", drums, ShuffleMode::automatic, &none, TrackKind::drums, false, 2 },
        { "drums in automatic mode ignore precomputed chords", drums, ShuffleMode::automatic, &chords, TrackKind::drums, false, 2 },
        { "drums in bars mode are bars", drums, ShuffleMode::bars, &none, TrackKind::bars, false, 2 },
        { "precomputed chords win over the phrases mode", melody, ShuffleMode::phrases, &chords, TrackKind::chords, true, 2 },
        { "chords mode", oneCloseOnsetPair, ShuffleMode::chords, &none, TrackKind::chords, false, 1 },
        { "automatic: close onsets make chords", oneCloseOnsetPair, ShuffleMode::automatic, &none, TrackKind::chords, false, 1 },
        { "automatic: 25 ticks apart is a melody", noCloseOnsetPair, ShuffleMode::automatic, &none, TrackKind::phrases, false, 2 },
        { "automatic: one note is a phrase", { { 60, 0, 100 } }, ShuffleMode::automatic, &none, TrackKind::phrases, false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto chosen = chooseTrackUnits (makeTrack (c.notes), ppq, c.mode, *c.chords, 120.0);
        EXPECT_EQ (chosen.kind, c.kind);
        EXPECT_EQ (chosen.fromPrecomputedChords, c.fromChords);
        EXPECT_EQ (chosen.units.size(), c.units);
    }
}

//==============================================================================
// Reordering

TEST (ChordMelodyShuffleReordering, sortedUnitOrder_ordersIndicesByStartWithTiesByIndex)
{
    const std::vector<ShuffleUnit> units { makeUnit (960, 0, {}), makeUnit (0, 0, {}), makeUnit (960, 0, {}), makeUnit (480, 0, {}) };
    // The starts are 960, 0, 960 and 480. Units 0 and 2 share 960 and must keep their index order,
    // since otherwise the result could depend on the sort used and a seed would no longer give one
    // fixed order.
    EXPECT_EQ (sortedUnitOrder (units), (std::vector<int> { 1, 3, 0, 2 }));
}

// Supplies units of one bar each whose start tick doubles as their identity. Shuffling moves whole
// units and leaves their ticks alone, so a result can be read back as a list of original bar
// numbers.
class ShuffleUnitsTest : public ::testing::Test
{
protected:
    // Without a pattern each unit gets its own letter from 'A' on. With one, unit i takes the i-th
    // character, so "ABAB" gives a riff played twice. The pitches differ even where labels are
    // equal, which shows that the shuffle goes by label.
    static std::vector<ShuffleUnit> bars (int count, const juce::String& labelPattern = {})
    {
        std::vector<ShuffleUnit> units;
        for (int i = 0; i < count; ++i)
            units.push_back (makeUnit (i * bar, (i + 1) * bar, { { 60 + i, i * bar, 100 } },
                                       labelPattern.isEmpty() ? juce::String::charToString ((juce::juce_wchar) ('A' + i))
                                                              : labelPattern.substring (i, i + 1)));
        return units;
    }

    // Reads the original position of each unit from its start tick: bars 0, 1, 2 shuffled so that
    // the last two trade places read as 0, 2, 1.
    static std::vector<int> startOrder (const std::vector<ShuffleUnit>& units)
    {
        std::vector<int> starts;
        for (const auto& unit : units)
            starts.push_back (unit.startTick / bar);
        return starts;
    }
};

// Pins the exact order of draws. A change here, even one just as random, would give another
// shuffle for the same seed.
TEST_F (ShuffleUnitsTest, shuffleSegments_atFullDepthDrawsAGateThenAnIndexPerPositionAndStopsOnceTheOrderChanged)
{
    for (juce::uint64 seed : { 1u, 7u, 42u, 1234u })
    {
        SCOPED_TRACE (seed);
        auto units = bars (5);
        SeededRandom random (seed);
        ASSERT_TRUE (shuffleSegments (units, random, 100));

        // The recipe the variations rely on, pass by pass.
        SeededRandom reference (seed);
        std::vector<int> expected { 0, 1, 2, 3, 4 };
        int draws = 0;
        // At most three passes, each of which continues from the order the previous one left. With
        // five units a pass has four positions and so takes eight draws, or 24 for three passes.
        for (int pass = 0; pass < 3; ++pass)
        {
            for (int k = 4; k >= 1; --k)
            {
                // The gate is drawn even at full depth, where it cannot fail because nextDouble
                // stays below 1. Leaving it out would shift each later draw. The index j can equal
                // k, in which case the unit stays where it is.
                EXPECT_GT (1.0, reference.nextDouble());
                const auto j = (int) (reference.nextDouble() * (k + 1));
                std::swap (expected[(size_t) k], expected[(size_t) j]);
                draws += 2;
            }
            if (expected != std::vector<int> { 0, 1, 2, 3, 4 })
                break;
        }

        EXPECT_EQ (startOrder (units), expected);
        // The order alone would not reveal a surplus draw after the last swap, but the next raw
        // value does.
        EXPECT_EQ (random.nextRaw(), rawAfterDoubles (seed, draws));
    }
}

TEST_F (ShuffleUnitsTest, shuffleSegments_atDepthZeroMovesNothingAfterThreeGatedPasses)
{
    auto units = bars (4);
    SeededRandom random (99);

    // True here means that there were enough units to shuffle, not that one moved. A caller that
    // needs a real change has to compare the orders itself.
    EXPECT_TRUE (shuffleSegments (units, random, 0));

    EXPECT_EQ (startOrder (units), (std::vector<int> { 0, 1, 2, 3 }));
    // Four units have three positions. A closed gate takes its own draw but none for an index, so
    // three passes cost 3 * 3 = 9 draws, not 18.
    EXPECT_EQ (random.nextRaw(), rawAfterDoubles (99, 3 * 3));
}

TEST_F (ShuffleUnitsTest, shuffleSegments_moreOftenLeavesBarsInPlaceAtLowDepth)
{
    int unchangedAtOne = 0, unchangedAtHundred = 0;
    // The seeds are fixed, so both counts are the same on each run and the limits below cannot
    // fail by chance.
    for (juce::uint64 seed = 1; seed <= 200; ++seed)
    {
        auto low = bars (4);
        SeededRandom lowRandom (seed);
        shuffleSegments (low, lowRandom, 1);
        unchangedAtOne += startOrder (low) == std::vector<int> { 0, 1, 2, 3 } ? 1 : 0;

        auto full = bars (4);
        SeededRandom fullRandom (seed);
        shuffleSegments (full, fullRandom, 100);
        unchangedAtHundred += startOrder (full) == std::vector<int> { 0, 1, 2, 3 } ? 1 : 0;
    }

    EXPECT_GT (unchangedAtOne, 150);
    // At full depth one pass leaves four bars in order once in 24 times, and three passes in a row
    // about once in 13824, so hardly any of the 200 seeds should come out unchanged.
    EXPECT_LT (unchangedAtHundred, 5);
}

TEST_F (ShuffleUnitsTest, shuffleSegments_fewerThanTwoUnitsIsFalseWithoutADraw)
{
    auto one = bars (1);
    std::vector<ShuffleUnit> none;
    SeededRandom random (5);

    EXPECT_FALSE (shuffleSegments (one, random, 100));
    EXPECT_FALSE (shuffleSegments (none, random, 100));
    // The next value is still the first one of the seed, so neither call touched the source.
    EXPECT_EQ (random.nextRaw(), rawAfterDoubles (5, 0));
}

// Holds for each seed, not just for likely ones, because a last swap follows when the attempts run
// out.
TEST_F (ShuffleUnitsTest, shuffleMelodicUnits_keepsTheEndAndChangesTheLabelOrder)
{
    struct Case
    {
        const char* what;
        juce::String labels;
        bool keepEnd;
    };
    // With "ABC" and the end kept only two units can move, so each walk fails half the time. If
    // the sixth fails as well, the order is still A, B and the final swap makes it B, A. For
    // "ABAB" the swap of the outer units gives B, B, A, A.
    const Case cases[] = {
        { "riff played twice", "ABAB", false },
        { "five different bars", "ABCDE", false },
        { "five different bars, end kept", "ABCDE", true },
        { "three bars, end kept", "ABC", true },
    };

    for (const auto& c : cases)
    {
        for (juce::uint64 seed = 1; seed <= 30; ++seed)
        {
            SCOPED_TRACE (juce::String (c.what) + " seed " + juce::String ((int) seed));
            auto units = bars (c.labels.length(), c.labels);
            // The shuffle works in place and needs the original label order to judge each attempt,
            // so the untouched copy has to be taken before the call.
            const auto unshuffled = units;
            SeededRandom random (seed);
            shuffleMelodicUnits (units, unshuffled, random, c.keepEnd, 6);

            EXPECT_NE (labels (units), labels (unshuffled));
            if (c.keepEnd)
            {
                EXPECT_EQ (units.back().startTick, unshuffled.back().startTick);
            }

            // Sorting the original positions must give back the full list, which shows that no
            // unit was lost or doubled.
            auto sorted = startOrder (units);
            std::sort (sorted.begin(), sorted.end());
            EXPECT_EQ (sorted, startOrder (unshuffled));
        }
    }
}

TEST_F (ShuffleUnitsTest, shuffleMelodicUnits_withTheEndKeptTwoUnitsCannotMove)
{
    auto units = bars (2);
    const auto unshuffled = units;
    SeededRandom random (3);

    shuffleMelodicUnits (units, unshuffled, random, true, 6);

    EXPECT_EQ (startOrder (units), (std::vector<int> { 0, 1 }));
    // With the last unit held only one is left to move, so the call returns before the first draw
    // and leaves the source as it was.
    EXPECT_EQ (random.nextRaw(), rawAfterDoubles (3, 0));
}

TEST_F (ShuffleUnitsTest, shuffleMelodicUnits_equalLabelsFailEveryAttemptAndSwapTheFirstAndLastShuffledUnits)
{
    struct Case
    {
        bool keepEnd;
        std::vector<int> expected;
        int draws;
    };
    // There is no gate here, just one index draw per position. Four units have three positions, so
    // six attempts cost 18 draws; with the end kept three units take part, which makes 12.
    const Case cases[] = {
        { false, {}, 6 * 3 },
        { true, {}, 6 * 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keepEnd);
        auto units = bars (4, "AAAA");
        const auto unshuffled = units;
        SeededRandom random (11);
        shuffleMelodicUnits (units, unshuffled, random, c.keepEnd, 6);

        // Replay the six walks, then the swap of the first and the last unit being shuffled.
        SeededRandom reference (11);
        // Set up once, outside the attempts: a failed walk is not undone, and the next one goes on
        // from the order it left. Starting each attempt from the original order would give another
        // result for the same seed.
        std::vector<int> expected { 0, 1, 2, 3 };
        const auto shuffled = c.keepEnd ? 3 : 4;
        for (int attempt = 0; attempt < 6; ++attempt)
            for (int k = shuffled - 1; k >= 1; --k)
                std::swap (expected[(size_t) k], expected[(size_t) (reference.nextDouble() * (k + 1))]);
        // With the end kept this swaps positions 0 and 2, and unit 3 stays out of it.
        std::swap (expected[0], expected[(size_t) shuffled - 1]);

        EXPECT_EQ (startOrder (units), expected);
        // The units have moved, yet the labels read the same, which is why no attempt could
        // succeed and the swap was needed.
        EXPECT_EQ (labels (units), labels (unshuffled));
        EXPECT_EQ (random.nextRaw(), rawAfterDoubles (11, c.draws));
    }
}

TEST_F (ShuffleUnitsTest, shuffleMelodicUnits_uniqueLabelsAcceptTheFirstWalkThatMovesAUnit)
{
    auto units = bars (3);
    const auto unshuffled = units;
    SeededRandom random (8);
    shuffleMelodicUnits (units, unshuffled, random, false, 50);

    // Repeats whole walks of two draws each until the order differs. Since each label is unique, a
    // changed order is also a changed label order, so the first walk that moves a unit is accepted
    // and no further draw follows.
    SeededRandom reference (8);
    std::vector<int> expected { 0, 1, 2 };
    int draws = 0;
    do
    {
        for (int k = 2; k >= 1; --k, ++draws)
            std::swap (expected[(size_t) k], expected[(size_t) (reference.nextDouble() * (k + 1))]);
    } while (expected == std::vector<int> { 0, 1, 2 });

    EXPECT_EQ (startOrder (units), expected);
    EXPECT_EQ (random.nextRaw(), rawAfterDoubles (8, draws));
}

TEST (ChordMelodyShuffleReordering, retimeSegments_shiftsEachUnitIntoItsSlotAndCutsItToTheSlot)
{
    // Slots: [0, 480), [480, 1920). The long unit now comes first and must fit in 480 ticks.
    const std::vector<ShuffleUnit> unshuffled {
        makeUnit (0, 480, { { 60, 0, 480 } }),
        makeUnit (480, 1920, { { 62, 480, 400 }, { 64, 900, 600 }, { 65, 1500, 400 } }),
    };
    // The position in this list decides the slot: units[0] plays in the time of unshuffled[0],
    // units[1] in that of unshuffled[1].
    const std::vector<ShuffleUnit> units { unshuffled[1], unshuffled[0] };

    // Starts from a value no result can have, so the check at the end shows that the call has set
    // it.
    int lengthTicks = -1;
    const auto notes = retimeSegments (units, unshuffled, lengthTicks);

    // The long unit moves back by 480 ticks. Its 64 lands at 420 and could last until 1020, but
    // the slot ends at 480, which leaves 60 ticks. The list is ordered by start over both units,
    // so the 60 of the second slot comes before the 65 of the first.
    EXPECT_EQ (timed (notes), (std::vector<Timed> {
                                  { 62, 0, 400 },
                                  { 64, 420, 60 },    // cut at the slot end
                                  { 60, 480, 480 },   // the short unit leaves the rest of its long slot empty
                                  { 65, 1020, 0 },    // starts after its slot: kept with no length (dropped when written)
                              }));
    // The 60 ends at 960, but the 65 with no length still stands at 1020, and the latest end
    // counts it too.
    EXPECT_EQ (lengthTicks, 1020);
}

TEST (ChordMelodyShuffleReordering, retimeSegments_noteStartingBeforeItsSlotStartsAtTheSlotAndLosesTheDifference)
{
    const std::vector<ShuffleUnit> unshuffled { makeUnit (0, 960, { { 60, 0, 960 } }), makeUnit (960, 1920, { { 62, 960, 960 } }) };
    // A unit whose first note lies 100 ticks before its own start.
    const std::vector<ShuffleUnit> units { makeUnit (1000, 1960, { { 50, 900, 300 }, { 52, 1000, 100 } }), unshuffled[1] };

    int lengthTicks = 0;
    const auto notes = retimeSegments (units, unshuffled, lengthTicks);

    // Moved back by 1000 ticks, the 50 would sound from -100 to 200. Its start is raised to 0 and
    // its end stays at 200, so 300 ticks become 200 and the note does not run on longer than it
    // should.
    EXPECT_EQ (timed (notes), (std::vector<Timed> { { 50, 0, 200 }, { 52, 0, 100 }, { 62, 960, 960 } }));
    EXPECT_EQ (lengthTicks, 1920);
}

TEST (ChordMelodyShuffleReordering, rebuildEvents_stretchesEachBarToTheSoundingLengthOfTheBarItReplaces)
{
    // Bar 0 sounds only in its first half; bar 1 sounds to its end; bar 2 sounds to its middle
    // but holds a note that reaches past the bar.
    const std::vector<ShuffleUnit> unshuffled {
        makeUnit (0, bar, { { 36, 0, 120 }, { 42, 480, 120 }, { 38, 840, 120 } }),
        makeUnit (bar, 2 * bar, { { 36, bar, 120 }, { 42, bar + 1800, 120 } }),
        makeUnit (2 * bar, 3 * bar, { { 49, 2 * bar, 2 * bar } }),
    };
    // Bars 0 and 1 trade places and bar 2 keeps its slot. Bar 2 changes all the same: its note
    // lasts 3840 ticks while its slot ends after 1920, so it is squeezed by the factor 0.5.
    const std::vector<ShuffleUnit> units { unshuffled[1], unshuffled[0], unshuffled[2] };

    int lengthTicks = 0;
    const auto notes = rebuildEvents (units, unshuffled, lengthTicks);

    // Offsets within the bar and lengths are scaled by the same factor. In bar 1 the 42 sits at
    // offset 1800 for 120 ticks and becomes 900 for 60; in bar 0 the 38 at offset 840 becomes 1680
    // for 240, which ends exactly at the bar line.
    EXPECT_EQ (timed (notes), (std::vector<Timed> {
                                  // Bar 1 (sounding 1920) squeezed into bar 0's 960 ticks: factor 0.5.
                                  { 36, 0, 60 },
                                  { 42, 900, 60 },
                                  // Bar 0 (sounding 960) stretched into bar 1's 1920: factor 2.
                                  { 36, bar, 240 },
                                  { 42, bar + 960, 240 },
                                  { 38, bar + 1680, 240 },
                                  // A slot's sounding length ends at the slot end however long its notes ring: factor 0.5.
                                  { 49, 2 * bar, bar },
                              }));
    EXPECT_EQ (lengthTicks, 3 * bar);
}

//==============================================================================
// The whole algorithm

class ChordMelodyShuffleAlgorithmTest : public AlgorithmFileTest
{
protected:
    // Holds the clock at one reading before each test. The shuffle takes its seed from there, so
    // without this step checks such as "the order has changed" would depend on the moment the test
    // runs.
    void SetUp() override
    {
        AlgorithmFileTest::SetUp();
        fixSeedClock (1700000000000);
    }

    // Runs the algorithm on the source with the given number of variations. Without parameters it
    // gets a void var, which leaves the settings at their defaults.
    std::vector<AlgorithmResult> run (const juce::File& source, int variationCount, const juce::var& parameters = {})
    {
        return processWith<ChordMelodyShuffleAlgorithm> (source, variationCount, parameters, 0);
    }

    AlgorithmResult runOnce (const juce::File& source, const juce::var& parameters = {})
    {
        auto results = run (source, 1, parameters);
        // Calling front on an empty vector is undefined behaviour, so an empty list becomes a
        // default result and the assertions of the test can report it.
        return results.empty() ? AlgorithmResult() : results.front();
    }
};

TEST_F (ChordMelodyShuffleAlgorithmTest, process_namesEveryResultShuffleNAndWritesEveryTrack)
{
    // Four bars: under the defaults the last stays put and three can trade places.
    mtf::writeTracks (input(), ppq, { mtf::makeSequence (join ({ quarterBar (0, { 60, 62, 64, 65 }), quarterBar (1, { 67, 65, 64, 62 }), quarterBar (2, { 72, 71, 69, 67 }), quarterBar (3, { 65, 64, 62, 60 }) })), juce::MidiMessageSequence(), mtf::makeSequence (join ({ quarterBar (0, { 48, 48, 48, 48 }), quarterBar (1, { 43, 43, 43, 43 }), quarterBar (2, { 45, 45, 45, 45 }), quarterBar (3, { 41, 41, 41, 41 }) })) });

    for (int count : { 1, 3 })
    {
        SCOPED_TRACE (count);
        const auto results = run (input(), count);
        ASSERT_EQ ((int) results.size(), count);
        for (int i = 0; i < count; ++i)
        {
            const auto expectedName = "Shuffle" + juce::String (i + 1);
            EXPECT_TRUE (results[(size_t) i].success);
            EXPECT_EQ (results[(size_t) i].name, expectedName);
            // Checks just the start of the file name, because what follows the last underscore
            // differs between runs.
            EXPECT_TRUE (juce::File (results[(size_t) i].outputPath).getFileName().startsWith ("input_ChordMelodyShuffle_" + expectedName + "_"));

            const auto midi = mtf::readFile (juce::File (results[(size_t) i].outputPath));
            EXPECT_EQ (midi.getNumTracks(), 3);
            EXPECT_EQ (midi.getTimeFormat(), ppq);
            // The middle track of the input has no notes. It must still be written, and without
            // notes, or the tracks behind it would move up by one.
            for (const auto* event : *midi.getTrack (1))
                EXPECT_FALSE (event->message.isNoteOnOrOff());
        }
    }

    // Asking for no variations gives an empty list, not a failed result.
    EXPECT_TRUE (run (input(), 0).empty());
    // No parameters were passed, so the logged values are the defaults: automatic mode, full depth
    // and the last section kept.
    EXPECT_TRUE (readLog().contains ("Shuffle: mode=0 depth=100 keepEnd=true"));
}

TEST_F (ChordMelodyShuffleAlgorithmTest, process_oneClockReadingGivesIdenticalFiles)
{
    mtf::writeNotes (input(), join ({ quarterBar (0, { 60, 62, 64, 65 }), quarterBar (1, { 67, 69, 71, 72 }),
                                      quarterBar (2, { 72, 71, 69, 67 }), quarterBar (3, { 65, 64, 62, 60 }) }));
    const auto parameters = params (R"({ "mode": "Bars", "keepEnd": "false" })");

    // Both runs see the same clock reading, so variation i gets the same seed in each of them.
    const auto first = run (input(), 2, parameters);
    const auto second = run (input(), 2, parameters);

    ASSERT_EQ (first.size(), 2u);
    ASSERT_EQ (second.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (juce::File (first[i].outputPath).loadFileAsData (a));
        ASSERT_TRUE (juce::File (second[i].outputPath).loadFileAsData (b));
        // The second run must not overwrite the first, otherwise the comparison of bytes below
        // would read one file twice.
        EXPECT_NE (first[i].outputPath, second[i].outputPath);
        EXPECT_EQ (a, b);
    }
}

TEST_F (ChordMelodyShuffleAlgorithmTest, readSettings_convertsTheParameterTexts)
{
    using Mode = ShuffleMode;
    struct Case
    {
        const char* json;
        Mode mode;
        int depth;
        bool keepEnd;
    };
    // A missing key and an unusable value are treated differently: without a depth it is 100, with
    // "" or "abc" it is 0. The depth is read as leading blanks, a sign and digits, so "+40.9"
    // gives 40, and numbers too large for an int stop at its limits. Modes are matched by exact
    // case, and keepEnd is true just for the text "true" or when it is missing.
    const Case cases[] = {
        { "{}", Mode::automatic, 100, true },
        { R"({ "mode": "Bars", "depth": "73", "keepEnd": "true" })", Mode::bars, 73, true },
        { R"({ "mode": "Chords", "depth": "  -5abc", "keepEnd": "false" })", Mode::chords, -5, false },
        { R"({ "mode": "Phrases", "depth": "+40.9" })", Mode::phrases, 40, true },
        { R"({ "mode": "bars", "depth": "abc", "keepEnd": "TRUE" })", Mode::automatic, 0, false },
        { R"({ "mode": "Auto", "depth": "", "keepEnd": true })", Mode::automatic, 0, false },   // a bool's text is "1"
        { R"({ "mode": 1, "depth": 55, "keepEnd": "yes" })", Mode::automatic, 55, false },
        { R"({ "depth": "99999999999" })", Mode::automatic, std::numeric_limits<int>::max(), true },
        { R"({ "depth": "-99999999999" })", Mode::automatic, std::numeric_limits<int>::min(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto settings = ChordMelodyShuffleAlgorithm::readSettings (params (c.json));
        EXPECT_EQ (settings.mode, c.mode);
        EXPECT_EQ (settings.depth, c.depth);
        EXPECT_EQ (settings.keepEnd, c.keepEnd);
        EXPECT_TRUE (settings.precomputedChords.empty());
        // Without chords the tempo stays 0. It becomes 120 below, where chords are given without a
        // tempo of their own.
        EXPECT_EQ (settings.chordTempo, 0.0);
    }

    // The second chord has a root and nothing else. An entry with missing fields is still loaded,
    // which keeps the indices of later chords in step with the list.
    const auto withChords = ChordMelodyShuffleAlgorithm::readSettings (params (
        R"({ "precomputedChords": [ { "root": 9, "type": "minor", "startTime": 0.5, "endTime": 1.5 }, { "root": 2 } ] })"));
    ASSERT_EQ (withChords.precomputedChords.size(), 2u);
    EXPECT_EQ (withChords.chordTempo, 120.0);
    EXPECT_EQ (withChords.precomputedChords[0].type, "minor");
    EXPECT_EQ (withChords.precomputedChords[1].root, 2);
    EXPECT_TRUE (readLog().contains ("Shuffle: Loaded 2 precomputed chord segments"));

    // A value that is not an array gives no chords, but the tempo next to it is still read.
    const auto notAnArray = ChordMelodyShuffleAlgorithm::readSettings (params (R"({ "precomputedChords": 3, "chordTempo": 90 })"));
    EXPECT_TRUE (notAnArray.precomputedChords.empty());
    EXPECT_EQ (notAnArray.chordTempo, 90.0);
}

TEST_F (ChordMelodyShuffleAlgorithmTest, process_twoBarRiffPlayedTwiceComesOutAsAnotherOrderOfItsBars)
{
    const auto barA = [] (int b) { return quarterBar (b, { 60, 64, 67, 64 }); };
    const auto barB = [] (int b) { return quarterBar (b, { 62, 65, 69, 65 }); };
    mtf::writeNotes (input(), join ({ barA (0), barB (1), barA (2), barB (3) }));

    // Each clock reading leads to its own seed, so the riff has to come out changed for four
    // different shuffles.
    for (juce::int64 clock : { 1700000000000, 1700000000001, 1700000000002, 1700000000003 })
    {
        SCOPED_TRACE (clock);
        fixSeedClock (clock);
        const auto result = runOnce (input(), params (R"({ "mode": "Bars", "keepEnd": "false" })"));
        ASSERT_TRUE (result.success);

        const auto contents = barContents (mtf::readNotes (juce::File (result.outputPath)), 4);
        const juce::String a = "60,64,64,67", b = "62,65,65,69";
        // Swapping the two equal A bars would sound the same as the input, so what is compared is
        // the content of the bars and not which bar went where.
        EXPECT_NE (contents, (std::vector<juce::String> { a, b, a, b }));
        EXPECT_EQ (std::count (contents.begin(), contents.end(), a), 2);
        EXPECT_EQ (std::count (contents.begin(), contents.end(), b), 2);
    }

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("ChordMelodyShuffle: Track 0 detected as bars, segments=4"));
    EXPECT_TRUE (log.contains ("ChordMelodyShuffle: Rebuilt 16 events, length="));
    EXPECT_FALSE (log.contains ("Shuffled order: [A,B,A,B]"));
    // Two A and two B can be arranged in 4! / (2! * 2!) = 6 ways. These are the five that differ
    // from the input.
    EXPECT_TRUE (log.contains ("Shuffled order: [A,A,B,B]") || log.contains ("Shuffled order: [B,B,A,A]")
                 || log.contains ("Shuffled order: [A,B,B,A]") || log.contains ("Shuffled order: [B,A,A,B]")
                 || log.contains ("Shuffled order: [B,A,B,A]"));
}

TEST_F (ChordMelodyShuffleAlgorithmTest, process_keepEndHoldsTheLastBarAndMovesTheOthersAsWholeBars)
{
    const std::vector<std::vector<mtf::Note>> barNotes {
        quarterBar (0, { 60, 62, 64, 65 }),
        quarterBar (1, { 67, 69, 71, 72 }),
        quarterBar (2, { 74, 76, 77, 79 }),
        quarterBar (3, { 48, 50, 52, 53 }),
    };
    mtf::writeNotes (input(), join ({ barNotes[0], barNotes[1], barNotes[2], barNotes[3] }));
    const auto inputNotes = mtf::readNotes (input());
    const auto original = barContents (inputNotes, 4);

    for (juce::int64 clock : { 1700000000000, 1700000000010, 1700000000020 })
    {
        SCOPED_TRACE (clock);
        fixSeedClock (clock);
        // keepEnd is left out, so its default of true is what holds the last bar.
        const auto result = runOnce (input(), params (R"({ "mode": "Bars" })"));
        ASSERT_TRUE (result.success);

        const auto notes = mtf::readNotes (juce::File (result.outputPath));
        const auto contents = barContents (notes, 4);
        EXPECT_EQ (contents[3], original[3]);
        EXPECT_NE (contents, original);
        EXPECT_TRUE (std::is_permutation (contents.begin(), contents.end(), original.begin()));

        // Whole bars move: every note keeps its place within the bar and its length.
        ASSERT_EQ (notes.size(), inputNotes.size());
        // The bars have equal length and their notes end before the bar line, so moving them must
        // neither cut nor stretch a note. Each start stays on a beat and each length stays at 420
        // ticks.
        for (const auto& note : notes)
        {
            EXPECT_EQ (note.startTick % ppq, 0);
            EXPECT_EQ (note.durationTicks, ppq - 60);
        }
    }
}

TEST_F (ChordMelodyShuffleAlgorithmTest, process_drumsOnChannelTenAreShuffledByBarAndStayOnTheirChannel)
{
    mtf::writeNotes (input(), join ({ drumBar (0, 0), drumBar (1, 1), drumBar (2, 2), drumBar (3, 3) }));
    const auto inputNotes = mtf::readNotes (input());
    const auto original = barContents (inputNotes, 4);

    // Runs on the defaults, so the track has to be recognised as drums in automatic mode to be
    // handled bar by bar.
    const auto result = runOnce (input());
    ASSERT_TRUE (result.success);

    const auto notes = mtf::readNotes (juce::File (result.outputPath));
    ASSERT_EQ (notes.size(), inputNotes.size());
    // The test files are written with channels counted from 1 and read back counted from 0, so
    // channel 10 comes back as 9.
    for (const auto& note : notes)
        EXPECT_EQ (note.channel, 9);

    // Every bar sounds to its last sixteenth, so bars move without stretching.
    const auto contents = barContents (notes, 4);
    EXPECT_TRUE (std::is_permutation (contents.begin(), contents.end(), original.begin()));
    // The four bars differ in content, so any bar that changes its place shows up here.
    EXPECT_NE (contents, original);
    // Swapped bars are scaled to the sounding length of the bar they replace. Each bar here sounds
    // for 1920 ticks, so the factor is 1 and the sixteenths stay at 120.
    for (const auto& note : notes)
        EXPECT_EQ (note.durationTicks, ppq / 4);

    // Drum tracks are not reported as melodic tracks.
    EXPECT_FALSE (readLog().contains ("detected as"));
}

TEST_F (ChordMelodyShuffleAlgorithmTest, process_depthZeroOrWithoutLeadingDigitsIsNoVariation)
{
    const auto melody = join ({ quarterBar (0, { 60, 62, 64, 65 }), quarterBar (1, { 67, 69, 71, 72 }), quarterBar (2, { 74, 76, 77, 79 }) });
    // Variants 0 and 3 differ in content, so a shuffle of the drum track would be noticed as well.
    const auto drums = join ({ drumBar (0, 0), drumBar (1, 3) });
    mtf::writeTracks (input(), ppq, { mtf::makeSequence (melody), mtf::makeSequence (drums) });

    // "abc" is read as 0, and a negative depth passes readSettings as it is, so process has to
    // treat values below 0 like 0.
    for (const auto* json : { R"({ "depth": "0" })", R"({ "depth": "abc" })", R"({ "depth": "-20" })", R"({ "depth": 0 })" })
    {
        SCOPED_TRACE (json);
        expectFailure (runOnce (input(), params (json)), ChordMelodyShuffleAlgorithm::notEnoughSections);
    }
    expectNoOutputFiles();
    // At this depth the melodic track is not even reported with its kind.
    EXPECT_FALSE (readLog().contains ("detected as"));
}

TEST_F (ChordMelodyShuffleAlgorithmTest, process_takesThatCannotBeReorderedFailWithoutACopy)
{
    struct Case
    {
        const char* what;
        std::vector<mtf::Note> notes;
        const char* json;
    };
    // In the last case the 65 runs from 1440 to 2400, past the bar line at 1920. Retiming would
    // cut it there, so the output would differ from the input although no bar had moved. Such a
    // difference must not pass as a variation.
    const Case cases[] = {
        { "one note", { { 60, 0, 480 } }, "{}" },
        { "one bar of drums in automatic mode", drumBar (0, 2), "{}" },
        { "two bars with the end kept", join ({ quarterBar (0, { 60, 62, 64, 65 }), quarterBar (1, { 67, 69, 71, 72 }) }), R"({ "mode": "Bars" })" },
        { "two bars with the end kept and a note held over the bar line (only its tail would change)",
          { { 60, 0, 480 }, { 62, 480, 480 }, { 64, 960, 480 }, { 65, 1440, 960 }, { 69, 2400, 480 }, { 71, 2880, 480 }, { 72, 3360, 480 } },
          R"({ "mode": "Bars" })" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case writes over the same input file, so the run below sees just the notes of its
        // own case.
        mtf::writeNotes (input(), c.notes);
        expectFailure (runOnce (input(), params (c.json)), ChordMelodyShuffleAlgorithm::notEnoughSections);
        expectNoOutputFiles();
    }
}

TEST_F (ChordMelodyShuffleAlgorithmTest, process_sourceWithoutNotesFailsWithTheNoNotesMessage)
{
    juce::MidiMessageSequence conductor;
    // The file is valid and has events, a tempo of 500000 microseconds per quarter and a track
    // name, but no notes. That must be told apart from a take with notes but too few sections,
    // which has another message.
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    conductor.addEvent (juce::MidiMessage::textMetaEvent (3, "Lead"), 0);
    mtf::writeTracks (input(), ppq, { conductor, juce::MidiMessageSequence() });

    expectFailure (runOnce (input()), AlgorithmVariation::noInputNotes);
    expectNoOutputFiles();
}

TEST_F (ChordMelodyShuffleAlgorithmTest, process_unreadableOrUnsupportedSourceFailsCleanlyWithoutAFile)
{
    for (auto& c : mtf::malformedFiles())
    {
        SCOPED_TRACE (c.what);
        mtf::writeBytes (input(), c.bytes);
        const auto result = runOnce (input());
        expectFailure (result, mtf::expectedLoadError (c));
        // A failed result still carries the name of its variation, so it can be shown next to the
        // others.
        EXPECT_EQ (result.name, "Shuffle1");
    }

    // A file that does not exist has its own message, apart from those for files that open but
    // cannot be read as MIDI.
    const auto missing = runOnce (input ("missing.mid"));
    EXPECT_FALSE (missing.success);
    EXPECT_EQ (missing.errorMessage, "Failed to open source file");
    expectNoOutputFiles();
}

// With fewer than four ticks to a quarter a sixteenth is shorter than one tick, and whole-number
// divisions such as ticks / 4 give 0. Grouping, merging and retiming must cope with that without
// pushing notes past the end.
TEST_F (ChordMelodyShuffleAlgorithmTest, process_ticksPerQuarterBelowFourStillShufflesWithinTheBars)
{
    for (int tiny : { 1, 2, 3 })
    {
        SCOPED_TRACE (tiny);
        std::vector<mtf::Note> notes;
        // Four bars of quarters without gaps, with a different pitch for each of the sixteen
        // notes.
        for (int b = 0; b < 4; ++b)
            for (int beat = 0; beat < 4; ++beat)
                notes.push_back ({ 60 + 5 * b + beat, (4 * b + beat) * tiny, tiny });
        mtf::writeNotes (input(), notes, tiny);

        for (const auto* json : { "{}", R"({ "mode": "Bars" })", R"({ "mode": "Chords" })", R"({ "mode": "Phrases" })" })
        {
            SCOPED_TRACE (json);
            const auto result = runOnce (input(), params (json));
            if (! result.success)
            {
                // Two phrases with the last kept in place: nothing can move.
                expectFailure (result, ChordMelodyShuffleAlgorithm::notEnoughSections);
                continue;
            }
            const auto output = mtf::readNotes (juce::File (result.outputPath));
            // Notes can get lost, because one cut to no length is not written, but none may be
            // added.
            EXPECT_LE (output.size(), notes.size());
            // The input ends after 16 quarters, and no slot reaches beyond that.
            for (const auto& note : output)
                EXPECT_LE (note.startTick + note.durationTicks, 16 * tiny);
        }
    }
}

TEST_F (ChordMelodyShuffleAlgorithmTest, process_precomputedChordsCutAMelodyEvenInPhrasesMode)
{
    // Four bars at 120 BPM: one chord per bar, two seconds each.
    mtf::writeNotes (input(), join ({ quarterBar (0, { 60, 62, 64, 65 }), quarterBar (1, { 67, 69, 71, 72 }),
                                      quarterBar (2, { 74, 76, 77, 79 }), quarterBar (3, { 48, 50, 52, 53 }) }));
    const auto original = barContents (mtf::readNotes (input()), 4);

    // At 120 BPM a bar of four quarters takes two seconds, so each chord spans exactly one bar and
    // the cuts fall on the bar lines. No note crosses them, which is why the bar contents can come
    // back whole.
    const auto result = runOnce (input(), params (R"({ "mode": "Phrases", "keepEnd": "false", "chordTempo": 120,
        "precomputedChords": [ { "root": 0, "type": "major", "startTime": 0, "endTime": 2 },
                               { "root": 7, "type": "major", "startTime": 2, "endTime": 4 },
                               { "root": 2, "type": "minor", "startTime": 4, "endTime": 6 },
                               { "root": 5, "type": "major", "startTime": 6, "endTime": 8 } ] })"));

    ASSERT_TRUE (result.success);
    const auto contents = barContents (mtf::readNotes (juce::File (result.outputPath)), 4);
    EXPECT_TRUE (std::is_permutation (contents.begin(), contents.end(), original.begin()));
    EXPECT_NE (contents, original);

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("Shuffle: Loaded 4 precomputed chord segments"));
    EXPECT_TRUE (log.contains ("Shuffle: Using 4 precomputed chord segments"));
    // The kind is logged as chords although the mode asks for phrases, which shows that the given
    // chords took precedence.
    EXPECT_TRUE (log.contains ("ChordMelodyShuffle: Track 0 detected as chords, segments=4"));
}

TEST_F (ChordMelodyShuffleAlgorithmTest, process_unwritableOutputFailsWithoutAPath)
{
    mtf::writeNotes (input(), join ({ quarterBar (0, { 60, 62, 64, 65 }), quarterBar (1, { 67, 69, 71, 72 }),
                                      quarterBar (2, { 72, 71, 69, 67 }), quarterBar (3, { 65, 64, 62, 60 }) }));
    // A plain file stands where the output folder should be, so no file can be created inside it.
    // This needs no change of access rights and fails in the same way for any user.
    const auto notAFolder = getProductFolder().getChildFile ("plain-file");
    notAFolder.replaceWithText ("x");

    std::vector<AlgorithmResult> results;
    // Calls process directly because this test needs an output folder of its own. The last
    // argument asks for one variation.
    ChordMelodyShuffleAlgorithm().process (results, input(), notAFolder, {}, 1);

    ASSERT_EQ (results.size(), 1u);
    EXPECT_FALSE (results[0].success);
    EXPECT_EQ (results[0].errorMessage, "Failed to write output file");
    // The path must be empty, since a caller could otherwise try to open a file that was never
    // written.
    EXPECT_TRUE (results[0].outputPath.isEmpty());
}

TEST_F (ChordMelodyShuffleAlgorithmTest, runAlgorithm_findsTheShuffleUnderItsId)
{
    // Three bars with the last one kept leave two that can move, and their one other order is the
    // swap. Both variations can therefore succeed with the same order of bars.
    mtf::writeNotes (input(), join ({ quarterBar (0, { 60, 62, 64, 65 }), quarterBar (1, { 67, 69, 71, 72 }), quarterBar (2, { 48, 50, 52, 53 }) }));
    AlgorithmManager manager;

    // The manager takes the number of variations from the parameters, not from an argument, so
    // both results below depend on that key being read.
    const auto outputs = manager.runAlgorithm (input().getFullPathName(), "chordmelodyshuffle",
                                               params (R"({ "variationCount": 2, "mode": "Bars" })"));

    ASSERT_EQ (outputs.size(), 2u);
    EXPECT_EQ (outputs[0].name, "Shuffle1");
    EXPECT_EQ (outputs[1].name, "Shuffle2");
    for (const auto& output : outputs)
    {
        EXPECT_TRUE (output.success);
        EXPECT_EQ (output.algorithmId, "chordmelodyshuffle");
    }
}
