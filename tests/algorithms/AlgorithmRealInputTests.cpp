// Every registered algorithm on the takes a musician brings: a stray drum hit, two phrases, a wide
// line, drums alone, nothing at all and every time format. A variation is a file with notes that
// differs from the take, or a failure that says why; never an empty file or a copy.
#include "algorithms/AcidBassAlgorithm.h"
#include "algorithms/AlgorithmManager.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/ArrangerAlgorithm.h"
#include "algorithms/BassFromChordAlgorithm.h"
#include "algorithms/Chord2MelodyAlgorithm.h"
#include "algorithms/ChordGeneratorAlgorithm.h"
#include "algorithms/ChordMelodyShuffleAlgorithm.h"
#include "algorithms/MelodyVariationMarkovAlgorithm.h"
#include "algorithms/MelodyVariationYAlgorithm.h"
#include "algorithms/MotifExtractorAlgorithm.h"
#include "algorithms/RiffGeneratorAlgorithm.h"
#include "algorithms/ShrinkExpandAlgorithm.h"
#include "algorithms/TickResolution.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace mtf = midi_test_files;

namespace
{
    // One row of the table that the tests loop over. It holds a factory and not an instance, so
    // that a run starts from a new object with no state from the run before.
    struct Registered
    {
        const char* id;
        std::function<std::unique_ptr<BaseAlgorithm>()> make;
        const char* parameters;   // JSON; what a caller passes beyond the defaults
    };

    // Returns the base type, so that instances for different classes all fit the same
    // std::function signature in the table.
    template <typename Algorithm>
    std::unique_ptr<BaseAlgorithm> make() { return std::make_unique<Algorithm>(); }

    const std::vector<Registered>& registeredAlgorithms()
    {
        // Two tests below pick rows by position, index 3 for melodyvariationy and index 4 for
        // chordmelodyshuffle, and assert the id there. Inserting a row above them means adjusting
        // those indexes.
        static const std::vector<Registered> all {
            { "shrinkexpand", make<ShrinkExpandAlgorithm>, R"({ "expansionFactor": "2" })" },
            { "bassfromchord", make<BassFromChordAlgorithm>, "{}" },
            { "melodyvariationmarkov", make<MelodyVariationMarkovAlgorithm>, "{}" },
            { "melodyvariationy", make<MelodyVariationYAlgorithm>, "{}" },
            { "chordmelodyshuffle", make<ChordMelodyShuffleAlgorithm>, "{}" },
            { "acidbass", make<AcidBassAlgorithm>, "{}" },
            { "chordgen", make<ChordGeneratorAlgorithm>, "{}" },
            { "motifextractor", make<MotifExtractorAlgorithm>, "{}" },
            { "chord2melody", make<Chord2MelodyAlgorithm>, "{}" },
            { "arranger", make<ArrangerAlgorithm>, R"({ "inputType": "Melody" })" },
            { "riffgenerator", make<RiffGeneratorAlgorithm>, "{}" },
        };
        return all;
    }

    // These two have a higher lower limit for ticks per quarter note and a refusal text of their
    // own, which the time format test has to tell apart.
    bool isBassAlgorithm (const juce::String& id) { return id == "bassfromchord" || id == "acidbass"; }

    using Notes = std::vector<mtf::Note>;

    /** Bars of a melody over held triads, channel 1, at 480 ticks per quarter note. */
    Notes melodyOverChords (int bars, int ppq = 480)
    {
        // The chord roots repeat every four bars and the melody line every two.
        static const int roots[] = { 48, 53, 55, 45 };
        static const int line[] = { 72, 74, 76, 79, 77, 76, 74, 71 };
        Notes notes;
        for (int b = 0; b < bars; ++b)
        {
            // Four quarter notes make a bar, so at 480 ticks bar 2 starts at tick 3840.
            const auto bar = b * 4 * ppq;
            const auto root = roots[b % 4];
            for (auto interval : { 0, 4, 7 })
                notes.push_back ({ root + interval, bar, 4 * ppq });
            // Odd bars take the second half of the line two semitones lower: bar 1 plays 75, 74,
            // 72, 69. The length is an integer division, 240 ticks at 480 but 0 at 1 tick per
            // quarter.
            for (int beat = 0; beat < 4; ++beat)
                notes.push_back ({ line[(b * 4 + beat) % 8] - (b % 2) * 2, bar + beat * ppq, ppq / 2 });
        }
        return notes;
    }

    using Key = std::tuple<int, int, int, int>;

    /** Start, pitch, length and channel of every note outside the drum channel, sorted. */
    std::vector<Key> pitchedNotes (const juce::MidiFile& midi)
    {
        std::vector<Key> keys;
        // SMPTE formats are negative in JUCE and a broken header can hold 0, so the resolution is
        // raised to at least 1. Channels in the converted notes count from 0, which makes 9 the
        // drum channel.
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto& n : fromJuce (*midi.getTrack (t), juce::jmax (1, (int) midi.getTimeFormat())).notes)
                if (n.channel != 9)
                    keys.emplace_back (n.startTick, n.pitch, n.durationTicks, n.channel);
        // Sorting removes the influence of track layout and event order, so the same notes spread
        // over other tracks still compare equal. Velocity is not part of the key: a change of
        // velocity alone does not count as a difference.
        std::sort (keys.begin(), keys.end());
        return keys;
    }

    // Reads the JUCE messages directly, where channels count from 1, so drums are on 10 here and
    // not on 9. A note-on with velocity 0 acts as a note-off and is not counted.
    int countDrumNotes (const juce::MidiFile& midi)
    {
        int count = 0;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* holder : *midi.getTrack (t))
                count += holder->message.isNoteOn() && holder->message.getChannel() == 10 ? 1 : 0;
        return count;
    }
}

// Runs table rows on a take that the test has written to input() and judges the results by rules
// common to all the algorithms.
class AlgorithmRealInputTest : public AlgorithmFileTest
{
protected:
    void SetUp() override
    {
        AlgorithmFileTest::SetUp();
        // Fixed on top of the explicit seed that runEach passes, so that seeds drawn from the
        // clock repeat too. The base class restores the clock after the test.
        fixSeedClock (1700000000000);
    }

    // Makes a new algorithm per call and uses seed 7, so equal calls start alike. A non-empty
    // parameters string replaces the JSON of the table row completely; nothing is merged.
    std::vector<AlgorithmResult> runEach (const Registered& algorithm, const juce::File& source, int variations = 2,
                                          const juce::String& parameters = {})
    {
        std::vector<AlgorithmResult> results;
        algorithm.make()->process (results, source, outputFolder,
                                   { juce::JSON::parse (parameters.isEmpty() ? algorithm.parameters : parameters), 7 }, variations);
        return results;
    }

    /** A success names a file with notes at the take's time format; a failure names no file and
        says why. */
    static void expectSoundResults (const std::vector<AlgorithmResult>& results, int ticksPerQuarter)
    {
        // An empty list passes here unnoticed, so a test that relies on at least one result has to
        // check for that itself.
        for (const auto& result : results)
        {
            SCOPED_TRACE (result.name.toStdString());
            if (! result.success)
            {
                EXPECT_TRUE (result.outputPath.isEmpty());
                EXPECT_TRUE (result.errorMessage.isNotEmpty());
                // A failure has no file, so the checks that read one are skipped.
                continue;
            }
            EXPECT_TRUE (result.errorMessage.isEmpty());
            const auto midi = mtf::readFile (juce::File (result.outputPath));
            EXPECT_EQ (midi.getTimeFormat(), ticksPerQuarter);
            EXPECT_GT (AlgorithmVariation::countNotes (midi), 0);
        }
    }
};

TEST_F (AlgorithmRealInputTest, theTableCoversEveryRegisteredAlgorithm)
{
    juce::StringArray listed;
    for (const auto& algorithm : registeredAlgorithms())
    {
        listed.add (algorithm.id);
        // Catches a row whose id and class do not belong together, which the comparison of the
        // lists below would miss.
        EXPECT_EQ (algorithm.make()->getId(), juce::String (algorithm.id));
    }
    auto registered = AlgorithmManager().getRegisteredIds();
    // Both lists are sorted, so the order of the table is free here, while a missing, extra or
    // doubled id still breaks the equality.
    registered.sort (false);
    listed.sort (false);
    EXPECT_EQ (registered, listed);
}

TEST_F (AlgorithmRealInputTest, everyAlgorithmRefusesATakeWithoutNotesInOneWay)
{
    juce::MidiMessageSequence tempoOnly;
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    // A file can lack notes in two ways: tracks that hold no note, one of them empty, or no track
    // at all.
    const std::pair<const char*, std::function<void (const juce::File&)>> takes[] = {
        { "tempo only", [&] (const juce::File& f) { mtf::writeTracks (f, 480, { tempoOnly, juce::MidiMessageSequence() }); } },
        { "no tracks", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithNoTracks()); } },
    };

    for (const auto& [what, write] : takes)
    {
        write (input());
        for (const auto& algorithm : registeredAlgorithms())
        {
            SCOPED_TRACE (std::string (what) + ", " + algorithm.id);
            const auto results = runEach (algorithm, input());
            // Without a result the loop below would check nothing, and a silent refusal would
            // pass.
            ASSERT_FALSE (results.empty());
            for (const auto& result : results)
                expectFailure (result, AlgorithmVariation::noInputNotes);
        }
        // The folder is looked at once per take, after all the algorithms have written into it or
        // refrained.
        expectNoOutputFiles();
    }
}

TEST_F (AlgorithmRealInputTest, everyTimeFormatIsRefusedOrKeptButNeverGuessed)
{
    struct Format
    {
        const char* what;
        int ticksPerQuarter;
        juce::uint16 division;
    };
    // A ticksPerQuarter of 0 marks the formats that have to be refused by every algorithm; they
    // are written as raw bytes from the division. In a MIDI header the set top bit of 0xe728 is
    // what makes it SMPTE.
    const Format formats[] = {
        { "time format 0", 0, 0 },
        { "SMPTE", 0, 0xe728 },
        { "1 tick", 1, 1 },
        { "2 ticks", 2, 2 },
        { "3 ticks", 3, 3 },
        { "96", 96, 96 },
        { "480", 480, 480 },
        { "960", 960, 960 },
    };

    for (const auto& format : formats)
    {
        if (format.ticksPerQuarter > 0)
            mtf::writeNotes (input(), melodyOverChords (4, format.ticksPerQuarter), format.ticksPerQuarter);
        else
            mtf::writeBytes (input(), mtf::bytesWithTimeFormat (format.division));

        for (const auto& algorithm : registeredAlgorithms())
        {
            SCOPED_TRACE (juce::String (format.what) + ", " + algorithm.id);
            // Emptied per algorithm, so the check for no files after a refusal sees the output of
            // this run alone.
            resetOutputFolder();
            const auto results = runEach (algorithm, input());
            ASSERT_FALSE (results.empty());

            // The limit is the tick minimum for the two bass algorithms and 1 for the others. One
            // tick per quarter is therefore accepted by the others, and 0 is refused by all.
            const bool refused = format.ticksPerQuarter < (isBassAlgorithm (algorithm.id) ? TickResolution::minimumTicksPerQuarter : 1);
            if (refused)
            {
                for (const auto& result : results)
                    expectFailure (result, isBassAlgorithm (algorithm.id) ? TickResolution::unsupportedMessage
                                                                          : AlgorithmVariation::unsupportedTimeFormat);
                expectNoOutputFiles();
                continue;
            }

            expectSoundResults (results, format.ticksPerQuarter);
            // At 1 to 3 ticks a variation may fail as long as it says why. From 96 on, at least
            // one has to succeed.
            if (format.ticksPerQuarter >= 96)
            {
                EXPECT_TRUE (std::any_of (results.begin(), results.end(), [] (const AlgorithmResult& r) { return r.success; }));
            }
        }
    }
}

TEST_F (AlgorithmRealInputTest, oneDrumHitInItsOwnTrackLeavesTheRestOfTheTakeToBeTransformed)
{
    // The run pipeline's layout: a tempo track, the pitched notes, then the drum notes.
    juce::MidiMessageSequence tempo;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    // The drum hit is pitch 42 at tick 960, 120 ticks long on channel 10, inside a take of four
    // bars or 7680 ticks.
    mtf::writeTracks (input(), 480, { tempo, mtf::makeSequence (melodyOverChords (4)), mtf::makeSequence ({ { 42, 960, 120, 10 } }) });
    // Taken from the file and not from the note list, so that both sides of the comparison below
    // go through the same reading.
    const auto before = pitchedNotes (mtf::readFile (input()));

    for (const auto& algorithm : registeredAlgorithms())
    {
        SCOPED_TRACE (algorithm.id);
        resetOutputFolder();
        const auto results = runEach (algorithm, input());
        expectSoundResults (results, 480);

        // Counts the variations that were really compared. If all of them failed or were skipped,
        // the loop would otherwise pass without testing anything.
        int transformed = 0;
        for (const auto& result : results)
        {
            // The band's first track is the take itself, by design.
            if (! result.success || result.name == "Original")
                continue;
            const auto midi = mtf::readFile (juce::File (result.outputPath));
            EXPECT_NE (pitchedNotes (midi), before) << result.name;
            ++transformed;
        }
        EXPECT_GT (transformed, 0);
    }

    // Where drums are copied, the hit comes back once.
    for (const auto* id : { "bassfromchord", "acidbass", "chordgen", "chord2melody" })
    {
        SCOPED_TRACE (id);
        // The result is dereferenced without a check for the end, which relies on the four ids
        // above being rows of the table.
        const auto& algorithm = *std::find_if (registeredAlgorithms().begin(), registeredAlgorithms().end(),
                                               [id] (const Registered& r) { return juce::String (r.id) == id; });
        for (const auto& result : runEach (algorithm, input(), 1))
        {
            ASSERT_TRUE (result.success) << result.errorMessage;
            // Exactly one: 0 would mean the hit was dropped, 2 that it was copied twice.
            EXPECT_EQ (countDrumNotes (mtf::readFile (juce::File (result.outputPath))), 1);
        }
    }
}

TEST_F (AlgorithmRealInputTest, aTwoPhraseTakeUnderTheDefaultShuffleIsRefusedNotCopied)
{
    const auto& shuffle = registeredAlgorithms()[4];
    // Guards the fixed index: a reordered table stops the test here and does not run another
    // algorithm.
    ASSERT_EQ (juce::String (shuffle.id), "chordmelodyshuffle");

    struct Take
    {
        const char* what;
        Notes notes;
        const char* parameters;
    };
    // Swapping needs two movable sections. Two bars with the end kept leave one, and a single bar
    // gives one even when the end is free.
    const Take takes[] = {
        { "two bars, the end kept", melodyOverChords (2), "{}" },
        { "two bars in bar mode", melodyOverChords (2), R"({ "mode": "Bars" })" },
        { "one bar", melodyOverChords (1), R"({ "keepEnd": "false" })" },
    };
    for (const auto& take : takes)
    {
        SCOPED_TRACE (take.what);
        resetOutputFolder();
        mtf::writeNotes (input(), take.notes);
        for (const auto& result : runEach (shuffle, input(), 3, take.parameters))
            expectFailure (result, ChordMelodyShuffleAlgorithm::notEnoughSections);
        // The refusal has to come before anything is written, so no partial file may remain.
        expectNoOutputFiles();
    }

    // With the end free to move the same two bars trade places.
    mtf::writeNotes (input(), melodyOverChords (2));
    const auto before = pitchedNotes (mtf::readFile (input()));
    // Two bars have just one order besides their own, so each success has to be the swapped one.
    // The end is kept by default and has to be released explicitly.
    for (const auto& result : runEach (shuffle, input(), 2, R"({ "mode": "Bars", "keepEnd": "false" })"))
    {
        ASSERT_TRUE (result.success) << result.errorMessage;
        EXPECT_NE (pitchedNotes (mtf::readFile (juce::File (result.outputPath))), before);
    }
}

TEST_F (AlgorithmRealInputTest, aWideMelodyStaysNearItsOwnRangeUnderEveryVariationYStrategy)
{
    // From C3 up two and a half octaves and back, starting at the bottom: a mirror around the
    // first note reaches down to MIDI 12 when it is clamped instead of folded.
    Notes line;
    // A plain mirror of the top note around the first gives 48 - (86 - 48) = 10, far below the
    // line.
    const int pitches[] = { 48, 55, 60, 64, 67, 72, 76, 79, 84, 86, 84, 79, 76, 72, 67, 64, 60, 55 };
    // Notes start 240 ticks apart and last 200, so neighbours do not overlap.
    for (int i = 0; i < (int) std::size (pitches); ++i)
        line.push_back ({ pitches[i], i * 240, 200 });
    mtf::writeNotes (input(), line);

    const auto& variationY = registeredAlgorithms()[3];
    // Stops if index 3 no longer holds this algorithm, since the range below is meant for its
    // output.
    ASSERT_EQ (juce::String (variationY.id), "melodyvariationy");

    // Both start at the opposite end of the MIDI range, so the first note read replaces them. They
    // collect over all runs, so one stray pitch anywhere fails the check at the end.
    int lowest = 127;
    int highest = 0;
    for (const auto* rhythm : { "Keep", "Free" })
    {
        for (const auto intensity : { 0, 50, 100 })
        {
            resetOutputFolder();
            const auto parameters = "{ \"intensity\": " + juce::String (intensity) + ", \"rhythm\": \"" + rhythm + "\" }";
            // Six parameter pairs with 24 variations each give 144 files to read.
            for (const auto& result : runEach (variationY, input(), 24, parameters))
            {
                ASSERT_TRUE (result.success) << result.errorMessage;
                for (const auto& note : mtf::readNotes (juce::File (result.outputPath)))
                {
                    lowest = std::min (lowest, note.pitch);
                    highest = std::max (highest, note.pitch);
                }
            }
        }
    }
    // One octave of room on either side of the take's own range, 48 to 86, allows 36 to 98.
    EXPECT_GE (lowest, 48 - 12);
    EXPECT_LE (highest, 86 + 12);
}

TEST_F (AlgorithmRealInputTest, drumsAloneGiveThePitchedAlgorithmsNothingToReadAndTheRestNoEmptyFile)
{
    // All eight notes are on channel 10 and fill one bar of eighth notes at 480 ticks per quarter,
    // so pitchedNotes of this take is empty.
    mtf::writeNotes (input(), { { 36, 0, 240, 10 }, { 42, 240, 120, 10 }, { 38, 480, 240, 10 }, { 42, 720, 120, 10 }, { 36, 960, 240, 10 }, { 42, 1200, 120, 10 }, { 38, 1440, 240, 10 }, { 42, 1680, 120, 10 } });

    for (const auto& algorithm : registeredAlgorithms())
    {
        SCOPED_TRACE (algorithm.id);
        resetOutputFolder();
        const auto results = runEach (algorithm, input());
        // A success is allowed here if its file has notes, and a failure if it gives a reason.
        expectSoundResults (results, 480);

        const auto id = juce::String (algorithm.id);
        // These two have to fail with the text for missing pitched notes, which differs from the
        // one for a take without any notes.
        if (id == "riffgenerator" || id == "motifextractor")
            for (const auto& result : results)
                expectFailure (result, AlgorithmVariation::noPitchedNotes);

        // The arranger is exempt, so its files may hold pitched notes. For the others a success
        // may contain drum notes alone.
        for (const auto& result : results)
            if (result.success && id != "arranger")
            {
                EXPECT_EQ (pitchedNotes (mtf::readFile (juce::File (result.outputPath))).size(), 0u) << "drum notes turned into pitches";
            }
    }
}
