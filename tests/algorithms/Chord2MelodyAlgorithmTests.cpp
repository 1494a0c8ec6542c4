/*
 * Checks the code that turns chords into a melody, from its small helpers up to whole runs over
 * MIDI files. The helper tests follow the path of the data: settings and chord times are read,
 * onsets drawn, pitches chosen from a chord pool or walked by a motif, and the line repeated or
 * thinned to one note per onset. Random choices there come from a SeededRandom with a set seed.
 * The run tests write an input file, call process through the fixture, then read back the output
 * files and the log, with the clock pinned so that runs can be compared. The last group rewrites a
 * file in place with applyPhrasing and compares ticks before and after. Most tests are tables
 * whose rows are named in a trace, so a failure tells which row it came from.
 */
#include "algorithms/AlgorithmManager.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/Chord2MelodyAlgorithm.h"
#include "algorithms/Chord2MelodyLines.h"
#include "algorithms/Chord2MelodyMotifs.h"
#include "algorithms/Chord2MelodyPhrasing.h"
#include "core/SettingsManager.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"
#include "theory/MusicUtilities.h"
#include "theory/PatternLibraries.h"
#include "theory/SeededRandom.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>

namespace mtf = midi_test_files;
namespace c2m = chord2melody;

namespace
{
    using Ticks = std::vector<int>;

    // Folds octaves away, so 60 and 72 both count as class 0, and the set drops repeats. Tests use
    // it where the harmony matters but the octave and the order of the notes do not.
    std::set<int> pitchClassesOf (const std::vector<MidiNote>& notes)
    {
        std::set<int> classes;
        for (const auto& note : notes)
            classes.insert (note.pitch % 12);
        return classes;
    }

    // std::includes needs both ranges sorted, which std::set guarantees. An empty inner set
    // passes, so a test that relies on this check must also make sure that there were notes to
    // look at.
    bool isSubset (const std::set<int>& inner, const std::set<int>& outer)
    {
        return std::includes (outer.begin(), outer.end(), inner.begin(), inner.end());
    }

    // The end is left out: everyStep (0, 960, 120) gives the eight ticks 0 to 840. stepTicks must
    // be above 0, or the loop would not end for a range that has any length.
    Ticks everyStep (int fromTick, int toTick, int stepTicks)
    {
        Ticks ticks;
        for (int t = fromTick; t < toTick; t += stepTicks)
            ticks.push_back (t);
        return ticks;
    }

    // Compares all five fields of each note, in order, so both lists must be sorted alike. A
    // failing ASSERT_EQ leaves only this helper, not the calling test, but it does keep the loop
    // from indexing past the end of a shorter actual list.
    void expectSameNotes (const std::vector<MidiNote>& actual, const std::vector<MidiNote>& expected)
    {
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE ("note " + std::to_string (i));
            EXPECT_EQ (actual[i].pitch, expected[i].pitch);
            EXPECT_EQ (actual[i].startTick, expected[i].startTick);
            EXPECT_EQ (actual[i].durationTicks, expected[i].durationTicks);
            EXPECT_EQ (actual[i].velocity, expected[i].velocity);
            EXPECT_EQ (actual[i].channel, expected[i].channel);
        }
    }

    // The intervals are semitones above the root 60, so the black keys are outside the scale. The
    // walkMotif cases depend on that: F#3 and C#4 lie exactly between two scale notes and show
    // which way a tie goes.
    const ScaleChoice cMajorScale { 60, "Major", { 0, 2, 4, 5, 7, 9, 11 } };

    // Four bars of a C major line, one note per beat: a melody, not a chord progression.
    std::vector<mtf::Note> fourBarMelody()
    {
        // One note starts on each of the 16 beats and the last ends at 15 x 480 + 400 = 7600,
        // short of the fourth bar line. Runs over this melody therefore also show the loop being
        // rounded up to 7680.
        const int pitches[] = { 60, 62, 64, 65, 67, 65, 64, 62, 60, 64, 67, 72, 71, 67, 62, 60 };
        std::vector<mtf::Note> notes;
        for (int i = 0; i < 16; ++i)
            notes.push_back ({ pitches[i], i * 480, 400 });
        return notes;
    }
}

//==============================================================================
TEST (Chord2MelodyAlgorithm, readSettings_readsKeysOnlyWhenPresentScalesPercentagesAndClampsRanges)
{
    struct Case
    {
        const char* json;
        // The values stand in the order source, density, noteLength, lowNote, highNote, phrasing.
        // Density and note length are fractions here, while the JSON gives them as percentages: 40
        // becomes 0.4.
        Chord2MelodySettings expected;
        const char* what;
    };
    // Rows with only some keys show that the others keep their defaults. Clamping comes before the
    // two notes are compared: 200 and 127 end as 127 and 127, an accepted range of one note and
    // not a reason to swap. 60.9 gives 60, so the fraction is cut off and not rounded.
    const Case cases[] = {
        { "{}", { "Patterns", 0.5, 0.6, 48, 72, "None/Legato" }, "defaults" },
        { "", { "Patterns", 0.5, 0.6, 48, 72, "None/Legato" }, "no parameter object" },
        { R"({ "source": "Generated", "density": 40, "noteLength": 30, "lowNote": 55, "highNote": 79, "phrasing": "Tight" })",
          { "Generated", 0.4, 0.3, 55, 79, "Tight" },
          "every key" },
        { R"({ "density": 250, "noteLength": -5 })", { "Patterns", 1.0, 0.0, 48, 72, "None/Legato" }, "percentages clamp to 0..1" },
        { R"({ "density": -5, "noteLength": 250 })", { "Patterns", 0.0, 1.0, 48, 72, "None/Legato" }, "and the other way" },
        { R"({ "density": "75", "lowNote": "50" })", { "Patterns", 0.75, 0.6, 50, 72, "None/Legato" }, "numbers as text" },
        { R"({ "lowNote": 200, "highNote": 127 })", { "Patterns", 0.5, 0.6, 127, 127, "None/Legato" }, "lowNote 200 becomes 127" },
        { R"({ "lowNote": -4, "highNote": 300 })", { "Patterns", 0.5, 0.6, 0, 127, "None/Legato" }, "notes clamp to 0..127" },
        { R"({ "lowNote": 60.9 })", { "Patterns", 0.5, 0.6, 60, 72, "None/Legato" }, "integers truncate" },
        { R"({ "source": "patterns" })", { "patterns", 0.5, 0.6, 48, 72, "None/Legato" }, "text kept as given" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto settings = Chord2MelodyAlgorithm::readSettings (juce::JSON::parse (c.json));
        EXPECT_EQ (settings.source, c.expected.source);
        // The fraction comes from a division, so it is compared with the few units of rounding
        // that EXPECT_DOUBLE_EQ allows.
        EXPECT_DOUBLE_EQ (settings.density, c.expected.density);
        EXPECT_DOUBLE_EQ (settings.noteLength, c.expected.noteLength);
        EXPECT_EQ (settings.lowNote, c.expected.lowNote);
        EXPECT_EQ (settings.highNote, c.expected.highNote);
        EXPECT_EQ (settings.phrasing, c.expected.phrasing);
    }
}

TEST (Chord2MelodyAlgorithm, readSettings_lowNoteAboveHighNoteIsSwappedSoTheRangeIsNeverEmpty)
{
    struct Case
    {
        const char* json;
        int low;
        int high;
    };
    // A missing key takes part with its default. With highNote 10 alone, the default lowNote 48 is
    // the larger one, so the range becomes 10 to 48.
    const Case cases[] = {
        { R"({ "lowNote": 80, "highNote": 60 })", 60, 80 },
        { R"({ "lowNote": 200 })", 72, 127 },   // 127 after clamping, above the default 72
        { R"({ "highNote": 10 })", 10, 48 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto settings = Chord2MelodyAlgorithm::readSettings (juce::JSON::parse (c.json));
        EXPECT_EQ (settings.lowNote, c.low);
        EXPECT_EQ (settings.highNote, c.high);
    }
}

TEST (Chord2MelodyAlgorithm, convertPrecomputedChords_truncatesSecondsAtTheChordTempoAndTakes120ForZero)
{
    struct Case
    {
        double tempo;
        int ppq;
        double startSeconds;
        double endSeconds;
        int startTick;
        int endTick;
        const char* what;
    };
    // A tick is seconds x tempo / 60 x ppq. At tempo 90 and 480 ticks per quarter, 1.25 s is 1.25
    // x 1.5 x 480 = 900. The last row needs a clamp before the conversion to int, because
    // converting a double that does not fit is undefined in C++: -1 s gives 0 and 1e12 s gives the
    // largest int.
    const Case cases[] = {
        { 0.0, 480, 0.0, 2.0, 0, 1920, "tempo 0 is read at 120" },
        { -30.0, 480, 0.0, 2.0, 0, 1920, "negative tempo too" },
        { 120.0, 480, 0.5, 2.0, 480, 1920, "120" },
        { 60.0, 480, 1.0, 4.0, 480, 1920, "60" },
        { 90.0, 480, 1.25, 2.0, 900, 1440, "90" },
        { 120.0, 96, 0.333, 1.0, 63, 192, "63.936 truncates to 63" },
        { 120.0, 480, -1.0, 1e12, 0, std::numeric_limits<int>::max(), "out-of-range times saturate" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One chord is enough, since the rows vary only the time conversion. Root and quality must
        // come through unchanged, which the checks on 9 and Min7 confirm.
        const auto spans = Chord2MelodyAlgorithm::convertPrecomputedChords ({ { 9, "Min7", c.startSeconds, c.endSeconds } },
                                                                            c.tempo, c.ppq);
        ASSERT_EQ (spans.size(), 1u);
        EXPECT_EQ (spans[0].root, 9);
        EXPECT_EQ (spans[0].quality, "Min7");
        EXPECT_EQ (spans[0].startTick, c.startTick);
        EXPECT_EQ (spans[0].endTick, c.endTick);
    }
}

TEST (Chord2MelodyAlgorithm, getLoopLengthTicks_roundsUpToWholeBars)
{
    struct Case
    {
        int length;
        int ppq;
        int loop;
    };
    // A bar is four quarters, 1920 ticks at 480. A length of 1920 stays as it is, while 1921 needs
    // a second bar and gives 3840. At one tick per quarter a bar is 4 ticks, so 7 becomes 8. A
    // resolution of 0 has no bar length and must give 0 instead of a division by zero.
    for (const auto& c : { Case { 1, 480, 1920 }, Case { 1920, 480, 1920 }, Case { 1921, 480, 3840 },
                           Case { 0, 480, 0 }, Case { 7, 1, 8 }, Case { 100, 0, 0 } })
    {
        SCOPED_TRACE (std::to_string (c.length) + " at " + std::to_string (c.ppq));
        EXPECT_EQ (Chord2MelodyAlgorithm::getLoopLengthTicks (c.length, c.ppq), c.loop);
    }
}

//==============================================================================
TEST (Chord2MelodyLines, buildRhythmOnsets_fullDensityTakesEveryChordStartAndEverySixteenthBeforeTheEnd)
{
    // Merges and sorts but keeps equal ticks. That is what the overlapping row needs: the chords
    // share 480, 600, 720 and 840, so those four appear twice among the 16 expected onsets.
    auto concat = [] (Ticks a, const Ticks& b) { a.insert (a.end(), b.begin(), b.end()); std::sort (a.begin(), a.end()); return a; };

    struct Case
    {
        std::vector<ChordSpan> chords;
        int total;
        Ticks expected;
        const char* what;
    };
    // A sixteenth is 480 / 4 = 120 ticks and counts only if it fits whole into its chord. In the
    // 1000 tick chord the one at 960 would end at 1080, so 840 is the last onset. The chord from
    // 3000 to 5000 is cut at the total of 3840 instead, which leaves 3720 as its last onset.
    const Case cases[] = {
        { { { 0, "Major", 0, 1920 } }, 3840, everyStep (0, 1920, 120), "one bar chord" },
        { { { 0, "Major", 0, 960 }, { 7, "Major", 480, 1440 } }, 3840, concat (everyStep (0, 960, 120), everyStep (480, 1440, 120)), "overlapping chords give their common ticks twice" },
        { { { 0, "Major", 3000, 5000 } }, 3840, everyStep (3000, 3840, 120), "a chord running past the end stops there" },
        { { { 0, "Major", 0, 480 }, { 5, "Major", 3840, 7680 } }, 3840, everyStep (0, 480, 120), "a chord starting at the end is left out" },
        { { { 0, "Major", 0, 1000 } }, 3840, everyStep (0, 960, 120), "a partial last sixteenth is no onset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // At density 1.0 the expected list holds every candidate, so the outcome may not depend on
        // the draws and one seed is enough.
        SeededRandom random (7);
        EXPECT_EQ (c2m::buildRhythmOnsets (c.chords, c.total, 1.0, 480, random), c.expected);
    }
}

TEST (Chord2MelodyLines, buildRhythmOnsets_fillsToTwoOnsetsPerBarOnTheGridEvenAtTinyResolutions)
{
    struct Case
    {
        int ppq;
        int bars;
    };
    // From 3 ticks per quarter down, a sixteenth is less than one tick, so these rows check that
    // the grid still has a usable step. With 1 tick per quarter a bar has four grid places, two of
    // which must be taken.
    for (const auto& c : { Case { 480, 4 }, Case { 96, 2 }, Case { 4, 2 }, Case { 3, 2 }, Case { 2, 2 }, Case { 1, 8 } })
    {
        SCOPED_TRACE ("ppq " + std::to_string (c.ppq));
        const auto total = c.bars * 4 * c.ppq;
        // Mirrors the smallest step the grid can have. Without the lower limit of 1, 3 / 4 would
        // be 0 and the modulo below would divide by zero.
        const auto step = std::max (1, c.ppq / 4);
        SeededRandom random (11);

        // At density 0 only the chord start is drawn; the rest comes from the fill.
        const auto onsets = c2m::buildRhythmOnsets ({ { 0, "Major", 0, total } }, total, 0.0, c.ppq, random);

        // The helper sees one chord over the whole length, so a fill that merely counted onsets
        // per chord would come out short: 4 bars at 480 must give 8 onsets.
        ASSERT_EQ (onsets.size(), (size_t) (2 * c.bars));
        EXPECT_TRUE (std::is_sorted (onsets.begin(), onsets.end()));
        // The set drops repeats, so equal sizes mean that the fill placed no onset on a tick that
        // was already taken, the chord start included.
        EXPECT_EQ (std::set<int> (onsets.begin(), onsets.end()).size(), onsets.size());
        EXPECT_EQ (onsets.front(), 0);
        for (auto onset : onsets)
        {
            EXPECT_GE (onset, 0);
            EXPECT_LT (onset, total);
            EXPECT_EQ (onset % step, 0);
        }
    }
}

TEST (Chord2MelodyLines, buildChordPitchPool_takesRootMajorThirdFifthAndMajorSeventhOfEveryChordInRange)
{
    struct Case
    {
        std::vector<ChordSpan> chords;
        int low;
        int high;
        Ticks expected;
        const char* what;
    };
    // The chord tones lie 0, 4, 7 and 11 semitones above the root, and both ends of the range
    // belong to it. Root 9 gives the classes 9, 1, 4 and 8, which between 60 and 72 are 69, 61, 64
    // and 68. For C and G the shared 67 is listed once and the result is sorted over both chords.
    // In 125 to 127 only 127 fits, class 7, the fifth of C.
    const Case cases[] = {
        { { { 0, "Major", 0, 1920 } }, 48, 72, { 48, 52, 55, 59, 60, 64, 67, 71, 72 }, "C" },
        { { { 9, "Minor", 0, 1920 } }, 60, 72, { 61, 64, 68, 69 }, "the quality plays no part: A minor adds C#" },
        { { { 0, "Major", 0, 1920 }, { 7, "Major", 1920, 3840 } }, 60, 67, { 60, 62, 64, 66, 67 }, "C and G" },
        { { { 0, "Major", 0, 1920 } }, 61, 63, {}, "no tone in range" },
        { { { 0, "Major", 0, 1920 } }, 125, 127, { 127 }, "the top of the MIDI range" },
        { {}, 0, 127, {}, "no chords" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c2m::buildChordPitchPool (c.chords, c.low, c.high), c.expected);
    }
}

TEST (Chord2MelodyLines, drawNoteDuration_sharesTheGapByNoteLengthAboveAFloorAndGivesTheLastAQuarter)
{
    struct Case
    {
        double noteLength;
        int distance;
        int least;
        int most;
        const char* what;
    };
    // The share of the gap rises with the note length and has a drawn part of up to 0.1, whose
    // upper end is left out: 0.35 x 480 = 168 allows at most 167, and 0.675 x 480 = 324 at most
    // 323. The floor does not rise evenly: it is 60, 165 and 480 at note lengths 0, 0.5 and 1,
    // where a straight line would give 270 in the middle.
    const Case cases[] = {
        { 1.0, 480, 480, 480, "full length: the floor of a quarter wins" },
        { 0.0, 480, 120, 167, "no length: 0.25 to 0.35 of the gap over a floor of 60" },
        { 0.5, 480, 276, 323, "half: 0.575 to 0.675 of the gap" },
        { 0.5, 120, 165, 165, "half on sixteenths: the floor 165 exceeds the gap" },
        { 1.0, 60, 480, 480, "the floor may overlap the next note" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SeededRandom random (3);
        // Index 0 has a following onset to measure the gap to, and index 2 is the last and has
        // none.
        const Ticks onsets { 0, c.distance, 2 * c.distance };
        // Fifty draws from one generator test the bounds and not a single value; a row whose floor
        // wins must give the same number each time.
        for (int i = 0; i < 50; ++i)
        {
            const auto duration = c2m::drawNoteDuration (onsets, 0, c.noteLength, 480, random);
            EXPECT_GE (duration, c.least);
            EXPECT_LE (duration, c.most);
        }
        // With no next onset there is no gap to share, so the result is a quarter note, 480 ticks,
        // whatever the note length is.
        EXPECT_EQ (c2m::drawNoteDuration (onsets, 2, c.noteLength, 480, random), 480);
    }
}

TEST (Chord2MelodyLines, generateMelodyLine_walksTheTriadOfTheChordAtEachOnsetAndThePoolWhereNoChordSounds)
{
    struct Case
    {
        juce::String quality;
        std::set<int> triad;
    };
    // Root 2 is D, so the classes are D, F# and A with a major third, or D, F and A with a minor
    // one. The fifth is 9 in each row, also for Dim and Sus4: only the start of the quality name
    // decides, and it decides only the third.
    const Case cases[] = {
        { "Major", { 2, 6, 9 } },
        { "Minor", { 2, 5, 9 } },
        { "Min7", { 2, 5, 9 } },   // starts with "Min"
        { "MinMaj7", { 2, 5, 9 } },
        { "Dim", { 2, 6, 9 } },   // not a "Min" name: major third
        { "Sus4", { 2, 6, 9 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.quality);
        // The chord ends at 1920 but the onsets go on to 3840, so 16 notes fall under the chord
        // and 16 after it. The minor rows prove that the two halves have different sources: F,
        // class 5, is not in the pool, which holds 1, 2, 6 and 9.
        const std::vector<ChordSpan> chords { { 2, c.quality, 0, 1920 } };
        const auto pool = c2m::buildChordPitchPool (chords, 50, 74);
        const auto onsets = everyStep (0, 3840, 120);
        SeededRandom random (5);

        const auto line = c2m::generateMelodyLine (onsets, pool, chords, 50, 74, 0.6, 480, random);

        ASSERT_EQ (line.size(), onsets.size());
        std::vector<MidiNote> underChord, afterChord;
        for (size_t i = 0; i < line.size(); ++i)
        {
            EXPECT_EQ (line[i].startTick, onsets[i]);
            EXPECT_GE (line[i].pitch, 50);
            EXPECT_LE (line[i].pitch, 74);
            EXPECT_GE (line[i].velocity, 80);
            EXPECT_LE (line[i].velocity, 99);
            EXPECT_EQ (line[i].channel, 0);
            (line[i].startTick < 1920 ? underChord : afterChord).push_back (line[i]);
        }
        EXPECT_EQ (line.back().durationTicks, 480);
        // Equality is stricter than a subset: the 16 notes must reach each of the three triad
        // tones. That depends on the draws of this seed, so a change in the number or order of
        // draws can upset it without any wrong pitch.
        EXPECT_EQ (pitchClassesOf (underChord), c.triad);
        // Only a subset is asked for here, because 16 draws need not touch all four pool classes.
        // Class 1, the major seventh, is allowed since the pool has it while the triad does not.
        EXPECT_TRUE (isSubset (pitchClassesOf (afterChord), { 1, 2, 6, 9 }));
    }
}

TEST (Chord2MelodyLines, generateMelodyLine_emptyPoolGivesNoNotes)
{
    SeededRandom random (5);
    // Onsets and a sounding chord are both given, so the empty pool alone must account for the
    // empty line.
    EXPECT_TRUE (c2m::generateMelodyLine ({ 0, 480 }, {}, { { 0, "Major", 0, 1920 } }, 48, 72, 0.6, 480, random).empty());
}

TEST (Chord2MelodyLines, repeatLine_repeatsEveryPeriodVariesLaterVelocitiesAndCutsAtTheLoopEnd)
{
    std::vector<MidiNote> line;
    // The velocities 61 and 125 lie next to the limits 60 and 127. A change of -10 to +9 would
    // take them to 51 or 134, so the clamping in the later copies is really exercised.
    for (int i = 0; i < 16; ++i)
        line.push_back ({ 60 + i % 5, i * 240, 200, i % 2 == 0 ? 61 : 125, 0 });
    line.push_back ({ 72, 3600, 480, 90, 0 });   // reaches past a loop end at 3840 + 1920

    struct Case
    {
        int loop;
        size_t copies;
    };
    // The copies counted here include a partly filled last one. Loop 5760 is 3840 + 1920: the
    // second copy keeps the eight notes starting at 3840 to 5520, which makes 17 + 8 = 25. Loop
    // 1920 is shorter than the line and keeps just its first eight notes.
    for (const auto& c : { Case { 7680, 2 }, Case { 5760, 2 }, Case { 3840, 1 }, Case { 1920, 1 } })
    {
        SCOPED_TRACE ("loop " + std::to_string (c.loop));
        SeededRandom random (9);
        const auto notes = c2m::repeatLine (line, 3840, c.loop, random);

        size_t expectedCount = 0;
        for (size_t copy = 0; copy < c.copies; ++copy)
            for (const auto& note : line)
                expectedCount += note.startTick + (int) copy * 3840 < c.loop ? 1 : 0;
        ASSERT_EQ (notes.size(), expectedCount);

        for (size_t i = 0; i < notes.size(); ++i)
        {
            // The index maps back to the source because the line is sorted by start and only the
            // last copy can lose notes, from its tail. No earlier copy has a hole that would shift
            // the positions.
            const auto& source = line[i % line.size()];
            const auto copy = (int) (i / line.size());
            EXPECT_EQ (notes[i].pitch, source.pitch);
            EXPECT_EQ (notes[i].startTick, source.startTick + copy * 3840);
            // Lengths are cut at the end of the loop and not at the period. In loop 7680 the note
            // at 3600 keeps its 480 ticks and sounds into the second copy, while its repeat at
            // 7440 is cut to 240.
            EXPECT_EQ (notes[i].durationTicks, std::min (source.durationTicks, c.loop - notes[i].startTick));
            // The first copy must keep its velocities exactly; only the repeats are varied.
            if (copy == 0)
            {
                EXPECT_EQ (notes[i].velocity, source.velocity);
            }
            else
            {
                EXPECT_GE (notes[i].velocity, std::max (60, source.velocity - 10));
                EXPECT_LE (notes[i].velocity, std::min (127, source.velocity + 9));
            }
        }
    }
}

//==============================================================================
TEST (Chord2MelodyMotifs, chooseMelodicMotif_takesUnusedMotifsThatDriftLittleThenTheLeastDriftingThenStartsOver)
{
    const int up7[] = { 7 }, flat[] = { 0 }, down5[] = { -5 }, up3[] = { 3 };
    // An entry has a name, a pointer to its steps and their count. It does not own the steps, so
    // the arrays must outlive the library. The entry with a null pointer and count 0 has no steps
    // to walk and may never be chosen.
    const std::vector<MotifPatternEntry> library {
        { "up7", up7, 1 },
        { "flat", flat, 1 },
        { "down5", down5, 1 },
        { "up3", up3, 1 },
        { "none", nullptr, 0 },
    };

    // Three onsets take two steps: drifts 14, 0, -10, 6. Three motifs pass (falling ones always do).
    juce::StringArray used;
    SeededRandom random (21);
    // A set, because the draws decide the order of the three. Three distinct names from three
    // calls show that the list of used motifs prevents a repeat as long as others qualify.
    std::set<juce::String> firstThree;
    for (int i = 0; i < 3; ++i)
        firstThree.insert (c2m::chooseMelodicMotif (library, 3, used, random)->name);
    EXPECT_EQ (firstThree, (std::set<juce::String> { "flat", "down5", "up3" }));

    struct Step
    {
        const char* chosen;
        juce::StringArray usedAfter;
        bool draws;
    };
    // The second row starts with the names of all four motifs that have steps, so the list is
    // emptied and begins again with the choice. The drift is compared with its sign: -10 beats 0,
    // which is why down5 is taken and not flat. The unusable entry is not in the list and must not
    // hold up the new start.
    const Step steps[] = {
        { "up7", { "flat", "down5", "up3", "up7" }, false },   // only an unused one that drifts too far: no draw
        { "down5", { "down5" }, false },                       // all used: start over with the smallest signed drift
    };
    // Written out in a set order because the list left by the draws above depends on the seed,
    // while the rows compare the list element by element.
    used = { "flat", "down5", "up3" };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.chosen);
        // Both generators start from the same seed. If choosing a motif takes no number from one
        // of them, their next raw values are still equal, which shows that no draw was made.
        SeededRandom twin (99), drawn (99);
        EXPECT_STREQ (c2m::chooseMelodicMotif (library, 3, used, drawn)->name, step.chosen);
        EXPECT_EQ (used, step.usedAfter);
        EXPECT_EQ (drawn.nextRaw() != twin.nextRaw(), step.draws);
    }

    juce::StringArray none;
    // With nothing to walk the result is null, and the list of used names must stay empty, so
    // callers have to check the pointer.
    EXPECT_EQ (c2m::chooseMelodicMotif ({ { "none", nullptr, 0 } }, 3, none, random), nullptr);
    EXPECT_TRUE (none.isEmpty());
}

TEST (Chord2MelodyMotifs, walkMotif_startsBelowTheMiddleFollowsRootsSnapsToTheScaleAndStaysInRange)
{
    const int hold[] = { 0 }, sway[] = { 2, -2 };
    const MotifPatternEntry holdMotif { "hold", hold, 1 }, swayMotif { "sway", sway, 2 };

    struct Case
    {
        std::vector<ChordSpan> chords;
        // A reference to one of the two local entries, which must live as long as the table does.
        const MotifPatternEntry& motif;
        int low;
        int high;
        Ticks pitches;
        const char* what;
    };
    // The first pitch is root + middle of the range - 6, moved to the scale; a tie goes up. The
    // walk goes on from the snapped pitch: for C to B it is 55 - 1 = 54, back to 55, whereas from
    // the raw 54 it would reach 53, which is in the scale. C to G is +7 or -5, and the shorter -5
    // gives 50. For 60 to 64 the start is 0 + 62 - 6 = 56, too low, and an octave up it passes 64,
    // so lowNote is used.
    const Case cases[] = {
        { { { 0, "Major", 0, 3840 } }, holdMotif, 48, 72, { 55, 55, 55, 55, 55, 55, 55, 55 }, "steps summing to 0 stay on the start pitch: 0 + 60 - 6 = F#3 snaps up to G3" },
        { { { 0, "Major", 0, 3840 } }, swayMotif, 48, 72, { 55, 57, 55, 57, 55, 57, 55, 57 }, "a swaying motif stays around it" },
        { { { 0, "Major", 0, 1920 }, { 7, "Major", 1920, 3840 } }, holdMotif, 48, 72, { 55, 55, 55, 55, 50, 50, 50, 50 }, "C to G moves down a fourth, the shorter way" },
        { { { 0, "Major", 0, 1920 }, { 11, "Major", 1920, 3840 } }, holdMotif, 48, 72, { 55, 55, 55, 55, 55, 55, 55, 55 }, "C to B moves down a semitone, and F#3 snaps back up to G3" },
        { { { 0, "Major", 0, 3840 } }, holdMotif, 60, 74, { 62, 62, 62, 62, 62, 62, 62, 62 }, "C#4 (0 + 67 - 6) with C and D in the scale becomes D" },
        { { { 0, "Major", 0, 3840 } }, holdMotif, 60, 64, { 60, 60, 60, 60, 60, 60, 60, 60 }, "a range narrower than an octave clamps a pitch folding past it to lowNote" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SeededRandom random (13);
        // Eight onsets on the beats take seven steps, so motifs of one or two steps have to be
        // walked round again. In the two-chord rows the change at 1920 falls on the fifth onset.
        const auto onsets = everyStep (0, 3840, 480);
        const auto notes = c2m::walkMotif (onsets, c.chords, c.motif, cMajorScale, c.low, c.high, 0.6, 480, random);

        ASSERT_EQ (notes.size(), onsets.size());
        Ticks pitches;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            pitches.push_back (notes[i].pitch);
            EXPECT_EQ (notes[i].startTick, onsets[i]);
            EXPECT_GE (notes[i].velocity, 80);
            EXPECT_LE (notes[i].velocity, 100);
        }
        EXPECT_EQ (notes.back().durationTicks, 480);
        EXPECT_EQ (pitches, c.pitches);
    }
}

TEST (Chord2MelodyMotifs, keepTopNotePerOnset_keepsTheHighestOfEqualStartsAndEndsEachNoteAtTheNext)
{
    struct Case
    {
        std::vector<MidiNote> in;
        std::vector<MidiNote> out;
        const char* what;
    };
    // Fields are pitch, start, duration, velocity, channel. Of 60 and 67 at tick 0 the 67 stays
    // and is cut from 480 to 240, where the 64 starts. Ends are only ever brought forward: a note
    // of 100 ticks before a gap stays at 100, and a last note keeps its length, even 9999. For two
    // equal pitches the velocity 90 shows that the earlier entry wins.
    const Case cases[] = {
        { { { 60, 0, 9999, 90, 0 } }, { { 60, 0, 9999, 90, 0 } }, "one note stays as it is" },
        { { { 60, 0, 480, 90, 0 }, { 67, 0, 480, 91, 0 }, { 64, 240, 480, 92, 0 } },
          { { 67, 0, 240, 91, 0 }, { 64, 240, 480, 92, 0 } },
          "two onsets at one tick give the higher" },
        { { { 67, 0, 100, 90, 0 }, { 67, 0, 100, 100, 0 } }, { { 67, 0, 100, 90, 0 } }, "the first of equal highest" },
        { { { 64, 480, 100, 90, 0 }, { 60, 0, 1000, 90, 0 } }, { { 60, 0, 480, 90, 0 }, { 64, 480, 100, 90, 0 } }, "sorted by start first" },
        { { { 60, 0, 100, 90, 0 }, { 62, 1, 100, 90, 0 } }, { { 60, 0, 1, 90, 0 }, { 62, 1, 100, 90, 0 } }, "one tick apart" },
        { { { 60, 0, 100, 90, 0 }, { 62, 480, 100, 90, 0 } }, { { 60, 0, 100, 90, 0 }, { 62, 480, 100, 90, 0 } }, "a note that ends early keeps its length" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The function changes the list in place, so it works on a copy of the constant row.
        auto notes = c.in;
        c2m::keepTopNotePerOnset (notes);
        expectSameNotes (notes, c.out);
    }
}

//==============================================================================
class Chord2MelodyAlgorithmTest : public AlgorithmFileTest
{
protected:
    void SetUp() override
    {
        AlgorithmFileTest::SetUp();
        // The variations take their randomness from the clock reading and not from the seed handed
        // to run(). Without a pinned reading, two runs in one test could differ and the
        // comparisons between runs would mean nothing.
        fixSeedClock (1700000000123);
    }

    // Parses the JSON text into the parameters and returns what process appended to an empty list.
    // The seed is an argument only so that one test can show that it has no influence.
    std::vector<AlgorithmResult> run (const juce::File& source, int variationCount, const juce::String& json = "{}",
                                      juce::int64 seed = 0)
    {
        std::vector<AlgorithmResult> results;
        algorithm.process (results, source, outputFolder, { juce::JSON::parse (json), seed }, variationCount);
        return results;
    }

    /** The melody of a single successful variation. */
    std::vector<MidiNote> runOnce (const juce::String& json, int track = 0)
    {
        const auto results = run (input(), 1, json);
        // A helper that returns a value cannot use the ASSERT macros, so it records the failure
        // and returns no notes. The test goes on after that, which is why callers check for an
        // empty result before they rely on the notes. The size is tested first so that results[0]
        // is not read from an empty list.
        if (results.size() != 1 || ! results[0].success)
        {
            ADD_FAILURE() << "variation failed: " << (results.empty() ? juce::String ("none") : results[0].errorMessage);
            return {};
        }
        return mtf::readNotes (juce::File (results[0].outputPath), track);
    }

    // One object serves all runs of a test, so anything it kept from one call would show in the
    // next. The test of precomputed chords relies on this.
    Chord2MelodyAlgorithm algorithm;
};

static const char* const bothModes[] = { "Patterns", "Generated" };

// more holds further members as bare JSON text without braces or a leading comma. With the mode
// Patterns and the text "lowNote": 55 the result is { "source": "Patterns", "lowNote": 55 }. Left
// empty, it adds no comma either, so the text stays valid JSON.
static juce::String modeParams (const juce::String& mode, const juce::String& more = {})
{
    return "{ \"source\": \"" + mode + "\"" + (more.isEmpty() ? juce::String() : ", " + more) + " }";
}

TEST_F (Chord2MelodyAlgorithmTest, process_namesASingleResultC2MAndSeveralC2MWithTheirNumberInBothModes)
{
    mtf::writeNotes (input(), fourBarMelody());

    for (auto* mode : bothModes)
    {
        SCOPED_TRACE (mode);
        // Zero variations are a valid request and give an empty list, not a failed result.
        EXPECT_TRUE (run (input(), 0, modeParams (mode)).empty());

        const auto one = run (input(), 1, modeParams (mode));
        ASSERT_EQ (one.size(), 1u);
        EXPECT_EQ (one[0].name, "C2M");

        const auto three = run (input(), 3, modeParams (mode));
        ASSERT_EQ (three.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE (three[(size_t) i].success) << three[(size_t) i].errorMessage;
            EXPECT_EQ (three[(size_t) i].name, "C2M" + juce::String (i + 1));
            EXPECT_TRUE (juce::File (three[(size_t) i].outputPath).getFileName().startsWith ("input_Chord2Mel_C2M_"));
            EXPECT_EQ (juce::File (three[(size_t) i].outputPath).getParentDirectory(), outputFolder);
        }
    }

    // The log gathers the lines of all runs in this test, so one reading at the end can check both
    // modes. The two expected lines come from different runs: three variations in the first mode,
    // one in the second.
    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[DEBUG] Chord2Mel: Processing input.mid source=Patterns density=0.50 noteLength=0.60 "
                               "range=48-72 phrasing=None/Legato variations=3"));
    EXPECT_TRUE (log.contains ("Chord2Mel: Processing input.mid source=Generated density=0.50 noteLength=0.60 "
                               "range=48-72 phrasing=None/Legato variations=1"));
}

TEST_F (Chord2MelodyAlgorithmTest, runAlgorithm_managerRunsChord2MelodyIntoTheCacheFolder)
{
    mtf::writeNotes (input(), fourBarMelody());
    AlgorithmManager manager;

    // The manager finds the algorithm by its id and picks the folder itself; no output folder is
    // passed, so the result must lie in the cache folder.
    const auto outputs = manager.runAlgorithm (input().getFullPathName(), "chord2melody", juce::JSON::parse ("{}"));

    ASSERT_EQ (outputs.size(), 1u);
    EXPECT_TRUE (outputs[0].success);
    EXPECT_EQ (outputs[0].algorithmId, "chord2melody");
    EXPECT_EQ (outputs[0].name, "C2M");
    EXPECT_EQ (juce::File (outputs[0].outputPath).getParentDirectory(), getCacheFolder());
}

TEST_F (Chord2MelodyAlgorithmTest, process_lowNoteAboveHighNoteIsSwappedInsteadOfGivingAnEmptyOrFlatMelody)
{
    // Unswapped, the Generated mode wrote an empty melody reported as success and the Patterns
    // mode put every note on highNote.
    mtf::writeNotes (input(), fourBarMelody());

    for (auto* mode : bothModes)
    {
        SCOPED_TRACE (mode);
        // Both runs see the same pinned clock and thus the same draws, so a correct swap has to
        // give the same notes and not merely notes in the same range.
        const auto inverted = runOnce (modeParams (mode, "\"lowNote\": 80, \"highNote\": 60"));
        const auto ordered = runOnce (modeParams (mode, "\"lowNote\": 60, \"highNote\": 80"));

        ASSERT_FALSE (inverted.empty());
        expectSameNotes (inverted, ordered);
        std::set<int> pitches;
        for (const auto& note : inverted)
        {
            EXPECT_GE (note.pitch, 60);
            EXPECT_LE (note.pitch, 80);
            pitches.insert (note.pitch);
        }
        // More than one pitch is needed because a flat melody on 60 or 80 would pass the range
        // checks above.
        EXPECT_GT (pitches.size(), 1u);
    }

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[DEBUG] Chord2Mel: lowNote=80 is above highNote=60, swapped to range=60-80"));
    EXPECT_TRUE (log.contains ("Chord2Mel: Processing input.mid source=Generated density=0.50 noteLength=0.60 range=60-80"));
}

TEST_F (Chord2MelodyAlgorithmTest, process_degenerateInputsFailCleanlyOrCopyWhatCannotCarryAMelody)
{
    enum class Expect
    {
        failure,
        copy,
        melody,
        noTracks
    };
    struct Case
    {
        const char* what;
        // Each row writes its own input just before the run, so one row cannot leave a file behind
        // for the next; the first row deletes it for that reason.
        std::function<void (const juce::File&)> write;
        Expect expect;
        // Read only for rows that expect a failure; the others leave it null.
        const char* error;
    };

    // A track that has events but no notes. It separates a file without anything to work on from a
    // file without tracks, though both must end with the same error.
    juce::MidiMessageSequence tempoOnly;
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    tempoOnly.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 0);

    const auto malformed = mtf::malformedFiles();
    // Finds the bytes by their description, which must match an entry of malformedFiles exactly. A
    // name that matches none gives an empty block, and the row would then write an empty file.
    auto bytesOf = [&malformed] (const char* what) {
        for (const auto& c : malformed)
            if (juce::String (c.what) == what)
                return c.bytes;
        return juce::MemoryBlock();
    };

    // The fourth value of a note is its channel, and 10 is the drum channel of General MIDI, so
    // that row has notes but no melody and its track is copied. The rows with one and two ticks
    // per quarter take the smallest grid step through a whole run: there a sixteenth is less than
    // a tick.
    const Case cases[] = {
        { "missing file", [] (const juce::File& f) { f.deleteFile(); }, Expect::failure, "Failed to open source file" },
        { "empty file", [&] (const juce::File& f) { mtf::writeBytes (f, bytesOf ("empty file")); }, Expect::failure, "Failed to parse MIDI file" },
        { "not MIDI", [&] (const juce::File& f) { mtf::writeBytes (f, bytesOf ("no header")); }, Expect::failure, "Failed to parse MIDI file" },
        { "truncated", [&] (const juce::File& f) { mtf::writeBytes (f, bytesOf ("truncated track")); }, Expect::failure, "Failed to parse MIDI file" },
        { "time format 0", [&] (const juce::File& f) { mtf::writeBytes (f, bytesOf ("time format 0")); }, Expect::failure,
          "Unsupported MIDI time format" },
        { "SMPTE time format", [&] (const juce::File& f) { mtf::writeBytes (f, bytesOf ("SMPTE time format")); }, Expect::failure,
          "Unsupported MIDI time format" },
        { "no tracks", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithNoTracks()); }, Expect::failure, AlgorithmVariation::noInputNotes },
        { "tempo only", [&] (const juce::File& f) { mtf::writeTracks (f, 480, { tempoOnly }); }, Expect::failure, AlgorithmVariation::noInputNotes },
        { "drums only", [] (const juce::File& f) { mtf::writeNotes (f, { { 36, 0, 240, 10 }, { 38, 480, 240, 10 }, { 42, 960, 100, 10 } }); },
          Expect::copy, nullptr },
        { "one note", [] (const juce::File& f) { mtf::writeNotes (f, { { 64, 0, 480 } }); }, Expect::melody, nullptr },
        { "a note-on without note-off", [] (const juce::File& f) {
             juce::MidiMessageSequence s;
             s.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0);
             mtf::writeTracks (f, 480, { s });
         },
          Expect::melody, nullptr },
        { "two ticks per quarter note", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 1 }, { 64, 2, 1 }, { 67, 5, 2 } }, 2); }, Expect::melody, nullptr },
        { "one tick per quarter note", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 1 }, { 67, 3, 1 } }, 1); }, Expect::melody, nullptr },
    };

    // Phrasing rewrites every track with notes of the written file, so copies are compared only
    // without it; with it the inputs must still end cleanly.
    struct Run
    {
        const char* mode;
        juce::String phrasing;
    };
    const Run runs[] = { { "Patterns", "None/Legato" }, { "Generated", "None/Legato" }, { "Patterns", "Natural" }, { "Generated", "Natural" } };

    for (const auto& r : runs)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (r.mode) + ", " + r.phrasing + ": " + c.what);
            // Clears the results of the previous row, since expectNoOutputFiles below must see
            // only what this row wrote.
            resetOutputFolder();
            c.write (input());

            const auto results = run (input(), 2, modeParams (r.mode, "\"phrasing\": \"" + r.phrasing + "\""));
            ASSERT_EQ (results.size(), 2u);
            for (const auto& result : results)
            {
                if (c.expect == Expect::failure)
                {
                    expectFailure (result, c.error);
                    // A failed variation has no output file, so the reading further down must be
                    // skipped.
                    continue;
                }

                ASSERT_TRUE (result.success) << result.errorMessage;
                const auto source = mtf::readFile (input());
                const auto output = mtf::readFile (juce::File (result.outputPath));
                // Track count and time format must survive in both the copied and the rewritten
                // files, or tick positions would no longer mean the same time.
                ASSERT_EQ (output.getNumTracks(), source.getNumTracks());
                EXPECT_EQ (output.getTimeFormat(), source.getTimeFormat());

                if (c.expect == Expect::copy && r.phrasing == "None/Legato")
                    expectSameEvents (*output.getTrack (0), *source.getTrack (0));
                if (c.expect == Expect::melody)
                {
                    EXPECT_FALSE (mtf::readNotes (juce::File (result.outputPath)).empty());
                }
            }
            // Checked once after both variations, so neither may leave a partial file behind.
            if (c.expect == Expect::failure)
                expectNoOutputFiles();
        }
    }
    EXPECT_TRUE (readLog().contains ("Chord2Mel: unsupported MIDI time format 0 in input.mid"));
}

TEST_F (Chord2MelodyAlgorithmTest, process_unwritableOutputFailsEveryVariationAndSkipsPhrasing)
{
    mtf::writeNotes (input(), fourBarMelody());
    outputFolder.deleteRecursively();
    // A plain file now has the path of the folder, so nothing can be created beneath it. The
    // folder has to be deleted first to free the path.
    outputFolder.replaceWithText ("a plain file where the folder should be");

    for (auto* mode : bothModes)
    {
        SCOPED_TRACE (mode);
        // Phrasing is asked for on purpose: it rewrites a finished file, and here there is none.
        // The error must stay that of the failed write.
        const auto results = run (input(), 2, modeParams (mode, "\"phrasing\": \"Loose\""));
        ASSERT_EQ (results.size(), 2u);
        for (const auto& result : results)
            expectFailure (result, "Failed to write output file");
        // Failed results keep their numbered names too.
        EXPECT_EQ (results[1].name, "C2M2");
    }
    // The file standing in for the folder must not have been replaced or written into.
    EXPECT_EQ (outputFolder.loadFileAsString(), "a plain file where the folder should be");
}

TEST_F (Chord2MelodyAlgorithmTest, process_replacesOnlyMelodyTracksAndCopiesTempoDrumAndEmptyTracks)
{
    juce::MidiMessageSequence tempo;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (600000), 0);
    const auto melody = mtf::makeSequence (fourBarMelody());
    const auto drums = mtf::makeSequence ({ { 36, 0, 120, 10 }, { 38, 480, 120, 10 } });
    // The track order fixes the indexes below: 0 tempo, 1 melody, 2 drums, 3 empty. Only track 1
    // may change.
    mtf::writeTracks (input(), 480, { tempo, melody, drums, juce::MidiMessageSequence() });
    const auto source = mtf::readFile (input());

    for (auto* mode : bothModes)
    {
        SCOPED_TRACE (mode);
        const auto results = run (input(), 1, modeParams (mode));
        ASSERT_TRUE (results[0].success) << results[0].errorMessage;
        const auto output = mtf::readFile (juce::File (results[0].outputPath));

        ASSERT_EQ (output.getNumTracks(), 4);
        expectSameEvents (*output.getTrack (0), *source.getTrack (0));
        expectSameEvents (*output.getTrack (2), *source.getTrack (2));
        EXPECT_LE (output.getTrack (3)->getNumEvents(), 1);      // at most the end of track
        // The input ends at 7600, and the track is extended to the bar line.
        EXPECT_EQ (output.getTrack (1)->getEndTime(), 7680.0);   // the loop: four whole bars

        const auto notes = mtf::readNotes (juce::File (results[0].outputPath), 1);
        ASSERT_FALSE (notes.empty());
        for (const auto& note : notes)
        {
            EXPECT_GE (note.pitch, 48);
            EXPECT_LE (note.pitch, 72);
            EXPECT_LE (note.startTick + note.durationTicks, 7680);
            EXPECT_EQ (note.channel, 0);
        }
    }
}

TEST_F (Chord2MelodyAlgorithmTest, process_oneClockReadingGivesIdenticalFilesWhateverTheRunSeed)
{
    mtf::writeNotes (input(), fourBarMelody());

    for (auto* mode : bothModes)
    {
        SCOPED_TRACE (mode);
        // The run seeds differ while the clock stays the same, so equal notes show that only the
        // clock reading feeds the draws.
        const auto first = run (input(), 3, modeParams (mode), 1);
        const auto second = run (input(), 3, modeParams (mode), 987654321);
        ASSERT_EQ (first.size(), 3u);
        ASSERT_EQ (second.size(), 3u);

        for (size_t i = 0; i < 3; ++i)
        {
            ASSERT_TRUE (first[i].success && second[i].success);
            expectSameNotes (mtf::readNotes (juce::File (second[i].outputPath)), mtf::readNotes (juce::File (first[i].outputPath)));
        }

        // Each variation has a seed of its own.
        const auto a = mtf::readNotes (juce::File (first[0].outputPath));
        const auto b = mtf::readNotes (juce::File (first[1].outputPath));
        // The sizes are compared first because std::equal reads as many notes from b as a has.
        // Only pitch and start count here, so variations that differ in nothing but velocity or
        // length would still be taken as the same.
        const auto sameAsFirst = a.size() == b.size()
                                 && std::equal (a.begin(), a.end(), b.begin(), [] (const MidiNote& x, const MidiNote& y) { return x.pitch == y.pitch && x.startTick == y.startTick; });
        EXPECT_FALSE (sameAsFirst);
    }
}

TEST_F (Chord2MelodyAlgorithmTest, generatedMode_fourBarLoopRepeatsTheTwoBarLineWithVariedVelocities)
{
    mtf::writeNotes (input(), fourBarMelody());

    const auto notes = runOnce (modeParams ("Generated"));

    std::vector<MidiNote> firstCopy, secondCopy;
    // The line is two bars, 3840 ticks, so the start tick alone tells the copy. A note of the
    // first copy may sound past 3840 and still belongs there.
    for (const auto& note : notes)
    {
        EXPECT_GE (note.pitch, 48);
        EXPECT_LE (note.pitch, 72);
        (note.startTick < 3840 ? firstCopy : secondCopy).push_back (note);
    }
    ASSERT_GE (firstCopy.size(), 4u);   // at least two onsets per bar
    ASSERT_EQ (firstCopy.size(), secondCopy.size());

    bool anyVelocityChanged = false;
    for (size_t i = 0; i < firstCopy.size(); ++i)
    {
        SCOPED_TRACE ("note " + std::to_string (i));
        EXPECT_EQ (secondCopy[i].pitch, firstCopy[i].pitch);
        EXPECT_EQ (secondCopy[i].startTick, firstCopy[i].startTick + 3840);
        // The last note of the first copy may ring on into the second, but its repeat has to end
        // at 7680.
        EXPECT_EQ (secondCopy[i].durationTicks, std::min (firstCopy[i].durationTicks, 7680 - secondCopy[i].startTick));
        EXPECT_GE (secondCopy[i].velocity, std::max (60, firstCopy[i].velocity - 10));
        // No limit of 127 is needed: first copies reach at most 99, so a repeat reaches at most
        // 108.
        EXPECT_LE (secondCopy[i].velocity, firstCopy[i].velocity + 9);
        EXPECT_GE (firstCopy[i].velocity, 80);
        EXPECT_LE (firstCopy[i].velocity, 99);
        anyVelocityChanged = anyVelocityChanged || secondCopy[i].velocity != firstCopy[i].velocity;
    }
    // Unchanged velocities would pass the bounds above, so at least one must differ.
    EXPECT_TRUE (anyVelocityChanged);

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[DEBUG] Chord2Mel [Generated]: Input = melody, inferred 4 chords"));
    // The count in the log must be the number of notes read back from the file, which shows that
    // none is lost on writing.
    EXPECT_TRUE (log.contains ("[DEBUG] Chord2Mel [Generated]: 4 chords, density=0.50, range=48-72, "
                               + juce::String ((int) notes.size()) + " notes generated"));
}

TEST_F (Chord2MelodyAlgorithmTest, generatedMode_oneBarMelodyInfersOneMajorChordOnItsMostFrequentPitchClass)
{
    // E three times, C once: not a chord progression, so one inferred E major chord.
    mtf::writeNotes (input(), { { 64, 0, 400 }, { 60, 480, 400 }, { 76, 960, 400 }, { 52, 1440, 400 } });

    // 64, 76 and 52 are all class 4. The wide range of 40 to 90 leaves several octaves of E, so
    // the class check is not met merely for lack of other pitches.
    const auto notes = runOnce (modeParams ("Generated", "\"lowNote\": 40, \"highNote\": 90"));

    ASSERT_FALSE (notes.empty());
    // The major seventh of E, class 3, is missing from the set on purpose: the chord covers the
    // whole bar, so notes come from its triad and not from the wider pool.
    EXPECT_TRUE (isSubset (pitchClassesOf (notes), { 4, 8, 11 }));
    for (const auto& note : notes)
        EXPECT_LE (note.startTick + note.durationTicks, 1920);
    EXPECT_TRUE (readLog().contains ("Chord2Mel [Generated]: Input = melody, inferred 1 chords"));
}

TEST_F (Chord2MelodyAlgorithmTest, generatedMode_blockChordsGoThroughTheChordDetector)
{
    std::vector<mtf::Note> chords;
    const int roots[] = { 60, 65, 67, 60 };
    // Three notes start together on each bar line, a major triad on C, F, G and C again, which is
    // what makes the input count as chords and not as a melody.
    for (int bar = 0; bar < 4; ++bar)
        for (auto interval : { 0, 4, 7 })
            chords.push_back ({ roots[bar] + interval, bar * 1920, 1900 });
    mtf::writeNotes (input(), chords);

    ASSERT_FALSE (runOnce (modeParams ("Generated")).empty());
    // The text stops before the number, so the test fixes which path is taken but not how many
    // chords the detector reports.
    EXPECT_TRUE (readLog().contains ("Chord2Mel [Generated]: Input = chords, found "));
}

TEST_F (Chord2MelodyAlgorithmTest, process_precomputedChordsAtTempoZeroAreReadAt120AndForgottenByTheNextCall)
{
    mtf::writeNotes (input(), fourBarMelody());

    // D minor for the first bar only at 120 (2 s); at 60 it would cover two bars.
    const juce::String chords = R"("precomputedChords": [ { "root": 2, "type": "Minor", "startTime": 0.0, "endTime": 2.0 } ], "chordTempo": 0)";
    // Two seconds at 120 are four beats, 4 x 480 = 1920 ticks, exactly the first bar.
    const auto notes = runOnce (modeParams ("Generated", chords));

    std::vector<MidiNote> firstBar;
    // The two-bar line repeats, so the remainder of 3840 selects bars 1 and 3, both under the D
    // minor chord. Bars 2 and 4 have no chord and may use the wider pool.
    for (const auto& note : notes)
        if (note.startTick % 3840 < 1920)
            firstBar.push_back (note);
    ASSERT_FALSE (firstBar.empty());
    EXPECT_TRUE (isSubset (pitchClassesOf (firstBar), { 2, 5, 9 }));

    runOnce (modeParams ("Patterns", chords));

    auto log = readLog();
    EXPECT_TRUE (log.contains ("[DEBUG] Chord2Mel: Loaded 1 precomputed chord segments"));
    EXPECT_TRUE (log.contains ("[DEBUG] Chord2Mel [Generated]: Using 1 precomputed chord segments"));
    EXPECT_TRUE (log.contains ("[DEBUG] Chord2Mel [Pattern]: Using 1 precomputed chord segments"));
    // Must be checked before the run below, which adds exactly this text to the same log.
    EXPECT_FALSE (log.contains ("Input = melody"));

    // The same algorithm object, now without chords in its parameters: it has to infer them again,
    // so nothing of the earlier calls may be left.
    runOnce (modeParams ("Generated"));
    log = readLog();
    EXPECT_TRUE (log.contains ("Chord2Mel [Generated]: Input = melody, inferred 4 chords"));
}

TEST_F (Chord2MelodyAlgorithmTest, patternsMode_threeVariationsWalkThreeDifferentMotifsScaleLockedAndInRange)
{
    mtf::writeNotes (input(), fourBarMelody());
    // Detected from the same input notes the run reads, so the expected log text follows the
    // detector and is not tied to one scale name.
    const auto scale = detectBestScale (mtf::readNotes (input()));

    const auto results = run (input(), 3, modeParams ("Patterns", "\"lowNote\": 55, \"highNote\": 79"));
    ASSERT_EQ (results.size(), 3u);

    const auto log = readLog();
    const juce::String prefix ("Chord2Mel [Patterns]: Using '");
    std::set<juce::String> motifs;
    auto rest = log;
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE ("variation " + std::to_string (i + 1));
        ASSERT_TRUE (results[i].success) << results[i].errorMessage;
        const auto notes = mtf::readNotes (juce::File (results[i].outputPath));
        ASSERT_FALSE (notes.empty());
        // Looks at each note and its successor; the size check keeps the last one from reading
        // past the end.
        for (size_t n = 0; n < notes.size(); ++n)
        {
            EXPECT_GE (notes[n].pitch, 55);
            EXPECT_LE (notes[n].pitch, 79);
            if (n + 1 < notes.size())
            {
                EXPECT_LT (notes[n].startTick, notes[n + 1].startTick);   // one note per onset
                EXPECT_LE (notes[n].startTick + notes[n].durationTicks, notes[n + 1].startTick);
            }
        }
        EXPECT_LE (notes.back().startTick + notes.back().durationTicks, 7680);

        // Cuts the log just behind the next opening quote, so each pass reads the line of its own
        // variation. This depends on the lines standing in the order of the results.
        rest = rest.fromFirstOccurrenceOf (prefix, false, false);
        const auto name = rest.upToFirstOccurrenceOf ("'", false, false);
        motifs.insert (name);
        // Ties the log line to its file: the note count must be that of the notes just read back.
        // The last argument of getMidiNoteName names middle C as C4.
        EXPECT_TRUE (rest.startsWith (name + "', scale-locked to " + juce::MidiMessage::getMidiNoteName (scale.rootPitch, true, true, 4)
                                      + " " + scale.scaleName + ", lowNote=55 highNote=79, " + juce::String ((int) notes.size())
                                      + " notes\n"));
    }
    // With three variations no motif may be used twice, since each choice has to leave out those
    // taken before.
    EXPECT_EQ (motifs.size(), 3u);
}

TEST_F (Chord2MelodyAlgorithmTest, process_phrasingRewritesTheVariationAsApplyPhrasingWouldAndLegatoLeavesItAlone)
{
    mtf::writeNotes (input(), fourBarMelody());

    for (auto* mode : bothModes)
    {
        SCOPED_TRACE (mode);
        const auto legato = run (input(), 1, modeParams (mode));
        const auto natural = run (input(), 1, modeParams (mode, "\"phrasing\": \"Natural\""));
        // In lower case the word is not known, so this run must give the same bytes as the one
        // without phrasing.
        const auto unknownWord = run (input(), 1, modeParams (mode, "\"phrasing\": \"natural\""));
        ASSERT_TRUE (legato[0].success && natural[0].success && unknownWord[0].success);

        const juce::File legatoFile (legato[0].outputPath);

        juce::MemoryBlock legatoBytes, unknownBytes;
        legatoFile.loadFileAsData (legatoBytes);
        juce::File (unknownWord[0].outputPath).loadFileAsData (unknownBytes);
        // The bytes must be compared before the next step, because applyPhrasing rewrites the
        // legato file in place.
        EXPECT_EQ (legatoBytes, unknownBytes);

        // Starts from the same melody, thanks to the pinned clock, and applies the phrasing by
        // hand. Equal notes then show that the run does just this as its last step.
        ASSERT_TRUE (c2m::applyPhrasing (legatoFile, "Natural"));
        expectSameNotes (mtf::readNotes (legatoFile), mtf::readNotes (juce::File (natural[0].outputPath)));
    }
}

//==============================================================================
class Chord2MelodyPhrasingTest : public SettingsFixture
{
protected:
    juce::File file() const { return getProductFolder().getChildFile ("melody.mid"); }

    // Eight notes of 400 ticks a quarter note apart, then a tempo change and a controller.
    void writeEightNotes() const
    {
        std::vector<mtf::Note> notes;
        for (int i = 0; i < 8; ++i)
            notes.push_back ({ 60 + i, i * 480, 400 });
        auto sequence = mtf::makeSequence (notes);
        // These two events are not notes and so must keep their ticks. 960 and 2000 lie in the
        // middle of the melody, where a shift of everything after a phrase break would be noticed.
        sequence.addEvent (juce::MidiMessage::tempoMetaEvent (400000), 960);
        sequence.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 2000);
        // The last note ends at 3760, so 80 ticks are free before the end of the track; delayed
        // notes can run into this limit.
        sequence.addEvent (juce::MidiMessage::endOfTrack(), 3840);
        mtf::writeTracks (file(), 480, { sequence, juce::MidiMessageSequence() });
    }
};

TEST_F (Chord2MelodyPhrasingTest, applyPhrasing_delaysEachPhraseByTheGapAndShortensItsNotesByTheWordsFactor)
{
    struct Case
    {
        const char* word;
        Ticks starts;
        Ticks lengths;
    };
    // The first phrase is not delayed, later ones by one gap. Natural: note 5 moves from 1920 to
    // 2160. Tight: note 6 from 2400 to 2520. Loose: note 7 from 2880 to 3240, and note 8 from 3360
    // to 3720, where 240 ticks would end at 3960, so 3840 leaves it 120. The last note of a full
    // phrase is shortened once more: 400 x 0.75 x 0.7 = 210.
    const Case cases[] = {
        // h 4, gap 240, 0.75: notes 4 and 8 keep 0.75 x 0.7 of 400.
        { "Natural", { 0, 480, 960, 1440, 2160, 2640, 3120, 3600 }, { 300, 300, 300, 210, 300, 300, 300, 210 } },
        // h 5, gap 120, 0.88 as a float: 351.99999 and 246.4 round to 352 and 246.
        { "Tight", { 0, 480, 960, 1440, 1920, 2520, 3000, 3480 }, { 352, 352, 352, 352, 246, 352, 352, 352 } },
        // h 3, gap 360, 0.6 as a float; the third phrase is late by one gap, not two, and its last
        // note ends with the track.
        { "Loose", { 0, 480, 960, 1800, 2280, 2760, 3240, 3720 }, { 240, 240, 168, 240, 240, 168, 240, 120 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.word);
        // Written anew for each word, since the previous pass has rewritten the file and the
        // effects would add up.
        writeEightNotes();
        ASSERT_TRUE (c2m::applyPhrasing (file(), c.word));

        const auto notes = mtf::readNotes (file());
        ASSERT_EQ (notes.size(), 8u);
        for (size_t i = 0; i < 8; ++i)
        {
            SCOPED_TRACE ("note " + std::to_string (i + 1));
            EXPECT_EQ (notes[i].pitch, 60 + (int) i);
            EXPECT_EQ (notes[i].startTick, c.starts[i]);
            EXPECT_EQ (notes[i].durationTicks, c.lengths[i]);
            EXPECT_EQ (notes[i].velocity, 100);
        }

        const auto midi = mtf::readFile (file());
        ASSERT_EQ (midi.getNumTracks(), 2);
        EXPECT_EQ (midi.getTimeFormat(), 480);
        EXPECT_EQ (midi.getTrack (1)->getNumEvents(), 1);   // the empty track stays empty (its end of track)

        const auto& track = *midi.getTrack (0);
        // Counted as well as compared, so that an event lost or written twice is noticed too.
        int tempos = 0, controllers = 0;
        for (int e = 0; e < track.getNumEvents(); ++e)
        {
            const auto& m = track.getEventPointer (e)->message;
            if (m.isTempoMetaEvent())
            {
                ++tempos;
                EXPECT_EQ (m.getTimeStamp(), 960.0);
            }
            if (m.isController())
            {
                ++controllers;
                EXPECT_EQ (m.getTimeStamp(), 2000.0);
            }
        }
        EXPECT_EQ (tempos, 1);
        EXPECT_EQ (controllers, 1);

        // Delayed notes may run past the old end: the end of track still comes last.
        const auto& last = track.getEventPointer (track.getNumEvents() - 1)->message;
        EXPECT_TRUE (last.isEndOfTrackMetaEvent());
        // In these three cases the notes end at 3810, 3832 and 3840, so the end of track stays at
        // 3840.
        EXPECT_EQ (last.getTimeStamp(), std::max (3840.0, (double) (c.starts.back() + c.lengths.back())));
    }
}

TEST_F (Chord2MelodyPhrasingTest, applyPhrasing_laterPhrasesKeepToTheBeatAndTheLoopKeepsItsLastPhrase)
{
    // Four bars of quarter notes that fill the loop: summed gaps would push the last phrases off
    // the beat and past the loop's end, where the run's trim cuts them.
    std::vector<mtf::Note> written;
    for (int i = 0; i < 16; ++i)
        written.push_back ({ 60 + i, i * 480, 480 });
    auto sequence = mtf::makeSequence (written);
    sequence.addEvent (juce::MidiMessage::endOfTrack(), 7680);

    for (const auto* word : { "Tight", "Natural", "Loose" })
    {
        SCOPED_TRACE (word);
        mtf::writeTracks (file(), 480, { sequence });
        c2m::PhrasingStyle style;
        // Fills style with the values of the word; its gap is the limit for the delays below.
        ASSERT_TRUE (c2m::findPhrasingStyle (word, style));
        ASSERT_TRUE (c2m::applyPhrasing (file(), word));

        const auto notes = mtf::readNotes (file());
        ASSERT_EQ (notes.size(), written.size());
        for (size_t i = 0; i < notes.size(); ++i)
        {
            SCOPED_TRACE ("note " + std::to_string (i + 1));
            const auto delay = notes[i].startTick - written[i].startTick;
            EXPECT_GE (delay, 0);
            // At most one gap, however late the phrase. With Loose, note 16 is in the sixth
            // phrase: five summed gaps would take it from 7200 to 9000, past the end at 7680. One
            // gap gives 7560 and leaves it 120 ticks.
            EXPECT_LE (delay, style.gapTicks);
            EXPECT_LE (notes[i].startTick + notes[i].durationTicks, 7680);
        }
        // The loop must neither grow nor shrink, or it would no longer be four whole bars.
        EXPECT_EQ (mtf::readFile (file()).getTrack (0)->getEndTime(), 7680.0);
    }
}

TEST_F (Chord2MelodyPhrasingTest, applyPhrasing_unmatchedNotesLastTheTimeFormatAndShortNotesKeepThirtyTicks)
{
    juce::MidiMessageSequence sequence;
    // JUCE counts channels from 1 and MidiNote from 0, so channel 2 is read back as 1 below.
    sequence.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90), 0);
    sequence.addEvent (juce::MidiMessage::noteOff (2, 60), 20);
    sequence.addEvent (juce::MidiMessage::noteOn (2, 62, (juce::uint8) 91), 480);   // never released
    mtf::writeTracks (file(), 96, { sequence });

    ASSERT_TRUE (c2m::applyPhrasing (file(), "Natural"));

    const auto notes = mtf::readNotes (file());
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].durationTicks, 30);   // 20 x 0.75 is below the floor
    EXPECT_EQ (notes[0].channel, 1);
    EXPECT_EQ (notes[1].startTick, 480);
    // The last note of the file, but only the second of a phrase of four, so the further cut for
    // the end of a full phrase does not apply and 72 stays.
    EXPECT_EQ (notes[1].durationTicks, 72);   // 96 (the time format) x 0.75
    EXPECT_EQ (notes[1].velocity, 91);
}

TEST_F (Chord2MelodyPhrasingTest, applyPhrasing_otherWordsAndUnreadableFilesLeaveTheFileUntouched)
{
    writeEightNotes();
    juce::MemoryBlock before;
    file().loadFileAsData (before);

    // The word has to match exactly: a lower-case letter or a trailing space already makes it
    // unknown. Unknown words return false, the same answer as for a file that cannot be read.
    for (auto* word : { "None/Legato", "natural", "", "Natural " })
    {
        SCOPED_TRACE (word);
        EXPECT_FALSE (c2m::applyPhrasing (file(), word));
        juce::MemoryBlock after;
        file().loadFileAsData (after);
        EXPECT_EQ (after, before);
    }

    const auto notMidi = getProductFolder().getChildFile ("not.mid");
    notMidi.replaceWithText ("not a MIDI file");
    EXPECT_FALSE (c2m::applyPhrasing (notMidi, "Tight"));
    EXPECT_EQ (notMidi.loadFileAsString(), "not a MIDI file");
    EXPECT_FALSE (c2m::applyPhrasing (getProductFolder().getChildFile ("missing.mid"), "Tight"));
    // A missing file must not come into being as a side effect of the attempt.
    EXPECT_FALSE (getProductFolder().getChildFile ("missing.mid").exists());
}
