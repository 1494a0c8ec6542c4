/*
 * Pins down how a melody becomes chords, first through the generator's static helpers and then
 * through whole runs on MIDI files. The helper tests follow the path a note takes: a scale degree
 * picks a chord type, the type becomes pitches or a list of voicings, the voicing nearest the
 * previous chord is taken, and a rhythm pattern repeats it across the bar. The run tests write a
 * source file, process it and read the output back, reducing the notes to start ticks, lengths or
 * pitch classes so that random velocity and octave changes do not matter. They rely on the
 * fixture's fixed seed clock and on four-quarter bars of 1920 ticks at 480 ticks per quarter.
 */
#include "algorithms/AlgorithmManager.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/ChordGeneratorAlgorithm.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"
#include "theory/MusicTables.h"
#include "theory/SeededRandom.h"

#include <functional>
#include <map>
#include <set>

namespace mtf = midi_test_files;

namespace
{
    using Pitches = ChordGeneratorAlgorithm::Pitches;
    using CGA = ChordGeneratorAlgorithm;

    /** The distinct (start, duration) hits of a note list, in order of first appearance. */
    std::vector<std::pair<int, int>> hitsOf (const std::vector<MidiNote>& notes)
    {
        // Only the last entry is compared, so the notes of one chord must be adjacent in the list
        // to collapse into one hit. A hit that comes back after a different one is listed again.
        std::vector<std::pair<int, int>> hits;
        for (const auto& note : notes)
            if (hits.empty() || hits.back() != std::make_pair (note.startTick, note.durationTicks))
                hits.push_back ({ note.startTick, note.durationTicks });
        return hits;
    }

    /** Start tick to the pitch classes sounding from there. */
    std::map<int, std::set<int>> pitchClassesByStart (const std::vector<MidiNote>& notes)
    {
        // Reducing to pitch class removes the octave, so 48 and 60 both become 0. Expectations
        // built on this map hold whatever octave the voicing or the humanising step chose.
        std::map<int, std::set<int>> chords;
        for (const auto& note : notes)
            chords[note.startTick].insert (note.pitch % 12);
        return chords;
    }

    // Counts every note, so unlike the pitch-class map it still shows a chord tone that sounds
    // twice in different octaves.
    std::map<int, int> notesPerStart (const std::vector<MidiNote>& notes)
    {
        std::map<int, int> counts;
        for (const auto& note : notes)
            ++counts[note.startTick];
        return counts;
    }

    // The velocities 90, 91 and 92 and the channel 2 differ from note to note or from zero on
    // purpose of comparison: a rhythm step that mixed up the notes or reset a field would show.
    std::vector<MidiNote> cMajorTriadNotes()
    {
        return { { 48, 0, 1920, 90, 2 }, { 52, 0, 1920, 91, 2 }, { 55, 0, 1920, 92, 2 } };
    }

    // Builds the parameter object that a run receives. The defaults give plain triads without
    // substitutions, so a test names only the setting it is about.
    juce::var chordParams (const juce::String& rhythm, const juce::String& variation = "None", const juce::String& complexity = "triads")
    {
        // The returned var takes a counted reference to the object and deletes it with the last
        // reference, so the raw new needs no matching delete.
        auto* object = new juce::DynamicObject();
        object->setProperty ("rhythmPattern", rhythm);
        object->setProperty ("harmonicVariation", variation);
        object->setProperty ("complexity", complexity);
        return juce::var (object);
    }

    /** One quarter note at the start of each bar: C, F, G, C. */
    const std::vector<mtf::Note> oneNotePerBar { { 72, 0, 480 }, { 65, 1920, 480 }, { 67, 3840, 480 }, { 72, 5760, 480 } };

    /** A clear C major melody of two bars, on the beat. */
    const std::vector<mtf::Note> cMajorMelody {
        { 60, 0, 480 },
        { 64, 480, 480 },
        { 67, 960, 480 },
        { 72, 1440, 480 },
        { 65, 1920, 480 },
        { 69, 2400, 480 },
        { 71, 2880, 480 },
        { 72, 3360, 480 },
    };
}

//==================================================================================================
// Chord vocabulary.

TEST (ChordGeneratorAlgorithm, diatonicChordType_givesEachDegreeItsChordForBothModesAndThreeSizes)
{
    // One expected row per mode and chord size; the position in the array is the zero-based scale
    // degree.
    struct Row
    {
        const char* mode;
        const char* complexity;
        std::array<const char*, 7> types;
    };
    // The ninths rows have no diminished entry: degree 6 in major and degree 1 in minor are
    // diminished as triads and half-diminished as sevenths, but minor9 as ninths. In minor, degree
    // 4 stays minor while degree 6 carries the dominant colour.
    const Row rows[] = {
        { "Major", "triads", { "major", "minor", "minor", "major", "major", "minor", "diminished" } },
        { "Major", "7ths", { "major7", "minor7", "minor7", "major7", "dominant7", "minor7", "halfDiminished7" } },
        { "Major", "9ths", { "major9", "minor9", "minor9", "major9", "dominant9", "minor9", "minor9" } },
        { "Minor", "triads", { "minor", "diminished", "major", "minor", "minor", "major", "major" } },
        { "Minor", "7ths", { "minor7", "halfDiminished7", "major7", "minor7", "minor7", "major7", "dominant7" } },
        { "Minor", "9ths", { "minor9", "minor9", "major9", "minor9", "minor9", "major9", "dominant9" } },
    };

    for (const auto& row : rows)
    {
        for (int degree = 0; degree < 7; ++degree)
        {
            SCOPED_TRACE (juce::String (row.mode) + " " + row.complexity + " degree " + juce::String (degree));
            EXPECT_EQ (CGA::diatonicChordType (degree, row.mode, row.complexity), row.types[(size_t) degree]);
            // Degrees wrap at seven, so degree 9 must give the same chord as degree 2.
            EXPECT_EQ (CGA::diatonicChordType (degree + 7, row.mode, row.complexity), row.types[(size_t) degree]);
            // The returned name is later a key into the interval table. A name missing there would
            // not fail loudly, because chord building treats an unknown type as major.
            EXPECT_TRUE (chordTypeIntervalTable.contains (CGA::diatonicChordType (degree, row.mode, row.complexity)));
        }
    }
}

TEST (ChordGeneratorAlgorithm, diatonicChordType_onlyATextStartingWith7thOr9thExtendsTheChord)
{
    struct Case
    {
        int degree;
        const char* mode;
        const char* complexity;
        const char* expected;
    };
    // The size is decided by the start of the text alone. "9th7th" is therefore a ninth, and
    // "triads with 7th" stays a triad. The last row shows the mode rule at work: degree 4 with
    // "Dorian" gives the minor row's minor7, not the major row's dominant7.
    const Case cases[] = {
        { 4, "Major", "9th (5 notes)", "dominant9" },
        { 1, "Minor", "7ths", "halfDiminished7" },
        { 1, "Minor", "7th (4 notes)", "halfDiminished7" },
        { 1, "Minor", "sevenths", "diminished" },
        { 0, "Major", "Triads", "major" },
        { 0, "Major", "jazz", "major" },
        { 0, "Major", "7TH", "major" },               // case-sensitive: callers lower-case first
        { 0, "Major", "triads with 7th", "major" },   // "contains" is not enough
        { 0, "Major", "9th7th", "major9" },
        { 0, "Major", "", "major" },
        { 0, "major", "triads", "minor" },   // any mode other than "Major" is minor
        { 4, "Dorian", "7ths", "minor7" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " / " + c.complexity);
        EXPECT_EQ (CGA::diatonicChordType (c.degree, c.mode, c.complexity), c.expected);
    }
}

TEST (ChordGeneratorAlgorithm, buildChordNotes_foldsEveryIntervalIntoTheRegisterAscending)
{
    struct Case
    {
        int root;
        const char* type;
        const char* reg;
        Pitches expected;
        const char* what;
    };
    // The root is first reduced to 0..11 and then placed in the register, which starts at 48 for
    // "mid". For root 11 the major ninth is 59 63 66 70 73; 73 lies above the register's top and
    // drops to 61, and sorting gives 59 61 63 66 70. Root 1000 reduces to 4, so it yields 52 56
    // 59.
    const Case cases[] = {
        { 11, "major9", "mid", { 59, 61, 63, 66, 70 }, "B major ninth folds the ninth down" },
        { 9, "minor9", "mid", { 57, 60, 64, 67, 71 }, "A minor ninth fits as it is" },
        { 0, "major9", "mid", { 48, 52, 55, 59, 62 }, "C major ninth" },
        { 0, "no such chord", "no such register", { 48, 52, 55 }, "unknown names: C major in mid" },
        { 7, "dominant7", "low", { 43, 47, 50, 53 }, "low register" },
        { 5, "diminished7", "high", { 65, 68, 71, 74 }, "high register" },
        { 2, "augmented", "mid", { 50, 54, 58 }, "augmented" },
        { -3, "major", "mid", { 57, 61, 64 }, "negative root raised by an octave" },
        { 14, "major", "mid", { 50, 54, 57 }, "root beyond the octave lowered" },
        { 1000, "major", "mid", { 52, 56, 59 }, "absurd root folded without looping" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (CGA::buildChordNotes (c.root, c.type, c.reg), c.expected);
    }
}

TEST (ChordGeneratorAlgorithm, applyRhythmPattern_rendersVariantsWithSinglePrecisionLengthFactors)
{
    struct Case
    {
        const char* pattern;
        int ppq;
        int variant;
        int barStart;
        std::vector<std::pair<int, int>> hits;
        const char* what;
    };
    // The variant index runs in a cycle of four that selects both a pattern suffix and a length
    // factor: 0 is the base at 1.0, 1 is ".2" at 0.6, 2 is ".3" at 1.3f and 3 is ".4" at 0.8.
    // Index 5 therefore equals index 1. When the suffixed pattern does not exist, the base pattern
    // is used but the factor still applies: 1920 x 0.6 is 1152. The float 1.3f lies just below
    // 1.3, so 360 becomes 467.99998 and truncates to 467, where double precision would give 468.
    const Case cases[] = {
        { "Block Chords", 480, 0, 0, { { 0, 360 }, { 480, 360 }, { 960, 360 }, { 1440, 360 } }, "base pattern" },
        { "Block Chords", 480, 2, 0, { { 0, 467 }, { 480, 467 }, { 1440, 467 } }, "variant .3, 1.3f x 360 truncates to 467" },
        { "Block Chords", 480, 3, 1920, { { 1920, 384 }, { 2880, 384 } }, "variant .4 after the bar start, x 0.8" },
        { "Block Chords", 480, 5, 0, { { 0, 252 }, { 960, 252 }, { 1440, 252 } }, "index 5 is .2 again, x 0.6" },
        { "Block Chords", 480, 4, 0, { { 0, 360 }, { 480, 360 }, { 960, 360 }, { 1440, 360 } }, "index 4: no .1, base at 1.0" },
        { "Sustained 1 bar", 480, 1, 0, { { 0, 1152 } }, "no variant .2: base pattern at 0.6" },
        { "Sustained 2 bar", 480, 2, 3840, { { 3840, 4991 } }, "base pattern at 1.3f" },
        { "Trap Triplet", 96, 0, 0, { { 0, 26 }, { 32, 26 }, { 64, 26 }, { 192, 26 }, { 224, 26 }, { 256, 26 } }, "96 ticks per quarter" },
        { "Offbeat Stabs", 480, 1, 0, { { 240, 108 }, { 1200, 108 } }, "offbeat variant .2" },
        { "Trance Gate", 240, 3, 0, { { 120, 64 }, { 240, 64 }, { 480, 64 }, { 600, 64 }, { 840, 64 } }, "scaled variant .4" },
    };

    const auto chord = cMajorTriadNotes();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto notes = CGA::applyRhythmPattern (chord, c.pattern, c.barStart, c.ppq, c.variant);
        // The size must match before the loop below, which finds the source note of output i as i
        // modulo the chord size. With three chord notes, output 4 is the second hit's second note.
        ASSERT_EQ (notes.size(), c.hits.size() * chord.size());
        EXPECT_EQ (hitsOf (notes), c.hits);

        // Onset by onset, the chord notes in input order, each keeping pitch, velocity and channel.
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ (notes[i].pitch, chord[i % chord.size()].pitch);
            EXPECT_EQ (notes[i].velocity, chord[i % chord.size()].velocity);
            EXPECT_EQ (notes[i].channel, 2);
        }
    }
}

TEST (ChordGeneratorAlgorithm, applyRhythmPattern_leavesNotesUnchangedWithoutARenderablePattern)
{
    // These names have no pattern to render, and the lookup is case-sensitive, so "block chords"
    // is unknown too. The variant must not matter either: no length factor is applied to notes
    // that pass through.
    const auto chord = cMajorTriadNotes();
    for (const auto* pattern : { "Follow melody", "Random", "No such pattern", "block chords", "" })
    {
        for (int variant : { 0, 1, 3 })
        {
            SCOPED_TRACE (juce::String (pattern) + " variant " + juce::String (variant));
            const auto notes = CGA::applyRhythmPattern (chord, pattern, 1920, 480, variant);
            ASSERT_EQ (notes.size(), chord.size());
            for (size_t i = 0; i < notes.size(); ++i)
            {
                EXPECT_EQ (notes[i].pitch, chord[i].pitch);
                // The bar start passed in is 1920 while the chord starts at 0, so this also shows
                // that the bar offset is not added when nothing is rendered.
                EXPECT_EQ (notes[i].startTick, chord[i].startTick);
                EXPECT_EQ (notes[i].durationTicks, chord[i].durationTicks);
            }
        }
    }

    // An empty chord gives no notes even though the pattern itself exists.
    EXPECT_TRUE (CGA::applyRhythmPattern ({}, "Block Chords", 0, 480, 0).empty());
}

TEST (ChordGeneratorAlgorithm, applyRhythmPattern_coarseResolutionKeepsEveryHitAtLeastOneTickLong)
{
    // 0.75 ticks per hit at one tick per quarter: a hit of no length would vanish from the file.
    const auto notes = CGA::applyRhythmPattern (cMajorTriadNotes(), "Block Chords", 4, 1, 0);
    // Four hits of three notes each. 360 of 480 ticks scales to 0.75 here, which would truncate to
    // zero without the lower limit of one tick.
    ASSERT_EQ (notes.size(), 12u);
    EXPECT_EQ (hitsOf (notes), (std::vector<std::pair<int, int>> { { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 } }));
}

TEST (ChordGeneratorAlgorithm, voiceChordInRegister_listsInversionsLowestOctaveFirstAndWidensWhenNoneFits)
{
    // The order is part of the contract, because the nearest-voicing search breaks ties by
    // position. Each inversion is listed through its octaves before the next one starts: root
    // position at 48 and 60, first inversion at 52 and 64, second inversion at 55. The second
    // inversion an octave higher, 67 72 76, exceeds the top of 72 and is left out.
    EXPECT_EQ (CGA::voiceChordInRegister (0, "major", "mid"),
               (std::vector<Pitches> { { 48, 52, 55 }, { 60, 64, 67 }, { 52, 55, 60 }, { 64, 67, 72 }, { 55, 60, 64 } }));

    // An unknown register is "mid", an unknown type "major".
    EXPECT_EQ (CGA::voiceChordInRegister (0, "nonsense", "nowhere"), CGA::voiceChordInRegister (0, "major", "mid"));

    // No inversion of B major ninth fits 36..60: the range grows by an octave either side.
    const auto& major9 = *chordTypeIntervalTable.find ("major9");
    // In root position the chord spans 14 semitones from B: starting at 47 it reaches 61, just
    // over the limit, and starting at 35 it begins below it. This precondition makes sure the call
    // that follows really takes the widening path.
    ASSERT_TRUE (CGA::buildVoicingCandidates (major9, 11, 36, 60).empty());
    const auto widened = CGA::voiceChordInRegister (11, "major9", "low");
    EXPECT_FALSE (widened.empty());
    EXPECT_EQ (widened, CGA::buildVoicingCandidates (major9, 11, 24, 72));
}

TEST (ChordGeneratorAlgorithm, buildVoicingCandidates_keepsOnlyVoicingsWhollyInsideTheRange)
{
    const Pitches minor { 0, 3, 7 };
    // A minor in 60..72 has no root position, since 69 72 76 goes over the top and 57 is below the
    // bottom. The two inversions that fit include notes exactly on 60 and 72, so both limits are
    // inclusive.
    EXPECT_EQ (CGA::buildVoicingCandidates (minor, 9, 60, 72), (std::vector<Pitches> { { 60, 64, 69 }, { 64, 69, 72 } }));
    // A reversed range and an empty interval list both give an empty result and not an error.
    EXPECT_TRUE (CGA::buildVoicingCandidates (minor, 0, 70, 60).empty());
    EXPECT_TRUE (CGA::buildVoicingCandidates ({}, 0, 0, 127).empty());
}

TEST (ChordGeneratorAlgorithm, voiceLeadingDistance_comparesSortedPitchesOverTheShorterList)
{
    struct Case
    {
        Pitches a;
        Pitches b;
        int expected;
    };
    // The lists are sorted, paired by position and their absolute differences added. For the first
    // row that is |60-59| + |64-62| + |67-67| = 3, and the unpaired 71 is ignored. An octave move
    // of a triad costs 3 x 12 = 36. An empty list has nothing to pair, so its distance is 0.
    const Case cases[] = {
        { { 60, 64, 67 }, { 59, 62, 67, 71 }, 3 },
        { { 67, 60, 64 }, { 71, 67, 62, 59 }, 3 },   // order does not matter
        { { 60, 64, 67 }, { 60, 64, 67 }, 0 },
        { { 48, 52, 55 }, { 60, 64, 67 }, 36 },
        { {}, { 60, 64 }, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CGA::voiceLeadingDistance (c.a, c.b), c.expected);
}

TEST (ChordGeneratorAlgorithm, pickNearestVoicing_takesTheClosestCandidateAndTheEarliestOnATie)
{
    // The same list in the same order as the C major voicings in "mid" above, so these cases
    // reflect what the two steps do together.
    const std::vector<Pitches> candidates { { 48, 52, 55 }, { 60, 64, 67 }, { 52, 55, 60 }, { 64, 67, 72 }, { 55, 60, 64 } };
    struct Case
    {
        Pitches previous;
        Pitches expected;
        const char* what;
    };
    // From F major 53 57 60, the candidate 52 55 60 costs 1 + 2 + 0 = 3, while 55 60 64 costs 9
    // and 48 52 55 costs 15. In the tie row, 60 64 67 costs 2 + 2 + 2 and 55 60 64 costs 3 + 2 +
    // 1, so only list order decides.
    const Case cases[] = {
        { {}, { 48, 52, 55 }, "no previous voicing: the first" },
        { { 53, 57, 60 }, { 52, 55, 60 }, "F major moves to the nearest C inversion" },
        { { 62, 65, 69 }, { 60, 64, 67 }, "D minor: root position above, distance 5, beats 64 67 72 (7)" },
        { { 58, 62, 65 }, { 60, 64, 67 }, "60 64 67 and 55 60 64 are both 6 away: the earlier wins" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (CGA::pickNearestVoicing (candidates, c.previous), c.expected);
    }
    // Without candidates the result is an empty chord, even when there is a previous voicing to
    // compare with.
    EXPECT_TRUE (CGA::pickNearestVoicing ({}, { 60 }).empty());
}

//==================================================================================================
// Stages of one track.

TEST (ChordGeneratorAlgorithm, buildMelodySkeleton_usesTheFirstGridPassThatGivesTwoPositions)
{
    struct Case
    {
        std::vector<MidiNote> notes;
        int ppq;
        std::vector<std::pair<int, int>> expected;
        const char* what;
    };
    // Three passes, each looser than the one before: notes exactly on a beat, notes within a 32nd
    // (60 ticks at 480 per quarter) snapped to the beat, then the 32nd grid itself. A pass is
    // accepted once it yields two positions. In the fourth case 100, 110 and 300 are more than 60
    // ticks from a beat, so the last pass applies; it rounds down, which puts 100 and 110 both at
    // 60 and not at 120. The last pass is accepted even with a single position.
    const Case cases[] = {
        { { { 60, 0, 100, 90, 0 }, { 64, 0, 100, 90, 0 }, { 62, 250, 100, 90, 0 }, { 67, 480, 100, 90, 0 } }, 480, { { 0, 64 }, { 480, 67 } }, "on-beat notes only; the highest at a position wins" },
        { { { 60, 20, 100, 90, 0 }, { 62, 470, 100, 90, 0 }, { 64, 1100, 100, 90, 0 } }, 480, { { 0, 60 }, { 480, 62 } }, "within a 32nd of the beat, snapped; 1100 is too far" },
        { { { 60, 0, 100, 90, 0 }, { 62, 500, 100, 90, 0 } }, 480, { { 0, 60 }, { 480, 62 } }, "one beat position is not enough for the first pass" },
        { { { 60, 100, 100, 90, 0 }, { 62, 300, 100, 90, 0 }, { 64, 110, 100, 90, 0 } }, 480, { { 60, 64 }, { 300, 62 } }, "off the grid: the 32nd-note grid, 100 and 110 share 60" },
        { { { 60, 7, 10, 90, 0 } }, 480, { { 0, 60 } }, "one note still gets a position" },
        { { { 60, 1, 1, 90, 0 }, { 62, 2, 1, 90, 0 }, { 61, 3, 1, 90, 0 } }, 1, { { 1, 60 }, { 2, 62 }, { 3, 61 } }, "one tick per quarter" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto skeleton = CGA::buildMelodySkeleton (c.notes, c.ppq);
        std::vector<std::pair<int, int>> positions;
        // Only start and pitch are compared here; the other fields that a skeleton note carries
        // over are covered by the next test.
        for (const auto& note : skeleton)
            positions.push_back ({ note.startTick, note.pitch });
        EXPECT_EQ (positions, c.expected);
    }

    EXPECT_TRUE (CGA::buildMelodySkeleton ({}, 480).empty());
}

TEST (ChordGeneratorAlgorithm, buildMelodySkeleton_equalPitchesKeepTheEarlierNoteAndItsLength)
{
    // Two notes of pitch 64 compete for position 0. A later note replaces the held one only if it
    // is higher, so on equal pitch the first in the list stays, along with its own length,
    // velocity and channel.
    const auto skeleton = CGA::buildMelodySkeleton ({ { 64, 0, 100, 70, 3 }, { 64, 0, 300, 90, 4 }, { 60, 480, 50, 80, 1 } }, 480);
    ASSERT_EQ (skeleton.size(), 2u);
    EXPECT_EQ (skeleton[0].durationTicks, 100);
    EXPECT_EQ (skeleton[0].velocity, 70);
    EXPECT_EQ (skeleton[0].channel, 3);
}

TEST (ChordGeneratorAlgorithm, scaleDegreeOf_findsTheDegreeOrTheCircularlyNearestLowerOne)
{
    struct Case
    {
        int g;
        bool minor;
        int expected;
    };
    // An offset outside the scale goes to the nearest scale tone, and a tie goes to the lower
    // degree index. In major, 6 lies one away from both 5 and 7, so degree 3 beats degree 4. In
    // minor, 11 ties between 10 (degree 6) and the octave above 0 (degree 0), and the lower index
    // gives 0.
    const Case cases[] = {
        { 0, false, 0 },
        { 4, false, 2 },
        { 11, false, 6 },
        { 1, false, 0 },
        { 6, false, 3 },
        { 10, false, 5 },
        { 3, true, 2 },
        { 8, true, 5 },
        { 11, true, 0 },   // 11 is one from both 10 and 0 (around the octave)
        { 4, true, 2 },
        { 6, true, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.g) + (c.minor ? " minor" : " major"));
        EXPECT_EQ (CGA::scaleDegreeOf (c.g, c.minor ? naturalMinorScaleIntervals : majorScaleIntervals), c.expected);
    }
}

TEST (ChordGeneratorAlgorithm, decideVariation_drawsAsEachModeSaysAndOnlyPicksSubstitutes)
{
    struct Case
    {
        const char* variation;
        int degree;
        const char* mode;
        std::set<int> allowed;
        int rawDrawsAtMost;
    };
    // The allowed set holds the original degree plus its substitutes, and the limit counts raw
    // engine outputs. "Standard" keeps the degree but still uses up two outputs, which moves the
    // random stream on for whatever draws next.
    const Case cases[] = {
        { "None", 0, "Major", { 0 }, 0 },
        { "Standard", 0, "Major", { 0 }, 2 },
        { "Full", 0, "Major", { 0, 5, 2 }, 4 },
        { "Full", 1, "Major", { 1 }, 4 },   // substitutes 1, -1: both keep the degree
        { "Full", 6, "Minor", { 6, 4 }, 4 },
        { "Subtle", 2, "Minor", { 2, 0, 5 }, 6 },
        { "Subtle", 6, "Major", { 6, 2 }, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.variation) + " degree " + juce::String (c.degree) + " " + c.mode);
        std::set<int> seen;
        // The set of results must equal the allowed set exactly, so there must be enough seeds for
        // each substitute to turn up at least once, not just for no foreign degree to appear.
        for (juce::uint64 seed = 1; seed <= 300; ++seed)
        {
            SeededRandom random (seed);
            seen.insert (CGA::decideVariation (c.degree, c.mode, c.variation, random));

            // Count the engine outputs consumed by finding where the stream continues.
            SeededRandom reference (seed);
            // The next output of the used engine is looked up in a fresh engine with the same
            // seed. If two outputs were consumed, this is the third; the fresh engine passes over
            // two values before it matches, so the count is 2. It has to be read after the
            // decision above has made its draws.
            const auto next = random.nextRaw();
            int consumed = 0;
            // The limit of 10 ends the search when no match turns up, and the check below then
            // fails because 10 exceeds the largest allowance of 6.
            while (reference.nextRaw() != next && consumed < 10)
                ++consumed;
            EXPECT_LE (consumed, c.rawDrawsAtMost);
            if (juce::String (c.variation) == "None" || juce::String (c.variation) == "Standard")
            {
                // These two modes use a fixed number of draws whatever the outcome, so the count
                // has to be exact; for the other modes it depends on the path taken.
                EXPECT_EQ (consumed, c.rawDrawsAtMost);
            }
        }
        EXPECT_EQ (seen, c.allowed);
    }
}

TEST (ChordGeneratorAlgorithm, humanise_keepsVelocitiesIn40To120AndShiftsOnlyByOctavesWithin36To96)
{
    std::vector<MidiNote> notes;
    // Pitches on, inside and outside 36..96, each with velocities at the extremes and in the
    // middle. This puts pressure on both limits: 1 has to come up to at least 40 and 127 down to
    // at most 120.
    for (int pitch : { 30, 36, 47, 60, 85, 90, 96, 100 })
        for (int velocity : { 1, 64, 127 })
            notes.push_back ({ pitch, 0, 480, velocity, 0 });

    bool anyShift = false;
    std::set<int> velocities;
    for (juce::uint64 seed = 1; seed <= 200; ++seed)
    {
        // Humanising changes the list in place, so each seed works on a fresh copy and the
        // original stays available for measuring the shift.
        auto copy = notes;
        SeededRandom random (seed);
        CGA::humanise (copy, random);
        for (size_t i = 0; i < copy.size(); ++i)
        {
            EXPECT_GE (copy[i].velocity, 40);
            EXPECT_LE (copy[i].velocity, 120);
            velocities.insert (copy[i].velocity);
            const auto shift = copy[i].pitch - notes[i].pitch;
            // The range applies to the result of a shift, not to notes left alone. Pitch 30 may
            // stay at 30 or rise to 42, but may not drop to 18; pitch 100 may stay or drop to 88,
            // but may not rise to 112.
            EXPECT_TRUE (shift == 0 || ((shift == 12 || shift == -12) && copy[i].pitch >= 36 && copy[i].pitch <= 96));
            anyShift = anyShift || shift != 0;
        }
    }
    EXPECT_TRUE (anyShift);
    // The clamp leaves 81 possible values. Asking for more than 40 of them shows that the velocity
    // is spread out, since three inputs merely clamped would give three values.
    EXPECT_GT (velocities.size(), 40u);
}

//==================================================================================================
// Whole runs.

class ChordGeneratorAlgorithmTest : public AlgorithmFileTest
{
protected:
    void SetUp() override
    {
        AlgorithmFileTest::SetUp();
        fixSeedClock (1700000012345);
    }

    // Left out, the parameters are an empty var and the algorithm's own defaults apply, which the
    // log test below shows to be "Follow melody", "None" and "triads".
    std::vector<AlgorithmResult> run (const juce::File& source, int variationCount, const juce::var& parameters = {})
    {
        return processWith<ChordGeneratorAlgorithm> (source, variationCount, parameters, 0);
    }

    /** The notes of one track of the only (or first) variation. */
    std::vector<MidiNote> runNotes (const juce::File& source, const juce::var& parameters, int track = 0)
    {
        const auto results = run (source, 1, parameters);
        if (results.size() != 1 || ! results[0].success)
        {
            // ADD_FAILURE records the failure and carries on, which suits a helper that returns a
            // value; the fatal ASSERT macros can only be used in functions returning void. Callers
            // get an empty list and must check its size before indexing.
            ADD_FAILURE() << "run failed: " << (results.empty() ? "no result" : results[0].errorMessage);
            return {};
        }
        return mtf::readNotes (juce::File (results[0].outputPath), track);
    }
};

TEST_F (ChordGeneratorAlgorithmTest, process_blockChordsWithOneNotePerBarGivesFourTriadsPerBar)
{
    mtf::writeNotes (input(), oneNotePerBar);

    const auto notes = runNotes (input(), chordParams ("Block Chords"));

    // Each of the 16 onsets must hold exactly one triad. Bar 2, beat 3, for example, is 2 x 1920 +
    // 3 x 480 = 5280. Comparing whole maps also catches chords at ticks that should be silent.
    std::map<int, int> expected;
    for (int bar = 0; bar < 4; ++bar)
        for (int beat = 0; beat < 4; ++beat)
            expected[bar * 1920 + beat * 480] = 3;
    EXPECT_EQ (notesPerStart (notes), expected);
    for (const auto& note : notes)
    {
        EXPECT_EQ (note.durationTicks, 360);
        EXPECT_GE (note.velocity, 40);
        EXPECT_LE (note.velocity, 120);
        // Channels are zero-based in the notes read back, while the note data written by these
        // tests counts from 1, as JUCE does.
        EXPECT_EQ (note.channel, 0);
    }
}

TEST_F (ChordGeneratorAlgorithmTest, process_laterVariationsRenderTheirPatternVariant)
{
    mtf::writeNotes (input(), oneNotePerBar);

    const auto results = run (input(), 3, chordParams ("Block Chords"));
    ASSERT_EQ (results.size(), 3u);

    // Variation index 2 plays "Block Chords.3" with 467-tick hits.
    const auto third = mtf::readNotes (juce::File (results[2].outputPath));
    std::vector<std::pair<int, int>> expected;
    for (int bar = 0; bar < 4; ++bar)
        for (int onset : { 0, 480, 1440 })
            expected.push_back ({ bar * 1920 + onset, 467 });
    EXPECT_EQ (hitsOf (third), expected);

    // Index 1: "Block Chords.2", 420 x 0.6.
    const auto second = mtf::readNotes (juce::File (results[1].outputPath));
    EXPECT_EQ (hitsOf (second).front(), std::make_pair (0, 252));
    // Three hits in each of the four bars, as in variant ".2" of the pattern.
    EXPECT_EQ (hitsOf (second).size(), 12u);
}

TEST_F (ChordGeneratorAlgorithmTest, process_harmonisesAConfidentMajorMelodyWithItsDiatonicChords)
{
    mtf::writeNotes (input(), cMajorMelody);

    const auto notes = runNotes (input(), chordParams ("Follow melody"));

    // Melody degrees 0 2 4 0 3 5 6 0 take chords I I I I IV IV V I; octave shifts keep pitch classes.
    const std::set<int> tonic { 0, 4, 7 }, subdominant { 5, 9, 0 }, dominant { 7, 11, 2 };
    const std::map<int, std::set<int>> expected {
        { 0, tonic },
        { 480, tonic },
        { 960, tonic },
        { 1440, tonic },
        { 1920, subdominant },
        { 2400, subdominant },
        { 2880, dominant },
        { 3360, tonic },
    };
    EXPECT_EQ (pitchClassesByStart (notes), expected);
    for (const auto& note : notes)
        EXPECT_EQ (note.durationTicks, 480);   // "Follow melody" keeps the melody's lengths

    // The logged numbers follow from the first chord. C major has five voicings in "mid", the
    // first one is taken as there is no previous chord, and its centroid is (48 + 52 + 55) / 3 =
    // 51.7. With the previous centroid still 0.0, the distance is 51.7 as well.
    const auto log = readLog();
    EXPECT_TRUE (log.contains ("ChordGen: K-S detected key root=0 mode=Major (r="));
    EXPECT_TRUE (log.contains ("ChordGen voicing: chord=major candidates=5 centroid=51.7 prev_centroid=0.0 distance=51.7"));
}

TEST_F (ChordGeneratorAlgorithmTest, process_weakEvidenceFallsBackToTheCommonestPitchClassAndItsThird)
{
    // Under one beat of notes: A twice and C once, so A with a minor third.
    mtf::writeNotes (input(), { { 57, 0, 120 }, { 69, 480, 120 }, { 60, 960, 120 } });

    const auto notes = runNotes (input(), chordParams ("Follow melody"));

    // With A as root, the melody's C is three semitones up, degree 2 of the minor scale, whose
    // triad is C major. The same degree in the major melody above takes the tonic chord, so the
    // harmonising differs by mode.
    const std::set<int> aMinor { 9, 0, 4 }, cMajor { 0, 4, 7 };
    EXPECT_EQ (pitchClassesByStart (notes), (std::map<int, std::set<int>> { { 0, aMinor }, { 480, aMinor }, { 960, cMajor } }));
    EXPECT_TRUE (readLog().contains ("), fallback to heuristic: root=9 mode=Minor"));
}

TEST_F (ChordGeneratorAlgorithmTest, process_complexityTextIsLowerCasedAndMustStartWith7thOr9th)
{
    mtf::writeNotes (input(), oneNotePerBar);

    struct Case
    {
        const char* complexity;
        int notesPerChord;
    };
    const Case cases[] = { { "triads", 3 }, { "7th (4 notes)", 4 }, { "7THS", 4 }, { "9th (5 notes)", 5 }, { "sevenths", 3 }, { "Jazz", 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.complexity);
        // A sustained pattern strikes once in each bar, so the number of notes at a start tick is
        // the chord size itself. "7THS" gives four notes here although the helper is
        // case-sensitive, because the run lower-cases the text first.
        const auto counts = notesPerStart (runNotes (input(), chordParams ("Sustained 1 bar", "None", c.complexity)));
        ASSERT_EQ (counts.size(), 4u);
        for (const auto& [start, count] : counts)
            EXPECT_EQ (count, c.notesPerChord);
    }
}

TEST_F (ChordGeneratorAlgorithmTest, process_patternsChordOnlyTheFirstSkeletonNoteOfEachBar)
{
    // Two notes in bar 0, one in bar 1, none in bar 2, one in bar 3.
    mtf::writeNotes (input(), { { 72, 0, 480 }, { 74, 960, 480 }, { 71, 1920, 480 }, { 72, 5760, 480 } });

    const auto sustained = runNotes (input(), chordParams ("Sustained 1 bar"));
    // The note at 960 starts no chord of its own, and the bar from 3840 stays silent instead of
    // carrying on the previous chord.
    EXPECT_EQ (hitsOf (sustained), (std::vector<std::pair<int, int>> { { 0, 1920 }, { 1920, 1920 }, { 5760, 1920 } }));

    // Two-bar chords overlap: one starts in every bar that has a melody note. A pitch shared by
    // overlapping chords reads back ambiguously, so count the raw note-ons and note-offs.
    const auto results = run (input(), 1, chordParams ("Sustained 2 bar"));
    ASSERT_EQ (results.size(), 1u);
    ASSERT_TRUE (results[0].success) << results[0].errorMessage;
    // Counted by tick, the note-ons and note-offs need no pairing. JUCE's isNoteOff also accepts a
    // note-on with velocity 0 and isNoteOn does not, so each such event lands in exactly one map.
    std::map<int, int> ons, offs;
    const auto output = mtf::readFile (juce::File (results[0].outputPath));
    for (const auto* event : *output.getTrack (0))
    {
        if (event->message.isNoteOn())
            ++ons[(int) event->message.getTimeStamp()];
        else if (event->message.isNoteOff())
            ++offs[(int) event->message.getTimeStamp()];
    }
    EXPECT_EQ (ons, (std::map<int, int> { { 0, 3 }, { 1920, 3 }, { 5760, 3 } }));
    // Each chord lasts 3840 ticks: 1920 + 3840 = 5760, which is also where the last chord begins,
    // and 5760 + 3840 = 9600, beyond the end of the melody.
    EXPECT_EQ (offs, (std::map<int, int> { { 3840, 3 }, { 5760, 3 }, { 9600, 3 } }));
}

TEST_F (ChordGeneratorAlgorithmTest, process_standardVariationKeepsTheChordsButSpendsADrawPerChord)
{
    mtf::writeNotes (input(), cMajorMelody);

    const auto none = runNotes (input(), chordParams ("Follow melody", "None"));
    const auto standard = runNotes (input(), chordParams ("Follow melody", "Standard"));

    // The harmony has to match, while the exact pitches and velocities below have to differ. The
    // extra draw for each chord shifts the random stream, so the humanising step reads other
    // numbers.
    EXPECT_EQ (pitchClassesByStart (none), pitchClassesByStart (standard));
    std::vector<std::pair<int, int>> a, b;
    for (const auto& n : none)
        a.push_back ({ n.pitch, n.velocity });
    for (const auto& n : standard)
        b.push_back ({ n.pitch, n.velocity });
    EXPECT_NE (a, b);
}

TEST_F (ChordGeneratorAlgorithmTest, process_namesVariationsAndLogsTheRun)
{
    mtf::writeNotes (input(), oneNotePerBar);

    const auto three = run (input(), 3, chordParams ("Block Chords", "Subtle", "7ths"));
    ASSERT_EQ (three.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (three[i].success) << three[i].errorMessage;
        // A number is added only when more than one variation is asked for; the single run below
        // is plain "Chords".
        EXPECT_EQ (three[i].name, "Chords" + juce::String ((int) i + 1));
        EXPECT_TRUE (juce::File (three[i].outputPath).getFileName().startsWith ("input_ChordGen_Chords_"));
        EXPECT_TRUE (juce::File (three[i].outputPath).existsAsFile());
    }

    const auto one = run (input(), 1);
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0].name, "Chords");

    EXPECT_TRUE (run (input(), 0).empty());
    // A count of zero or less returns no results, yet the run is still logged with the count as
    // given, as the "variations=-2" line below shows.
    EXPECT_TRUE (run (input(), -2).empty());

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[DEBUG] ChordGen: Processing input.mid rhythm=Block Chords variation=Subtle complexity=7ths variations=3"));
    EXPECT_TRUE (log.contains ("ChordGen: Processing input.mid rhythm=Follow melody variation=None complexity=triads variations=1"));
    EXPECT_TRUE (log.contains ("ChordGen: Processing input.mid rhythm=Follow melody variation=None complexity=triads variations=-2"));
    EXPECT_TRUE (log.contains ("ChordGen: Created input_ChordGen_Chords_"));
}

TEST_F (ChordGeneratorAlgorithmTest, process_fixedClockGivesIdenticalFilesAndVariationsDiffer)
{
    mtf::writeNotes (input(), cMajorMelody);

    const auto first = run (input(), 2, chordParams ("House Stab", "Full", "9ths"));
    const auto second = run (input(), 2, chordParams ("House Stab", "Full", "9ths"));
    ASSERT_EQ (first.size(), 2u);
    ASSERT_EQ (second.size(), 2u);

    for (size_t i = 0; i < 2; ++i)
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (juce::File (first[i].outputPath).loadFileAsData (a));
        ASSERT_TRUE (juce::File (second[i].outputPath).loadFileAsData (b));
        // Even with the clock fixed, the second run must write to new paths. Otherwise it would
        // overwrite the first run's files and the byte comparison would compare a file with
        // itself.
        EXPECT_NE (first[i].outputPath, second[i].outputPath);
        EXPECT_EQ (a, b);
    }

    juce::MemoryBlock v1, v2;
    juce::File (first[0].outputPath).loadFileAsData (v1);
    juce::File (first[1].outputPath).loadFileAsData (v2);
    EXPECT_NE (v1, v2);
}

TEST_F (ChordGeneratorAlgorithmTest, process_keepsTrackLayoutDrumsAndNonNoteEvents)
{
    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    // The chord starts expected at the end of this test are 1920 ticks apart in spite of this 3/4
    // signature. Bars are counted as four quarters; with bars of 1440 ticks the chords would start
    // at 0, 1440, 2880 and 5760.
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 0);

    auto melody = mtf::makeSequence (oneNotePerBar);
    melody.addEvent (juce::MidiMessage::controllerEvent (1, 7, 99), 10);
    melody.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 20);
    // Pairs each note-on with its note-off again after events have been inserted into the
    // sequence.
    melody.updateMatchedPairs();

    const auto drums = mtf::makeSequence ({ { 36, 0, 240, 10 }, { 38, 480, 240, 10 } });

    mtf::writeTracks (input(), 480, { conductor, melody, juce::MidiMessageSequence(), drums });

    const auto results = run (input(), 1, chordParams ("Sustained 1 bar"));
    ASSERT_EQ (results.size(), 1u);
    ASSERT_TRUE (results[0].success) << results[0].errorMessage;
    const auto output = mtf::readFile (juce::File (results[0].outputPath));
    ASSERT_EQ (output.getNumTracks(), 4);
    EXPECT_EQ (output.getTimeFormat(), 480);

    // Conductor and drums come back as they were; the empty track stays empty.
    auto sameEvents = [] (const juce::MidiMessageSequence& a, const juce::MidiMessageSequence& b) {
        // Events are compared by time, then size, then raw bytes. The size test comes before
        // memcmp in the || chain, so memcmp runs only on messages of equal length and cannot read
        // past the shorter one.
        if (a.getNumEvents() != b.getNumEvents())
            return false;
        for (int i = 0; i < a.getNumEvents(); ++i)
        {
            const auto& x = a.getEventPointer (i)->message;
            const auto& y = b.getEventPointer (i)->message;
            if (x.getTimeStamp() != y.getTimeStamp() || x.getRawDataSize() != y.getRawDataSize()
                || std::memcmp (x.getRawData(), y.getRawData(), (size_t) x.getRawDataSize()) != 0)
                return false;
        }
        return true;
    };
    // The source is read back from disk so that both sides have been through the file format;
    // anything added on writing is then present in both.
    const auto source = mtf::readFile (input());
    EXPECT_TRUE (sameEvents (*output.getTrack (0), *source.getTrack (0)));
    EXPECT_TRUE (sameEvents (*output.getTrack (3), *source.getTrack (3)));
    EXPECT_EQ (output.getTrack (2)->getNumEvents(), source.getTrack (2)->getNumEvents());

    // The melody track: chords instead of the melody, the controller and the bend kept.
    const auto& rewritten = *output.getTrack (1);
    bool controller = false, bend = false;
    for (const auto* event : rewritten)
    {
        controller = controller || (event->message.isController() && event->message.getControllerValue() == 99);
        bend = bend || (event->message.isPitchWheel() && event->message.getPitchWheelValue() == 9000);
    }
    EXPECT_TRUE (controller);
    EXPECT_TRUE (bend);
    // Track 1 is the melody here, because the conductor track comes first.
    EXPECT_EQ (notesPerStart (mtf::readNotes (juce::File (results[0].outputPath), 1)),
               (std::map<int, int> { { 0, 3 }, { 1920, 3 }, { 3840, 3 }, { 5760, 3 } }));
}

TEST_F (ChordGeneratorAlgorithmTest, process_malformedSourcesFailEveryVariationWithoutAFile)
{
    for (const auto& c : mtf::malformedFiles())
    {
        SCOPED_TRACE (c.what);
        mtf::writeBytes (input(), c.bytes);
        const auto results = run (input(), 2);
        // A load failure is reported once for each requested variation, so callers can still match
        // results to variations by index and by name.
        ASSERT_EQ (results.size(), 2u);
        for (const auto& result : results)
            expectFailure (result, mtf::expectedLoadError (c));
        EXPECT_EQ (results[1].name, "Chords2");
    }

    const auto missing = run (input ("missing.mid"), 1);
    ASSERT_EQ (missing.size(), 1u);
    EXPECT_EQ (missing[0].errorMessage, "Failed to open source file");
    EXPECT_EQ (missing[0].name, "Chords");
    // Checked last, so it covers each malformed source and the missing one together.
    expectNoOutputFiles();
}

TEST_F (ChordGeneratorAlgorithmTest, process_degenerateSourcesSucceedWithoutCrashing)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> write;
        bool expectChords;
    };

    // A file without any tracks is an error, whereas a file whose only notes are drums succeeds
    // below, with its track left as it was.
    mtf::writeBytes (input(), mtf::bytesWithNoTracks());
    for (const auto& result : run (input(), 2, chordParams ("Block Chords")))
        expectFailure (result, AlgorithmVariation::noInputNotes);

    // At one or three ticks per quarter a 32nd note is shorter than a tick (3 / 8 at three), so
    // grid sizes and hit lengths worked out by division come close to zero. These sources show
    // that the run still ends and gives chords.
    const Case cases[] = {
        { "drums only", [] (const juce::File& f) { mtf::writeNotes (f, { { 36, 0, 240, 10 }, { 38, 480, 240, 10 } }); }, false },
        { "one note", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 480 } }); }, true },
        { "one note off the grid", [] (const juce::File& f) { mtf::writeNotes (f, { { 62, 333, 77 } }); }, true },
        { "one tick per quarter", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 1 }, { 64, 1, 1 }, { 67, 5, 2 } }, 1); }, true },
        { "three ticks per quarter", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 3 }, { 64, 4, 2 }, { 67, 12, 3 } }, 3); }, true },
    };

    for (const auto* rhythm : { "Follow melody", "Block Chords", "Trap Triplet" })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " / " + rhythm);
            c.write (input());
            const auto results = run (input(), 2, chordParams (rhythm));
            ASSERT_EQ (results.size(), 2u);
            for (const auto& result : results)
            {
                ASSERT_TRUE (result.success) << result.errorMessage;
                const auto output = mtf::readFile (juce::File (result.outputPath));
                EXPECT_EQ (output.getNumTracks(), mtf::readFile (input()).getNumTracks());
                if (c.expectChords)
                {
                    // Three notes is the smallest triad, so at least one whole chord has to
                    // survive in the file.
                    EXPECT_GE (mtf::readNotes (juce::File (result.outputPath)).size(), 3u);
                }
            }
        }
    }

    // A drum track is handed back untouched.
    mtf::writeNotes (input(), { { 36, 0, 240, 10 }, { 38, 480, 240, 10 } });
    const auto drums = runNotes (input(), chordParams ("Block Chords"));
    ASSERT_EQ (drums.size(), 2u);
    EXPECT_EQ (drums[0].pitch, 36);
    EXPECT_EQ (drums[1].channel, 9);
}

TEST_F (ChordGeneratorAlgorithmTest, runAlgorithm_isRegisteredAsChordgen)
{
    mtf::writeNotes (input(), oneNotePerBar);
    AlgorithmManager manager;

    // The parameters come in as parsed JSON and the algorithm is chosen by its id, so this run
    // covers the registration and the reading of "variationCount" as well as the generator.
    const auto outputs = manager.runAlgorithm (input().getFullPathName(), "chordgen",
                                               juce::JSON::parse (R"({ "variationCount": 2, "rhythmPattern": "Sustained 1 bar" })"));

    ASSERT_EQ (outputs.size(), 2u);
    EXPECT_EQ (outputs[0].name, "Chords1");
    EXPECT_EQ (outputs[1].name, "Chords2");
    for (const auto& output : outputs)
    {
        EXPECT_TRUE (output.success);
        EXPECT_EQ (output.algorithmId, "chordgen");
    }
    const auto* algorithm = manager.findAlgorithm ("chordgen");
    // The lookup returns a pointer, so the fatal assertion has to come before the accessor calls
    // that dereference it.
    ASSERT_NE (algorithm, nullptr);
    EXPECT_EQ (algorithm->getName(), "Chord Generator");
    EXPECT_EQ (algorithm->getShortName(), "ChordGen");
    EXPECT_EQ (algorithm->getDescription(), "Generate chords from melody");
    EXPECT_EQ (algorithm->getNumericTrait(), 1);
    EXPECT_TRUE (algorithm->getFlagTrait());
}
