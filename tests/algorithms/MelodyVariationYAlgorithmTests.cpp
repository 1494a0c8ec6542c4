/*
 * Checks MelodyVariationYAlgorithm in two layers, first its static building blocks on hand-made
 * note lists, then whole runs on MIDI files. The static tests are mostly tables of input, expected
 * value and a label that shows up when a row fails. The fixture tests write an input file, run the
 * algorithm through run() and read back the output files and the log. They rest on a pinned seed
 * clock, which makes two runs on the same input draw the same random numbers. A variation that
 * comes out equal to its input is reported with the error sameAsInput, so tests on tiny or
 * randomly seeded material accept that one failure.
 */
#include "algorithms/AlgorithmManager.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/MelodyVariationYAlgorithm.h"
#include "core/SettingsManager.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"
#include "theory/KeyDetector.h"
#include "theory/MusicTables.h"
#include "theory/SeededRandom.h"

#include <functional>
#include <set>

namespace mtf = midi_test_files;

namespace
{
    using Algorithm = MelodyVariationYAlgorithm;
    using Pitches = std::vector<int>;

    // Builds a note in the in-memory form, where channels count from 0. The file-side mtf::Note
    // used by melodyLine and drumLoop counts from 1, so a drum hit written on channel 10 is read
    // back as channel 9.
    MidiNote note (int pitch, int startTick, int durationTicks = 240, int velocity = 100, int channel = 0)
    {
        return { pitch, startTick, durationTicks, velocity, channel };
    }

    // Starts note i at i * stepTicks and leaves it the default 240 ticks long. With the default
    // step of 480 the notes start at 0, 480, 960 and so on, so two of them cannot share an onset
    // and the line holds no chords.
    std::vector<MidiNote> notesAt (const Pitches& pitches, int stepTicks = 480)
    {
        std::vector<MidiNote> notes;
        for (size_t i = 0; i < pitches.size(); ++i)
            notes.push_back (note (pitches[i], (int) i * stepTicks));
        return notes;
    }

    Pitches pitchesOf (const std::vector<MidiNote>& notes)
    {
        Pitches pitches;
        for (const auto& n : notes)
            pitches.push_back (n.pitch);
        return pitches;
    }

    // The var takes shared ownership of the new DynamicObject through its reference count, so the
    // raw pointer needs no delete. Values keep the type they are given, which lets a test pass an
    // intensity as a number or as text.
    juce::var makeParams (std::initializer_list<std::pair<const char*, juce::var>> values)
    {
        auto* object = new juce::DynamicObject();
        for (const auto& [key, value] : values)
            object->setProperty (key, value);
        return juce::var (object);
    }

    // Packs triples of root, start and end into the list form of the "precomputedChords"
    // parameter. The root travels as a double so that one array type holds all three values, and
    // is cast back to int because it is a pitch class.
    juce::var chordList (std::initializer_list<std::array<double, 3>> chords)
    {
        juce::Array<juce::var> list;
        for (const auto& chord : chords)
            list.add (makeParams ({ { "root", (int) chord[0] }, { "type", "major" }, { "startTime", chord[1] }, { "endTime", chord[2] } }));
        return list;
    }

    /** A rising line, one note per eighth: melodic, single voice. */
    std::vector<mtf::Note> melodyLine (int count = 16, int channel = 1)
    {
        // The index wraps after eight notes, so note 8 falls from 72 back to 60 and the line
        // starts to rise again. Notes last 200 of their 240 ticks, which leaves a gap of 40 before
        // the next one.
        static const int scale[] = { 60, 62, 64, 65, 67, 69, 71, 72 };
        std::vector<mtf::Note> notes;
        for (int i = 0; i < count; ++i)
            notes.push_back ({ scale[i % 8], i * 240, 200, channel });
        return notes;
    }

    // Alternates pitches 36 and 42 every 120 ticks on channel 10, the General MIDI drum channel.
    // The default 64 hits fill 64 * 120 = 7680 ticks, as long as 32 notes of melodyLine.
    std::vector<mtf::Note> drumLoop (int count = 64)
    {
        std::vector<mtf::Note> notes;
        for (int i = 0; i < count; ++i)
            notes.push_back ({ i % 2 == 0 ? 36 : 42, i * 120, 60, 10 });
        return notes;
    }

    // The value itself has no meaning for the tests; it has to stay the same within a test,
    // because seeds are derived from the clock and byte comparisons between two runs would
    // otherwise fail.
    constexpr juce::int64 fixedClockMs = 1700000012345;
}

//==============================================================================
TEST (MelodyVariationYAlgorithm, styleWordFor_namesTheIntensityBands)
{
    struct Case
    {
        double intensity;
        const char* word;
    };
    // The upper edge of a band belongs to the band: 33 is still "subtle" and 66 still "moderate",
    // while 33.5 and 66.1 already fall into the next one. Values outside 0 to 100 take the outer
    // words instead of failing.
    const Case cases[] = {
        { -5.0, "subtle" },
        { 0.0, "subtle" },
        { 33.0, "subtle" },
        { 33.5, "moderate" },
        { 66.0, "moderate" },
        { 66.1, "strong" },
        { 100.0, "strong" },
        { 250.0, "strong" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Algorithm::styleWordFor (c.intensity), juce::String (c.word)) << c.intensity;
}

TEST (MelodyVariationYAlgorithm, formatIntensity_writesUpToSixSignificantDigits)
{
    struct Case
    {
        double intensity;
        const char* text;
    };
    // The text goes into the log line, so whole numbers must come out without a decimal point.
    // 33.333333333 is cut to 33.3333, which is six digits counted across both sides of the point.
    const Case cases[] = { { 50.0, "50" }, { 62.5, "62.5" }, { 0.0, "0" }, { 33.333333333, "33.3333" }, { 100.0, "100" } };
    for (const auto& c : cases)
        EXPECT_EQ (Algorithm::formatIntensity (c.intensity), juce::String (c.text));
}

TEST (MelodyVariationYAlgorithm, snapToScale_takesTheNearestClassTheScalesOrderFirstAndStaysInTheMidiRange)
{
    const auto& major = *scaleIntervalTable.find ("Major");
    struct Case
    {
        int pitch;
        std::vector<int> intervals;
        int tonic;
        int expected;
        const char* what;
    };
    // Distance is measured around the octave in both directions. From 65 to pitch class 0 it is 5
    // down or 7 up, so 60 wins; from 66 both are 6 and the lower one is taken. Results outside 0
    // to 127 move by an octave: 127 has its nearest Ab at 128, which becomes 116, and 0 has its
    // nearest B at -1, which becomes 11. For -3 the C++ remainder is -3 and not 9, so the result
    // is 0 and not the A at 9.
    const Case cases[] = {
        { 60, major, 0, 60, "in the scale" },
        { 61, major, 0, 60, "C# between C and D: C comes first in the scale" },
        { 66, major, 0, 65, "F# between F and G: F comes first" },
        { 70, major, 0, 69, "Bb between A and B: A first" },
        { 61, major, 2, 61, "C# is in D major" },
        { 63, major, 2, 62, "Eb to D in D major" },
        { 65, { 0 }, 0, 60, "five below wins over seven above" },
        { 66, { 0 }, 0, 60, "six above counts as six below" },
        { 127, { 0 }, 8, 116, "above 127: the highest Ab" },
        { 0, { 0 }, 11, 11, "below 0: the lowest B" },
        { -3, major, 0, 0, "negative pitch class taken as a remainder, then moved up into range" },
        { 64, {}, 0, 64, "no scale leaves the pitch" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (Algorithm::snapToScale (c.pitch, c.intervals, c.tonic), c.expected);
    }
}

TEST (MelodyVariationYAlgorithm, stepInScale_movesByScaleDegreesAcrossOctaves)
{
    const auto& major = *scaleIntervalTable.find ("Major");
    const auto& minor = *scaleIntervalTable.find ("Minor");
    struct Case
    {
        int pitch;
        const std::vector<int>* intervals;
        int tonic;
        int n;
        int expected;
        const char* what;
    };
    // A step first lands on the nearest degree and then counts degrees from there, which is why 61
    // with n = 0 gives 60. F down five passes E, D, C and B to reach A at 57. Steps beyond the
    // seven degrees keep their remainder but do not add the extra octave: 9 up from 60 ends on 64,
    // the note that 2 up reaches, and 9 down ends on 57, the note that 2 down reaches.
    const Case cases[] = {
        { 60, &major, 0, 1, 62, "C up to D" },
        { 60, &major, 0, -1, 59, "C down to the B below" },
        { 71, &major, 0, 1, 72, "B up to the next C" },
        { 64, &major, 0, 3, 69, "E up three to A" },
        { 65, &major, 0, -5, 57, "F down five to A" },
        { 61, &major, 0, 1, 62, "C# counts as C (first of the two nearest), then D" },
        { 61, &major, 0, 0, 60, "no step lands on the nearest degree" },
        { 69, &minor, 9, 2, 72, "A minor: A up two to C" },
        { 60, &major, 0, 9, 64, "more steps than degrees wrap without leaving the table" },
        { 60, &major, 0, -9, 57, "and downwards" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (Algorithm::stepInScale (c.pitch, *c.intervals, c.tonic, c.n), c.expected);
    }
    // Without degrees there is nothing to step through, so the pitch comes back unchanged even
    // though n is 2. The case stands apart because the table rows point at named scales.
    EXPECT_EQ (Algorithm::stepInScale (60, {}, 0, 2), 60);
}

TEST (MelodyVariationYAlgorithm, separateChordNotes_groupsOnsetsOnTheFortiethQuarterGridAndClassifiesByShare)
{
    // The two counts say how many notes go to each side. They are independent of the kind: a
    // Melodic take can still have chord notes, and chordOnsets is true as soon as one onset holds
    // two notes.
    struct Case
    {
        std::vector<MidiNote> notes;
        int ppq;
        InputKind kind;
        bool chordOnsets;
        size_t melody;
        size_t chord;
        const char* what;
    };
    // The grid is ppq / 40 in whole ticks, 12 at 480, and an onset belongs to the cell startTick /
    // 12 rounded down. Ticks 0 and 11 are therefore together, while 11 and 13 are apart although
    // they are closer. At ppq 79 the division gives 1, at 80 it gives 2. The kind depends on the
    // share of onsets that are chords, not on the share of notes: above 0.7 is Chordal, above 0.3
    // is Mixed, and exactly 0.7 or 0.3 falls to the lower kind.
    const Case cases[] = {
        { {}, 480, InputKind::Melodic, false, 0, 0, "no notes" },
        { notesAt ({ 60, 62, 64 }), 480, InputKind::Melodic, false, 3, 0, "never together" },
        { { note (60, 0), note (64, 11) }, 480, InputKind::Chordal, true, 0, 2, "ticks 0 and 11 share a 12-tick cell" },
        { { note (60, 11), note (64, 13) }, 480, InputKind::Melodic, false, 2, 0, "ticks 11 and 13 fall into two cells" },
        { { note (60, 0), note (64, 1) }, 79, InputKind::Melodic, false, 2, 0, "a grid below 2 counts as 1 tick" },
        { { note (60, 0), note (64, 1) }, 80, InputKind::Chordal, true, 0, 2, "grid 2" },
        // 3 chord onsets of 4: 0.75
        { { note (60, 0), note (64, 0), note (60, 480), note (64, 480), note (60, 960), note (64, 960), note (67, 1440) },
          480,
          InputKind::Chordal,
          true,
          1,
          6,
          "three of four onsets are chords" },
        // 7 of 10 is not above 0.7
        { { note (60, 0), note (64, 0), note (60, 480), note (64, 480), note (60, 960), note (64, 960), note (60, 1440), note (64, 1440),
            note (60, 1920), note (64, 1920), note (60, 2400), note (64, 2400), note (60, 2880), note (64, 2880),
            note (62, 3360), note (62, 3840), note (62, 4320) },
          480,
          InputKind::Mixed,
          true,
          3,
          14,
          "seven of ten onsets are chords" },
        { { note (60, 0), note (64, 0), note (62, 480), note (65, 960) }, 480, InputKind::Mixed, true, 2, 2, "one of three" },
        // 3 of 10 is not above 0.3
        { { note (60, 0), note (64, 0), note (60, 480), note (64, 480), note (60, 960), note (64, 960),
            note (62, 1440), note (62, 1920), note (62, 2400), note (62, 2880), note (62, 3360), note (62, 3840), note (62, 4320) },
          480,
          InputKind::Melodic,
          true,
          7,
          6,
          "three of ten onsets are chords" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto separation = Algorithm::separateChordNotes (c.notes, c.ppq);
        EXPECT_EQ (separation.kind, c.kind);
        EXPECT_EQ (separation.hasChordOnsets, c.chordOnsets);
        EXPECT_EQ (separation.melodyNotes.size(), c.melody);
        EXPECT_EQ (separation.chordNotes.size(), c.chord);
    }
}

TEST (MelodyVariationYAlgorithm, separateChordNotes_keepsOnsetOrderAndInputOrderInsideAnOnset)
{
    // The notes are deliberately out of time order. The first cell covers ticks 0 to 11 and
    // collects 72, 60 and 64 in the order they were given; 72 ahead of 60 shows that pitch plays
    // no part in the order. The contour reading depends on this, because it looks at the first,
    // middle and last note of a list.
    const std::vector<MidiNote> notes { note (67, 480), note (72, 0), note (60, 0), note (64, 5), note (62, 960) };
    const auto separation = Algorithm::separateChordNotes (notes, 480);
    EXPECT_EQ (pitchesOf (separation.chordNotes), (Pitches { 72, 60, 64 }));
    EXPECT_EQ (pitchesOf (separation.melodyNotes), (Pitches { 67, 62 }));
}

TEST (MelodyVariationYAlgorithm, analyzeChordSegments_namesOneChordPerTwoQuarterWindowFromItsLowestNote)
{
    struct Case
    {
        std::vector<MidiNote> notes;
        int root;
        const char* quality;
        int startTick;
        int lengthTicks;
        const char* what;
    };
    // A window is 960 ticks at 480 per quarter. The chord starts at the window and not at its
    // first note, so notes from tick 1000 give 960, while the length is the longest duration and
    // not the span. The quality comes from intervals above the lowest note: B, D and F are 0, 3
    // and 6, which is diminished. E, G and C are 0, 3 and 8, and without a fifth at 7 the minor
    // third alone does not make it minor, so Major is the fallback.
    const Case cases[] = {
        { { note (60, 0, 480), note (64, 0, 900), note (67, 0, 300) }, 0, "Major", 0, 900, "C major, longest note decides the length" },
        { { note (57, 960, 200), note (60, 970, 200), note (64, 980, 200) }, 9, "Minor", 960, 200, "A minor, window start from 960" },
        { { note (59, 1000, 100), note (62, 1010, 100), note (65, 1020, 100) }, 11, "Diminished", 960, 100, "B diminished" },
        { { note (60, 0), note (62, 0) }, 0, "Major", 0, 240, "no third or fifth falls back to Major" },
        { { note (64, 0), note (67, 0), note (72, 0) }, 4, "Major", 0, 240, "an inversion is named from its bass" },
        { { note (60, 0), note (63, 0), note (67, 0), note (64, 0) }, 0, "Minor", 0, 240, "minor wins over major" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto chords = Algorithm::analyzeChordSegments (c.notes, 480);
        ASSERT_EQ (chords.size(), 1u);
        EXPECT_EQ (chords[0].root, c.root);
        EXPECT_EQ (chords[0].quality, juce::String (c.quality));
        EXPECT_EQ (chords[0].startTick, c.startTick);
        EXPECT_EQ (chords[0].lengthTicks, c.lengthTicks);
    }

    // A window with one note yields nothing; windows come out in ascending order.
    const auto chords = Algorithm::analyzeChordSegments ({ note (62, 2000), note (60, 0), note (64, 10), note (65, 1000) }, 480);
    // The notes at 0 and 10 share the first window. The one at 1000 is alone in the window from
    // 960 and the one at 2000 alone in the window from 1920, so neither becomes a chord.
    ASSERT_EQ (chords.size(), 1u);
    EXPECT_EQ (chords[0].startTick, 0);
}

TEST (MelodyVariationYAlgorithm, classifyContour_readsFirstMiddleAndLastPitch)
{
    struct Case
    {
        Pitches pitches;
        MelodicContour contour;
        const char* what;
    };
    // The ends are compared first and need a difference of at least four semitones. Only when they
    // are closer does the middle note, at index size / 2, decide between Arch, Valley and Static.
    // In the last row the ends differ by 66 - 60 = 6, so the line counts as Ascending although its
    // middle at 72 is higher than both.
    const Case cases[] = {
        { {}, MelodicContour::Static, "no notes" },
        { { 60 }, MelodicContour::Static, "one note" },
        { { 60, 64 }, MelodicContour::Ascending, "four up" },
        { { 60, 63 }, MelodicContour::Static, "three up is not enough" },
        { { 64, 60 }, MelodicContour::Descending, "four down" },
        { { 60, 70, 61 }, MelodicContour::Arch, "middle above both ends" },
        { { 60, 62, 60 }, MelodicContour::Static, "middle only two above" },
        { { 60, 50, 61 }, MelodicContour::Valley, "middle below both ends" },
        { { 60, 72, 72, 72, 66 }, MelodicContour::Ascending, "ends decide before the middle" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (Algorithm::classifyContour (notesAt (c.pitches)), c.contour);
    }
}

TEST (MelodyVariationYAlgorithm, estimateKey_coversTheMostDurationAndBreaksTiesTowardsTheDetectedKey)
{
    // Without notes no scale covers more than another, so the result must be a fixed default that
    // the rest of the algorithm can still look up and use.
    EXPECT_EQ (Algorithm::estimateKey ({}).scaleName, "Major");
    EXPECT_EQ (Algorithm::estimateKey ({}).tonic, 0);

    // The C major scale: every mode of it covers all notes; the key detector's verdict wins.
    const auto cMajor = notesAt ({ 60, 62, 64, 65, 67, 69, 71, 72, 67, 64, 60 });
    // The expected key is taken from detectKey instead of being written out, since the rule under
    // test is that the two agree when several scales cover the notes equally well. A change to the
    // detector then does not break this test.
    const auto reference = detectKey (cMajor, 480);
    const auto key = Algorithm::estimateKey (cMajor);
    EXPECT_EQ (key.scaleName, reference.mode);
    EXPECT_EQ (key.tonic, reference.tonic);

    // A harmonic minor line (G# is in no major mode of A minor's relatives).
    const auto harmonicMinor = notesAt ({ 69, 71, 72, 74, 76, 77, 80, 81, 80, 81 });
    // The line holds the classes 9, 11, 0, 2, 4, 5 and 8, which measured from A are 0, 2, 3, 5, 7,
    // 8 and 11. Natural A minor lacks the two G# notes and would cover 8 * 240 = 1920 of the 2400
    // ticks, so coverage alone decides against it.
    const auto minorKey = Algorithm::estimateKey (harmonicMinor);
    EXPECT_EQ (minorKey.scaleName, "Harmonic Minor");
    EXPECT_EQ (minorKey.tonic, 9);

    // Only C and G sound, C twice as long: many scales cover everything; C wins on its weight
    // unless the detector names another covering key.
    const std::vector<MidiNote> fifth { note (60, 0, 960), note (67, 960, 480) };
    // The test follows the same two-step rule as the code it checks, because the outcome depends
    // on what the detector names for so little material. If that key contains both C and G its
    // tonic is expected, otherwise C, which has 960 ticks against 480 for G.
    const auto fifthKey = Algorithm::estimateKey (fifth);
    const auto fifthReference = detectKey (fifth, 480);
    const auto* referenceScale = scaleIntervalTable.find (fifthReference.mode);
    ASSERT_NE (referenceScale, nullptr);
    // Turns a pitch class into an interval above the tonic. The difference can be as low as -11,
    // and adding 12 before the remainder keeps it from going negative, where it would match no
    // scale entry.
    const auto covers = [&] (int pc) { return std::find (referenceScale->begin(), referenceScale->end(), (pc - fifthReference.tonic + 12) % 12)
                                              != referenceScale->end(); };
    if (covers (0) && covers (7))
        EXPECT_EQ (fifthKey.tonic, fifthReference.tonic);
    else
        EXPECT_EQ (fifthKey.tonic, 0);
}

TEST (MelodyVariationYAlgorithm, selectStrategyName_followsKindChordLengthStyleAndTheFirstDraw)
{
    // The chords are default-constructed, because the choice of strategy looks at how many there
    // are and not at what they contain. Short and sustained are set by hand, so combinations can
    // be tested without building notes for them.
    const auto analysis = [] (InputKind kind, size_t chords, bool shortChords, bool sustained) {
        MelodyInputAnalysis a;
        a.kind = kind;
        a.chords.resize (chords);
        a.shortChords = shortChords;
        a.sustainedChords = sustained;
        return a;
    };

    struct Case
    {
        MelodyInputAnalysis analysis;
        double x;
        const char* style;
        const char* expected;
    };
    // For melodic and mixed input the draw x decides, with limits that belong to the upper side:
    // 0.3299 still answers, 0.33 develops. For chordal input the chord lengths come first. Short
    // chords give sustained_chords at "subtle"; at the other words two chords give a continuation
    // and a single one a progression. Sustained chords give chord_contour_aware, and chords that
    // are neither fall back on the count alone: three continue, none makes a progression.
    const Case cases[] = {
        { analysis (InputKind::Melodic, 0, false, false), 0.0, "moderate", "melodic_answer" },
        { analysis (InputKind::Melodic, 0, false, false), 0.3299, "strong", "melodic_answer" },
        { analysis (InputKind::Melodic, 0, false, false), 0.33, "subtle", "melodic_development" },
        { analysis (InputKind::Mixed, 2, true, false), 0.4999, "subtle", "mixed_continuation" },
        { analysis (InputKind::Mixed, 2, true, false), 0.5, "subtle", "melodic_development" },
        { analysis (InputKind::Chordal, 2, true, false), 0.1, "subtle", "sustained_chords" },
        { analysis (InputKind::Chordal, 2, true, false), 0.1, "moderate", "chord_continuation" },
        { analysis (InputKind::Chordal, 1, true, false), 0.1, "strong", "chord_progression" },
        { analysis (InputKind::Chordal, 1, false, true), 0.9, "subtle", "chord_contour_aware" },
        { analysis (InputKind::Chordal, 3, false, false), 0.9, "subtle", "chord_continuation" },
        { analysis (InputKind::Chordal, 0, false, false), 0.9, "subtle", "chord_progression" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Algorithm::selectStrategyName (c.analysis, c.x, c.style), juce::String (c.expected))
            << c.expected << " x=" << c.x << " " << c.style;
}

TEST (MelodyVariationYAlgorithm, varyDrumTrack_preserveKeepsEveryHitAndOnlyNudgesVelocity)
{
    // Velocities cycle through 1, 127 and 80, so a third of the hits sit at each end of the MIDI
    // range. A change downwards from 1 or upwards from 127 would leave the range unless it is
    // clamped, while 80 has room for the full 15 both ways.
    std::vector<MidiNote> hits;
    for (int i = 0; i < 200; ++i)
        hits.push_back (note (i % 2 == 0 ? 36 : 38, i * 120, 60, i % 3 == 0 ? 1 : (i % 3 == 1 ? 127 : 80), 9));

    SeededRandom random (7);
    // "strong" would drop about half the hits if the last argument were false. Asking for it
    // together with preserve shows that preserve switches the thinning off and does not merely
    // soften it.
    const auto varied = Algorithm::varyDrumTrack (hits, random, "strong", true);

    ASSERT_EQ (varied.size(), hits.size());
    std::set<int> velocityChanges;
    for (size_t i = 0; i < hits.size(); ++i)
    {
        EXPECT_EQ (varied[i].startTick, hits[i].startTick);
        EXPECT_EQ (varied[i].durationTicks, hits[i].durationTicks);
        EXPECT_EQ (varied[i].pitch, hits[i].pitch);
        EXPECT_EQ (varied[i].channel, 9);
        EXPECT_GE (varied[i].velocity, 1);
        EXPECT_LE (varied[i].velocity, 127);
        EXPECT_LE (std::abs (varied[i].velocity - hits[i].velocity), 15);
        velocityChanges.insert (varied[i].velocity - hits[i].velocity);
    }
    // Guards against a version that passes all the checks above by changing nothing: the velocity
    // differences must take at least six different values over the 200 hits.
    EXPECT_GT (velocityChanges.size(), 5u);
}

TEST (MelodyVariationYAlgorithm, varyDrumTrack_thinsByStyleAndNudgesKeptHitsBySixTicksAtMost)
{
    std::vector<MidiNote> hits;
    // The hits start at tick 100 so that a nudge of six ticks to the left gives 94 and is not cut
    // off at zero, which would distort the offsets measured below.
    for (int i = 0; i < 1000; ++i)
        hits.push_back (note (42, 100 + i * 120, 60, 90, 9));

    struct Case
    {
        const char* style;
        double keep;
    };
    // The last row shows that a word the function does not know is thinned like "strong" and does
    // not leave the track whole.
    for (const auto& c : { Case { "subtle", 0.9 }, Case { "moderate", 0.7 }, Case { "strong", 0.5 }, Case { "anything", 0.5 } })
    {
        SCOPED_TRACE (c.style);
        SeededRandom random (11);
        const auto varied = Algorithm::varyDrumTrack (hits, random, c.style, false);
        // With 1000 hits the kept share scatters by less than 0.016 at a keep rate of 0.5, so 0.05
        // is about three times that. The seed is fixed, so the result is the same in each run and
        // can only shift when the order or number of draws changes.
        EXPECT_NEAR ((double) varied.size() / (double) hits.size(), c.keep, 0.05);

        // Kept hits stay in order, each within six ticks of a grid slot.
        for (const auto& hit : varied)
        {
            // Measures how far a hit lies from its slot. Adding 600, five full slots, keeps the
            // value positive without changing the remainder: a hit at 94 gives 594 % 120 = 114,
            // six early, and one at 106 gives 606 % 120 = 6, six late.
            const auto slotOffset = (hit.startTick - 100 + 600) % 120;
            EXPECT_TRUE (slotOffset <= 6 || slotOffset >= 114) << hit.startTick;
        }
    }

    // Nudges never push a hit before the start.
    SeededRandom random (3);
    // Starts at 0 and 2 are both closer to zero than the largest nudge, so without a lower limit
    // they could end up at -6 and -4.
    for (const auto& hit : Algorithm::varyDrumTrack ({ note (36, 0, 60, 90, 9), note (36, 2, 60, 90, 9) }, random, "subtle", false))
        EXPECT_GE (hit.startTick, 0);
}

//==============================================================================
class MelodyVariationYAlgorithmTest : public AlgorithmFileTest
{
protected:
    // Pins the clock again before each test, since some tests move it on to get other seeds and
    // must not pass that on to the next one.
    void SetUp() override
    {
        AlgorithmFileTest::SetUp();
        fixSeedClock (fixedClockMs);
    }

    // The defaults stand for a call without parameters. The seed argument is there to show that it
    // has no influence: the identical-files test passes 1 and 999 and expects the same bytes,
    // because variations take their seeds from the clock, the input path and their index.
    std::vector<AlgorithmResult> run (const juce::File& source, int variationCount, const juce::var& parameters = {},
                                      juce::int64 seed = 0)
    {
        return processWith<MelodyVariationYAlgorithm> (source, variationCount, parameters, seed);
    }
};

TEST_F (MelodyVariationYAlgorithmTest, process_namesEachVariationByIndexAndIntensityBand)
{
    mtf::writeNotes (input(), melodyLine());

    struct Case
    {
        juce::var params;
        const char* word;
        const char* what;
    };
    // Unreadable text and a missing value are two different cases. Text that is no number reads as
    // 0 and gives "subtle", whereas an absent intensity takes the default of 50 and gives
    // "moderate". The text "70" is converted and behaves like the number.
    const Case cases[] = {
        { makeParams ({ { "intensity", 33 } }), "subtle", "33" },
        { makeParams ({ { "intensity", 33.5 } }), "moderate", "33.5" },
        { makeParams ({ { "intensity", 66 } }), "moderate", "66" },
        { makeParams ({ { "intensity", 66.1 } }), "strong", "66.1" },
        { makeParams ({ { "intensity", "70" } }), "strong", "text 70" },
        { makeParams ({ { "intensity", "not a number" } }), "subtle", "text that is no number reads as 0" },
        { makeParams ({}), "moderate", "absent: 50" },
        { juce::var(), "moderate", "no parameter object" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto results = run (input(), 3, c.params);
        ASSERT_EQ (results.size(), 3u);
        // The name counts from 1 although the index runs from 0, so the first result is v1. The
        // file name repeats it after the input's base name and the algorithm's name, which keeps
        // the variations of one input apart in the output folder.
        for (size_t i = 0; i < results.size(); ++i)
        {
            EXPECT_TRUE (results[i].success) << results[i].errorMessage;
            EXPECT_EQ (results[i].name, "v" + juce::String ((int) i + 1) + "_" + c.word);
            EXPECT_TRUE (juce::File (results[i].outputPath).getFileName().startsWith ("input_MelodyVariationY_" + results[i].name + "_"));
        }
    }

    // A count of zero or less gives an empty list and not a failed result, so callers cannot rely
    // on there being a first entry.
    EXPECT_TRUE (run (input(), 0).empty());
    EXPECT_TRUE (run (input(), -2).empty());
}

TEST_F (MelodyVariationYAlgorithmTest, process_neverOffersTheInputAsAVariation)
{
    // A sung C-major line of 29 notes, mostly stepwise, quarters and eighths.
    const int pitches[] = { 64, 65, 67, 67, 65, 64, 62, 60, 60, 62, 64, 64, 62, 62, 64, 65,
                            67, 67, 65, 64, 62, 60, 60, 62, 64, 62, 60, 60, 60 };
    std::vector<mtf::Note> line;
    int tick = 0;
    for (size_t i = 0; i < std::size (pitches); ++i)
    {
        // Every fourth note is an eighth, so the starts run 0, 480, 960, 1440, 1680 and the line
        // shifts against the beat as it goes on. The notes end 40 ticks before the next one
        // starts.
        const auto length = i % 4 == 3 ? 240 : 480;
        line.push_back ({ pitches[i], tick, length - 40, 1 });
        tick += length;
    }
    mtf::writeNotes (input(), line);
    // Reduces notes to start and pitch, sorted so that the order in the file does not matter.
    // Length and velocity are left out on purpose: a variation that differs in those alone still
    // counts as the same tune.
    const auto played = [] (const std::vector<MidiNote>& notes) {
        std::vector<std::pair<int, int>> list;
        for (const auto& n : notes)
            list.emplace_back (n.startTick, n.pitch);
        std::sort (list.begin(), list.end());
        return list;
    };
    // The original is read back from the file instead of being taken from the list above, so both
    // sides of the comparison have gone through the same writing and reading.
    const auto original = played (mtf::readNotes (input()));

    // About one variation in fifty comes out as the line itself; these seeds hold a few such.
    int offered = 0;
    // Calls generateVariation directly, because process derives its seeds from the clock and could
    // not be pointed at chosen ones. A failure is accepted for the one reason sameAsInput; any
    // other error fails the test.
    for (juce::uint64 seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        SeededRandom random (seed);
        AlgorithmResult result;
        Algorithm().generateVariation (result, input(), outputFolder, "moderate", "v1_moderate", random, 50.0, true);
        if (! result.success)
        {
            EXPECT_EQ (result.errorMessage, Algorithm::sameAsInput);
            continue;
        }
        ++offered;
        EXPECT_NE (played (mtf::readNotes (juce::File (result.outputPath))), original);
    }
    // Without this the loop would also pass if all 200 seeds were turned down and no file had ever
    // been compared.
    EXPECT_GT (offered, 0);
}

TEST_F (MelodyVariationYAlgorithmTest, process_variedNotesStayOnThePianosKeyboard)
{
    // A line at the top of the keyboard: steps and leaps upwards must not leave it.
    std::vector<mtf::Note> line;
    // The line already touches 108, the highest key, and several notes lie one to three semitones
    // below it, so even a small step upwards would go past the limit. The range checked is 21 to
    // 108, narrower than the 0 to 127 that MIDI allows.
    const int pitches[] = { 100, 102, 104, 105, 107, 108, 107, 105, 104, 102, 100, 98, 97, 98, 100, 102 };
    for (int i = 0; i < 16; ++i)
        line.push_back ({ pitches[i], i * 240, 200, 1 });
    mtf::writeNotes (input(), line);

    // One "moderate" and two "strong" intensities, six clock values and two variations give 36
    // attempts. Moving the clock changes the seeds, so more of the random steps and leaps are
    // reached than with one run.
    for (const auto intensity : { 50, 80, 100 })
    {
        for (juce::int64 clock = 0; clock < 6; ++clock)
        {
            fixSeedClock (fixedClockMs + clock * 104729);
            for (const auto& result : run (input(), 2, makeParams ({ { "intensity", intensity }, { "tonality", "Free" } })))
            {
                if (! result.success)
                    continue;
                // All notes of the file are checked, not just the changed ones. Results that
                // failed were skipped above, since they have no file to read.
                for (const auto& note : mtf::readNotes (juce::File (result.outputPath)))
                {
                    EXPECT_GE (note.pitch, 21) << result.name << " intensity " << intensity;
                    EXPECT_LE (note.pitch, 108) << result.name << " intensity " << intensity;
                }
            }
        }
    }
}

TEST_F (MelodyVariationYAlgorithmTest, process_textIntensityWorksLikeTheNumber)
{
    mtf::writeNotes (input(), melodyLine());
    // The two runs can be compared byte by byte because the clock is pinned and the input is the
    // same, so both draw from equal seeds. Any difference would then come from how the intensity
    // was read.
    const auto asText = run (input(), 2, makeParams ({ { "intensity", "70" }, { "rhythm", "Free" } }));
    const auto asNumber = run (input(), 2, makeParams ({ { "intensity", 70 }, { "rhythm", "Free" } }));
    ASSERT_EQ (asText.size(), 2u);
    ASSERT_EQ (asNumber.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ (bytesOf (asText[i]), bytesOf (asNumber[i]));
}

TEST_F (MelodyVariationYAlgorithmTest, process_logsEachVariationWithItsSeedAndItsOutput)
{
    mtf::writeNotes (input(), melodyLine());
    const auto params = makeParams ({ { "intensity", 62.5 }, { "rhythm", "Free" }, { "tonality", "Free" } });

    const auto results = run (input(), 2, params);
    ASSERT_EQ (results.size(), 2u);

    const auto log = readLog();
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        // Recomputes the seed from the same three parts as the algorithm: the full input path, the
        // algorithm's name and the zero-based index. This works only while the clock is pinned,
        // and it lets a logged seed be traced to the variation that used it.
        const auto seed = makeAlgorithmSeed (input().getFullPathName(), "MelodyVariationY", (juce::uint32) i);
        EXPECT_TRUE (log.contains ("[INFO] VariationY: input.mid intensity=62.5 rhythm=Free tonality=Free [" + juce::String (i + 1)
                                   + "/2] seed=" + juce::String (seed) + "\n"));

        ASSERT_TRUE (results[(size_t) i].success);
        const auto output = mtf::readFile (juce::File (results[(size_t) i].outputPath));
        // The logged number counts the events in all tracks of the written file, including
        // note-offs and meta events, so it is higher than the number of notes.
        int events = 0;
        for (int t = 0; t < output.getNumTracks(); ++t)
            events += output.getTrack (t)->getNumEvents();
        EXPECT_TRUE (log.contains ("[INFO] VariationY output: " + juce::File (results[(size_t) i].outputPath).getFileName()
                                   + " events=" + juce::String (events) + "\n"));
    }
    // Checked before the run without parameters so that the line found afterwards must come from
    // that run. It shows that the defaults are 50, Preserve and In Key and that they are logged
    // like given values.
    EXPECT_FALSE (log.contains ("VariationY: input.mid intensity=50 rhythm=Preserve tonality=In Key"));
    run (input(), 1);
    EXPECT_TRUE (readLog().contains ("VariationY: input.mid intensity=50 rhythm=Preserve tonality=In Key [1/1] seed="));
}

TEST_F (MelodyVariationYAlgorithmTest, process_oneClockAndOneInputGiveIdenticalFilesWhateverTheRunSeedOrTonality)
{
    // One melodic and one drum track, so that both ways of varying a track have to be repeatable.
    mtf::writeTracks (input(), 480, { mtf::makeSequence (melodyLine (24)), mtf::makeSequence (drumLoop()) });

    const auto first = run (input(), 4, makeParams ({ { "rhythm", "Free" }, { "tonality", "In Key" } }), 1);
    // Changes both the run seed and the tonality against the first run, while the clock, the input
    // and the rhythm stay the same. The tonality appears in the log but has no effect on the notes
    // of this input.
    const auto second = run (input(), 4, makeParams ({ { "rhythm", "Free" }, { "tonality", "Free" } }), 999);

    ASSERT_EQ (first.size(), 4u);
    ASSERT_EQ (second.size(), 4u);
    std::set<juce::String> distinct;
    for (size_t i = 0; i < first.size(); ++i)
    {
        ASSERT_TRUE (first[i].success && second[i].success);
        // The second run must write new files even though input, names and seeds are the same. If
        // the paths were equal it would have replaced the first run's files, and the byte
        // comparison below would compare a file with itself.
        EXPECT_NE (first[i].outputPath, second[i].outputPath);
        EXPECT_EQ (bytesOf (first[i]), bytesOf (second[i])) << "variation " << i;
        // The bytes are turned into text because a set needs an ordering for its elements.
        distinct.insert (bytesOf (first[i]).toBase64Encoding());
    }
    // Each variation draws from its own seed.
    EXPECT_GT (distinct.size(), 1u);
}

TEST_F (MelodyVariationYAlgorithmTest, process_drumAndMelodyTracksKeepTheirPositionsAndOnlyTheDrumsAreThinned)
{
    const auto drums = drumLoop();
    const auto melody = melodyLine (16, 2);
    // The drums come first and the melody second, and both are read back by track number below. A
    // change that sorted the tracks by kind or merged them would show up there.
    mtf::writeTracks (input(), 480, { mtf::makeSequence (drums), mtf::makeSequence (melody) });

    struct Case
    {
        const char* rhythm;
        bool preserved;
    };
    for (const auto& c : { Case { "Preserve", true }, Case { "Free", false } })
    {
        SCOPED_TRACE (c.rhythm);
        // An intensity of 90 is in the "strong" band, where about half of the 64 hits are kept
        // when the rhythm is free. With Preserve the same intensity must leave the number of hits
        // and their starts untouched.
        const auto results = run (input(), 3, makeParams ({ { "intensity", 90 }, { "rhythm", c.rhythm } }));
        ASSERT_EQ (results.size(), 3u);

        for (const auto& result : results)
        {
            ASSERT_TRUE (result.success) << result.errorMessage;
            const auto output = mtf::readFile (juce::File (result.outputPath));
            ASSERT_EQ (output.getNumTracks(), 2);
            EXPECT_EQ (output.getTimeFormat(), 480);

            const auto drumNotes = mtf::readNotes (juce::File (result.outputPath), 0);
            const auto melodyNotes = mtf::readNotes (juce::File (result.outputPath), 1);

            ASSERT_FALSE (drumNotes.empty());
            // These three properties hold in both rhythm modes: thinning and nudging may change
            // which hits sound and when, but not the instrument, the channel or the length.
            for (const auto& hit : drumNotes)
            {
                EXPECT_EQ (hit.channel, 9);
                EXPECT_TRUE (hit.pitch == 36 || hit.pitch == 42);
                EXPECT_EQ (hit.durationTicks, 60);
            }
            if (c.preserved)
            {
                // The sizes are asserted first, since the loop below indexes both lists with the
                // same counter.
                ASSERT_EQ (drumNotes.size(), drums.size());
                for (size_t i = 0; i < drums.size(); ++i)
                    EXPECT_EQ (drumNotes[i].startTick, drums[i].startTick);
            }
            else
            {
                // Half the hits survive at "strong"; 64 would be a drum track left alone.
                EXPECT_LT (drumNotes.size(), drums.size());
            }

            // The melody keeps its 16 notes in both modes, because thinning is meant for drums
            // alone. It was written on channel 2, which is 1 when counted from zero.
            ASSERT_EQ (melodyNotes.size(), melody.size());
            for (const auto& n : melodyNotes)
                EXPECT_EQ (n.channel, 1);
        }
    }
}

TEST_F (MelodyVariationYAlgorithmTest, process_onlyTheExactTextPreserveKeepsTheMelodysTiming)
{
    const auto melody = melodyLine();
    mtf::writeNotes (input(), melody);

    // Compares start and length pair by pair, so a single moved or stretched note is enough to
    // return false. The sizes are checked first because a missing note would leave the pairs out
    // of step. Pitches are ignored, as they are expected to change.
    const auto timingKept = [&] (const AlgorithmResult& result) {
        const auto notes = mtf::readNotes (juce::File (result.outputPath));
        if (notes.size() != melody.size())
            return false;
        for (size_t i = 0; i < notes.size(); ++i)
            if (notes[i].startTick != melody[i].startTick || notes[i].durationTicks != melody[i].lengthTicks)
                return false;
        return true;
    };

    for (const auto& result : run (input(), 4, makeParams ({ { "rhythm", "Preserve" } })))
    {
        ASSERT_TRUE (result.success);
        EXPECT_TRUE (timingKept (result)) << result.name;
    }
    // The comparison is case-sensitive, so "preserve" in small letters is treated like any other
    // text and frees the timing. All four variations must differ in timing, not just one of them.
    for (const auto& rhythm : { "preserve", "Free", "" })
    {
        SCOPED_TRACE (rhythm);
        for (const auto& result : run (input(), 4, makeParams ({ { "rhythm", rhythm } })))
        {
            ASSERT_TRUE (result.success);
            EXPECT_FALSE (timingKept (result)) << result.name;
        }
    }
}

TEST_F (MelodyVariationYAlgorithmTest, process_logsTheGivenChordsOnlyWhenTheyArePresentAsAList)
{
    mtf::writeNotes (input(), melodyLine());

    // An empty list still counts as given and is logged as loaded, but no segment is used, so the
    // second message stays away. This separates "given but empty" from "not given", which logs
    // neither line.
    run (input(), 1, makeParams ({ { "precomputedChords", chordList ({}) } }));
    EXPECT_TRUE (readLog().contains ("[DEBUG] MelodyVarY: Loaded 0 precomputed chord segments\n"));
    EXPECT_FALSE (readLog().contains ("MelodyVarY: Using"));

    run (input(), 1, makeParams ({ { "precomputedChords", chordList ({ { 0, 0.0, 1.0 }, { 7, 1.0, 2.0 } }) } }));
    EXPECT_TRUE (readLog().contains ("[DEBUG] MelodyVarY: Loaded 2 precomputed chord segments\n"));
    EXPECT_TRUE (readLog().contains ("[DEBUG] MelodyVarY: Using 2 precomputed chord segments\n"));

    // A later run without chords forgets them.
    logFile().deleteFile();
    // Clearing the log first matters because it still holds the lines of the two runs above, which
    // would make both checks fail. Text in place of a list counts as no chords at all.
    run (input(), 1, makeParams ({ { "precomputedChords", "not a list" } }));
    EXPECT_FALSE (readLog().contains ("MelodyVarY: Loaded"));
    EXPECT_FALSE (readLog().contains ("MelodyVarY: Using"));
}

TEST_F (MelodyVariationYAlgorithmTest, analyzeInput_givenChordsMakeEvenASingleLineChordalAndSplitItsNotes)
{
    // One algorithm object serves all four cases, and the chords are handed over again after each
    // change of tempo.
    MelodyVariationYAlgorithm algorithm;
    PrecomputedChords chords;
    chords.segments = { { 0, "major", 0.0, 1.0 }, { 9, "minor", 2.0, 3.0 } };

    NoteTrack track;
    track.ticksPerQuarter = 480;
    // 120 BPM at 480 ticks per quarter: 960 ticks per second; the chords cover 0-959 and 1920-2879.
    track.notes = { note (60, 0), note (64, 959), note (65, 960), note (67, 1919), note (69, 1920), note (72, 2880) };

    struct Case
    {
        double tempo;
        Pitches chordPitches;
        int secondStart;
        int length;
    };
    // Times in seconds become ticks by tempo / 60 * 480. A tempo of zero or below is replaced by
    // 120, so the first three rows agree. At 60 a second is 480 ticks, the chords cover 0 to 479
    // and 960 to 1439, and now 60 and 65 are the notes inside.
    for (const auto& c : { Case { 120.0, { 60, 64, 69 }, 1920, 960 }, Case { 0.0, { 60, 64, 69 }, 1920, 960 },
                           Case { -20.0, { 60, 64, 69 }, 1920, 960 }, Case { 60.0, { 60, 65 }, 960, 480 } })
    {
        SCOPED_TRACE (c.tempo);
        chords.chordTempo = c.tempo;
        algorithm.setPrecomputedChords (chords);

        const auto analysis = algorithm.analyzeInput (track);
        // No two notes start together, so the onset count would call this line Melodic. Given
        // chords override that result and set hasChordOnsets as well.
        EXPECT_EQ (analysis.kind, InputKind::Chordal);
        EXPECT_TRUE (analysis.hasChordOnsets);
        ASSERT_EQ (analysis.chords.size(), 2u);
        EXPECT_EQ (analysis.chords[1].root, 9);
        // The quality is passed on as it was given, in small letters, whereas detected chords use
        // "Major", "Minor" and "Diminished".
        EXPECT_EQ (analysis.chords[1].quality, "minor");
        EXPECT_EQ (analysis.chords[1].startTick, c.secondStart);
        EXPECT_EQ (analysis.chords[1].lengthTicks, c.length);
        EXPECT_EQ (pitchesOf (analysis.chordNotes), c.chordPitches);
        EXPECT_EQ (analysis.chordNotes.size() + analysis.melodyNotes.size(), track.notes.size());
        // The limit for a sustained chord is one quarter, 480 ticks, and it is inclusive: the
        // chords of the last row are exactly that long and still count.
        EXPECT_EQ (analysis.sustainedChords, c.length >= 480);

        // Chords of a beat or longer get the contour-aware strategy.
        EXPECT_EQ (Algorithm::selectStrategyName (analysis, 0.0, "moderate"), "chord_contour_aware");
    }
}

TEST_F (MelodyVariationYAlgorithmTest, analyzeInput_withoutGivenChordsDetectsThemAndMeasuresTheirLength)
{
    MelodyVariationYAlgorithm algorithm;
    NoteTrack track;
    track.ticksPerQuarter = 480;
    track.notes = { note (60, 0, 120), note (64, 0, 120), note (67, 0, 120), note (65, 960, 300), note (69, 960, 300), note (72, 960, 200),
                    note (74, 1920, 100) };

    const auto analysis = algorithm.analyzeInput (track);
    // Two of three onsets are chords, a share of 0.67, which stays below the 0.7 needed for
    // Chordal.
    EXPECT_EQ (analysis.kind, InputKind::Mixed);
    ASSERT_EQ (analysis.chords.size(), 2u);
    // Each chord counts with its longest note, 120 for the first and 300 for the second, although
    // the 72 in the second lasts just 200. The average is (120 + 300) / 2 = 210.
    EXPECT_DOUBLE_EQ (analysis.averageChordLength, 210.0);
    EXPECT_TRUE (analysis.shortChords);
    EXPECT_FALSE (analysis.sustainedChords);
    EXPECT_EQ (pitchesOf (analysis.melodyNotes), (Pitches { 74 }));
    // The contour comes from the melody notes alone, here a single one.
    EXPECT_EQ (analysis.contour, MelodicContour::Static);
    // The key is estimated from all notes of the track, unlike the contour, which uses the melody
    // notes when there are any.
    EXPECT_EQ (analysis.scaleName, Algorithm::estimateKey (track.notes).scaleName);

    // Chords only: no melody notes, so the contour comes from all notes (60 up to 72).
    track.notes.pop_back();
    // Without the single note both remaining onsets are chords, so the share rises to 1 and the
    // kind changes.
    EXPECT_EQ (algorithm.analyzeInput (track).kind, InputKind::Chordal);
    EXPECT_EQ (algorithm.analyzeInput (track).contour, MelodicContour::Ascending);

    track.notes = notesAt ({ 72, 71, 69, 67, 65 });
    const auto melodic = algorithm.analyzeInput (track);
    EXPECT_EQ (melodic.kind, InputKind::Melodic);
    EXPECT_TRUE (melodic.chords.empty());
    // An average of 0 means that there were no chords and must not be read as very short ones.
    // Both flags therefore stay false.
    EXPECT_EQ (melodic.averageChordLength, 0.0);
    EXPECT_FALSE (melodic.shortChords || melodic.sustainedChords);
    EXPECT_EQ (melodic.contour, MelodicContour::Descending);
}

TEST_F (MelodyVariationYAlgorithmTest, process_degenerateInputsFailCleanlyOrStillWriteEveryVariation)
{
    // mayBeEmpty: a variation may drop every note of so short a take, a clear failure.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> write;
        const char* error;
        int tracks;
        bool mayBeEmpty = false;
    };

    juce::MidiMessageSequence tempoOnly;
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (400000), 0);

    // An error of nullptr means that the case should produce files. The failures come in the order
    // in which reading gives up: opening, parsing, time format, then no notes. 0xe728 has its top
    // bit set, which marks SMPTE timing in a MIDI header. With 1 or 3 ticks per quarter the chord
    // grid, ppq / 40, would be zero and has to be raised to one tick.
    const Case cases[] = {
        { "missing file", [] (const juce::File& f) { f.deleteFile(); }, "Failed to open source file", 0 },
        { "empty file", [] (const juce::File& f) { mtf::writeBytes (f, {}); }, "Failed to parse MIDI file", 0 },
        { "not MIDI", [] (const juce::File& f) { mtf::writeBytes (f, juce::MemoryBlock ("not a MIDI file", 15)); },
          "Failed to parse MIDI file", 0 },
        { "time format 0", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0)); }, "Unsupported MIDI time format", 0 },
        { "SMPTE time format", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0xe728)); },
          "Unsupported MIDI time format", 0 },
        { "no tracks", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithNoTracks()); }, AlgorithmVariation::noInputNotes, 0 },
        { "tempo only", [&] (const juce::File& f) { mtf::writeTracks (f, 480, { tempoOnly }); }, AlgorithmVariation::noInputNotes, 1 },
        { "empty track", [] (const juce::File& f) { mtf::writeTracks (f, 480, { juce::MidiMessageSequence() }); }, AlgorithmVariation::noInputNotes, 1 },
        { "one note", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 480 } }); }, nullptr, 1 },
        { "one chord", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 60 }, { 64, 0, 60 }, { 67, 0, 60 } }); }, nullptr, 1 },
        { "drums only on channel 10", [] (const juce::File& f) { mtf::writeNotes (f, { { 36, 0, 240, 10 }, { 38, 480, 240, 10 } }); }, nullptr, 1, true },
        { "ppq 1", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 1 }, { 64, 0, 1 }, { 62, 1, 1 }, { 65, 2, 2 } }, 1); }, nullptr, 1 },
        { "ppq 3", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 3 }, { 62, 3, 3 }, { 64, 3, 3 }, { 127, 6, 1 } }, 3); }, nullptr, 1 },
        { "extreme pitches", [] (const juce::File& f) { mtf::writeNotes (f, { { 0, 0, 240 }, { 127, 240, 240 }, { 0, 480, 240 }, { 127, 480, 240 } }); },
          nullptr, 1 },
    };

    // One intensity from each band, so that all cases run through "subtle", "moderate" and
    // "strong".
    for (const auto& intensity : { 0.0, 50.0, 100.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (intensity));
            // Emptied before each case, so that the check for no output files at the end sees what
            // this case wrote and nothing from an earlier one.
            resetOutputFolder();
            c.write (input());

            const auto results = run (input(), 3, makeParams ({ { "intensity", intensity }, { "rhythm", "Free" } }));
            ASSERT_EQ (results.size(), 3u);
            for (const auto& result : results)
            {
                EXPECT_TRUE (result.name.startsWith ("v"));
                if (c.error != nullptr || (c.mayBeEmpty && ! result.success))
                {
                    // A case with a fixed error must fail with that text. Where a drum track may
                    // lose all its hits, the failure has to be emptyOutput, so a different error
                    // is not let through.
                    expectFailure (result, c.error != nullptr ? c.error : AlgorithmVariation::emptyOutput);
                    continue;
                }
                // So small a take may have nothing to vary: reported, not offered as a variation.
                if (! result.success && result.errorMessage == Algorithm::sameAsInput)
                    continue;

                ASSERT_TRUE (result.success) << result.errorMessage;
                const auto output = mtf::readFile (juce::File (result.outputPath));
                EXPECT_EQ (output.getNumTracks(), c.tracks);
                const auto source = mtf::readFile (input());
                EXPECT_EQ (output.getTimeFormat(), source.getTimeFormat());
                for (int t = 0; t < c.tracks; ++t)
                {
                    // Compares track by track, so notes or tempo events that moved to another
                    // track would be noticed even if the totals agreed.
                    const auto before = fromJuce (*source.getTrack (t), source.getTimeFormat());
                    const auto after = fromJuce (*output.getTrack (t), output.getTimeFormat());
                    EXPECT_EQ (after.tempos.size(), before.tempos.size());
                    // Nothing falls out of the MIDI range and gets lost; drums alone may thin.
                    if (! before.hasDrumChannel)
                    {
                        EXPECT_EQ (after.notes.size(), before.notes.size());
                    }
                }
            }
            if (c.error != nullptr)
                expectNoOutputFiles();
        }
    }
}

TEST_F (MelodyVariationYAlgorithmTest, process_absurdParametersNeitherCrashNorHang)
{
    mtf::writeNotes (input(), { { 60, 0, 480 }, { 64, 0, 480 }, { 67, 0, 480 }, { 62, 480, 240 }, { 65, 720, 240 } });

    // Values far outside the useful range must be limited before they become ticks or pitches.
    // Converting 1e300 seconds at a tempo of 1e300 goes beyond the range of a double, and a double
    // that does not fit an int has no defined conversion. The other rows hold a chord that ends
    // before it starts, with a root of 99, and list entries that are no objects.
    const juce::var cases[] = {
        makeParams ({ { "intensity", "1e300" } }),
        makeParams ({ { "intensity", "-1e300" } }),
        makeParams ({ { "intensity", 1.0e12 }, { "rhythm", "Free" } }),
        makeParams ({ { "precomputedChords", chordList ({ { 0, -1.0e300, 1.0e300 } }) }, { "chordTempo", 1.0e300 } }),
        makeParams ({ { "precomputedChords", chordList ({ { 99, 5.0, 1.0 } }) }, { "chordTempo", -1 }, { "intensity", 40 } }),
        makeParams ({ { "precomputedChords", juce::var (juce::Array<juce::var> { juce::var ("junk"), juce::var (3) }) } }),
    };

    for (const auto& params : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (params, true).toStdString());
        const auto results = run (input(), 2, params);
        ASSERT_EQ (results.size(), 2u);
        for (const auto& result : results)
        {
            // A variation that could not differ from the input is reported, not offered.
            if (! result.success && result.errorMessage == Algorithm::sameAsInput)
                continue;
            ASSERT_TRUE (result.success) << result.errorMessage;
            // All five notes must still be there, which shows that extreme values do not push
            // notes out of the valid range, where they would be lost on writing.
            EXPECT_EQ (mtf::readNotes (juce::File (result.outputPath)).size(), 5u);
        }
    }
}

TEST_F (MelodyVariationYAlgorithmTest, runAlgorithm_isRegisteredUnderItsIdAndWritesIntoTheCache)
{
    mtf::writeNotes (input(), melodyLine());
    AlgorithmManager manager;

    // Takes the route the program uses: the algorithm is found by its registered id and the number
    // of variations comes from the parameters, where run() passes it separately.
    const auto outputs = manager.runAlgorithm (input().getFullPathName(), "melodyvariationy",
                                               juce::JSON::parse (R"({ "variationCount": 2, "intensity": 20 })"));

    ASSERT_EQ (outputs.size(), 2u);
    EXPECT_EQ (outputs[0].name, "v1_subtle");
    EXPECT_EQ (outputs[1].name, "v2_subtle");
    for (const auto& output : outputs)
    {
        EXPECT_TRUE (output.success);
        EXPECT_EQ (output.algorithmId, "melodyvariationy");
        // The caller names no output folder here, so the files must go to the shared cache folder.
        EXPECT_EQ (juce::File (output.outputPath).getParentDirectory(), getCacheFolder());
    }
}
