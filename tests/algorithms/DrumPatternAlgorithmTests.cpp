/*
 * Runs the drum generator on small source MIDI files and compares the files it writes with a
 * prediction made from the pattern table. The replay helper repeats the generator's random draws
 * from the same seed, and expectHits checks the notes read back from disk against the result, hit
 * by hit. A change to the order or number of draws in the generator therefore has to be made in
 * replay as well. Some tests call generateVariation directly with their own random source, while
 * others go through process with JSON options and a numeric seed. The remaining tests cover bar
 * counts, tempo, note mapping, seeding, logging and failures.
 */
#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/DrumPatternAlgorithm.h"
#include "algorithms/DrumPatternTable.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"
#include "theory/SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

namespace mtf = midi_test_files;

namespace
{
    // This is 2^64 divided by the golden ratio. A variation's index is multiplied by it, wrapping
    // at 64 bits, and XORed into the base seed, so variation 0 keeps the base seed unchanged.
    constexpr juce::uint64 goldenStep = 0x9E3779B97F4A7C15ULL;

    // Duration and channel are left out because expectHits demands one step and channel 9 for each
    // hit.
    struct Hit
    {
        int pitch;
        int tick;
        int velocity;
    };

    /** What a drum file must hold, worked out from the table and the documented order of draws
        (pattern per instrument, then per hit a thinning draw when thinned and a velocity draw). */
    struct Expected
    {
        std::vector<Hit> hits;
        std::map<int, int> candidates;   // instrument -> hits its pattern offers over all bars
        // An instrument that lost all its hits has no entry here. Reading it with [] adds a zero,
        // which is why callers that do so hold a non-const Expected.
        std::map<int, int> kept;         // instrument -> hits written
    };

    // Predicts the hits of one variation. The notes map replaces the table's note for the
    // instruments it lists, keyed by instrument index, in the way a user's drum mapping does.
    Expected replay (int genre, int bars, int ppq, int density, const juce::String& preset, juce::uint64 seed,
                     std::map<int, int> notes = {})
    {
        SeededRandom random (seed);
        Expected expected;
        const auto mask = DrumPatternAlgorithm::getInstrumentMask (genre, preset);
        // Integer division, so 90 ticks per quarter give steps of 22 ticks.
        const auto step = ppq / 4;

        for (int j = 0; j < numDrumInstruments; ++j)
        {
            // An instrument outside the mask is skipped before its pattern draw, so it uses up no
            // random numbers.
            if ((mask & (1 << j)) == 0)
                continue;
            const auto& cell = drumPatternTable[genre][j];
            // One draw per instrument picks the pattern for all bars. With 4 entries a draw of 0.6
            // gives 2.4 and so entry 2; the modulo would bring an index equal to the count back to
            // 0.
            const auto& pattern = cell.entries[(int) (random.nextDouble() * cell.count) % cell.count];
            const auto note = notes.count (j) > 0 ? notes[j] : drumInstruments[j].note;

            for (int b = 0; b < bars; ++b)
            {
                for (int k = 0; k < numDrumSteps; ++k)
                {
                    const int v = pattern.steps[k];
                    // Silent steps, and crash hits after the first bar, are passed over before a
                    // draw is made and are not counted as candidates.
                    if (v == 0 || (j == crashIndex && b > 0))
                        continue;
                    ++expected.candidates[j];
                    // The order of these conditions matters: the thinning number is drawn only
                    // when the hit can be thinned at all. Any preset text or a density of 100
                    // stops thinning, and the kick is exempt from 20 upwards. At density 75 a draw
                    // of 0.8 drops the hit, and a dropped hit takes no velocity draw.
                    if (preset.isEmpty() && density < 100 && (j != kickIndex || density < 20)
                        && random.nextDouble() > density / 100.0)
                        continue;
                    // The shift is cut towards zero, so it runs from 5 quieter to 4 louder: a draw
                    // of 0 gives v - 5, 0.25 gives v - 2 and 0.95 gives v + 4. The result is then
                    // held between 1 and 127.
                    const auto subtract = (int) std::trunc ((random.nextDouble() - 0.5) * -10.0);
                    // Bars start at multiples of four quarters, not of the step count. At 480
                    // ticks per quarter, bar 2 step 5 is 3840 + 600 = 4440.
                    expected.hits.push_back ({ note, b * 4 * ppq + k * step, juce::jlimit (1, 127, v - subtract) });
                    ++expected.kept[j];
                }
            }
        }
        // Hits were collected instrument by instrument. A stable sort keeps that order among hits
        // on the same tick, which is the order expected from the file.
        std::stable_sort (expected.hits.begin(), expected.hits.end(), [] (const Hit& a, const Hit& b) { return a.tick < b.tick; });
        return expected;
    }

    void expectHits (const std::vector<MidiNote>& actual, const std::vector<Hit>& expected, int stepTicks)
    {
        // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only
        // this helper, and the calling test carries on.
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE ("hit " + std::to_string (i));
            EXPECT_EQ (actual[i].pitch, expected[i].pitch);
            EXPECT_EQ (actual[i].startTick, expected[i].tick);
            EXPECT_EQ (actual[i].velocity, expected[i].velocity);
            EXPECT_EQ (actual[i].durationTicks, stepTicks);
            // Channels are counted from zero here, so 9 is MIDI channel 10, the usual drum
            // channel.
            EXPECT_EQ (actual[i].channel, 9);
        }
    }

    int countPitch (const std::vector<MidiNote>& notes, int pitch)
    {
        return (int) std::count_if (notes.begin(), notes.end(), [pitch] (const MidiNote& n) { return n.pitch == pitch; });
    }

    // Converts seconds per quarter to beats per minute, so 0.5 s is 120. The file must have at
    // least one track, because the track pointer is dereferenced without a check; the caller
    // asserts the track count first.
    bool hasTempoAtZero (const juce::MidiFile& midi, double bpm)
    {
        for (const auto* event : *midi.getTrack (0))
            if (event->message.isTempoMetaEvent() && event->message.getTimeStamp() == 0.0
                && std::abs (60.0 / event->message.getTempoSecondsPerQuarterNote() - bpm) < 1.0e-6)
                return true;
        return false;
    }

    // Complements hasTempoAtZero, which also returns false for a tempo at a later time or another
    // speed.
    bool hasAnyTempo (const juce::MidiFile& midi)
    {
        for (const auto* event : *midi.getTrack (0))
            if (event->message.isTempoMetaEvent())
                return true;
        return false;
    }

    juce::MemoryBlock readBytes (const juce::String& path)
    {
        juce::MemoryBlock block;
        juce::File (path).loadFileAsData (block);
        return block;
    }

    /** A header announcing two tracks: an empty first track chunk, then one note. */
    juce::MemoryBlock bytesWithEmptyFirstTrack()
    {
        // One chunk or event a line.
        // clang-format off
        const juce::uint8 bytes[] = {
            'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xe0,
            'M', 'T', 'r', 'k', 0, 0, 0, 0,
            'M', 'T', 'r', 'k', 0, 0, 0, 13,
            0x00, 0x90, 60, 100,
            0x83, 0x60, 0x80, 60, 0,
            0x00, 0xff, 0x2f, 0x00,
        };
        // clang-format on
        return { bytes, sizeof (bytes) };
    }

    const std::vector<mtf::Note> twoBars { { 60, 0, 3840 } };   // last event (the note-off) at tick 3840
}

TEST (DrumPatternAlgorithm, reportsTheCatalogueTexts)
{
    DrumPatternAlgorithm drums;
    EXPECT_EQ (drums.getId(), "drumpattern");
    EXPECT_EQ (drums.getName(), "Drum Pattern");
    EXPECT_EQ (drums.getShortName(), "Drums");
    EXPECT_EQ (drums.getDescription(), "Generate drum patterns from library");
    EXPECT_EQ (drums.getNumericTrait(), 1);
    EXPECT_TRUE (drums.getFlagTrait());
    EXPECT_EQ (AlgorithmCatalogue::get (AlgorithmClass::drumPattern).registrationOrder, 0);
}

TEST (DrumPatternAlgorithm, getInstrumentMask_presetsReplaceTheGenresSetAndOtherTextsKeepIt)
{
    struct Case
    {
        int genre;
        const char* preset;
        int mask;
    };
    // Bit j stands for drumInstruments[j]. 61 is 1 + 4 + 8 + 16 + 32, so house uses instruments 0,
    // 2, 3, 4 and 5, while 2 and 4 select only instrument 1 or 2. Preset names must match exactly:
    // "snare only" leaves the house set in place.
    const Case cases[] = {
        { 0, "", 61 }, { 1, "", 93 }, { 2, "", 187 }, { 3, "", 31 }, { 4, "", 187 }, { 0, "Snare only", 2 }, { 1, "Snare only", 2 }, { 3, "Clap only", 4 }, { 2, "Clap only", 4 }, { 0, "snare only", 61 }, { 1, "Full kit", 93 }, { 7, "", 61 }, { -1, "", 61 },   // out-of-range genres fall back to house
    };
    for (const auto& c : cases)
        EXPECT_EQ (DrumPatternAlgorithm::getInstrumentMask (c.genre, c.preset), c.mask) << c.genre << " '" << c.preset << "'";
}

class DrumPatternAlgorithmTest : public AlgorithmFileTest
{
protected:
    // The default seed is 1 and not 0, because a zero seed makes the variations depend on the
    // source path and the clock.
    std::vector<AlgorithmResult> run (const juce::File& source, int variationCount, const juce::String& json = "{}",
                                      juce::int64 seed = 1)
    {
        return processWith<DrumPatternAlgorithm> (source, variationCount, juce::JSON::parse (json), seed);
    }

    /** The notes of the one successful variation of a run. */
    std::vector<MidiNote> runNotes (const juce::File& source, const juce::String& json, juce::int64 seed = 1)
    {
        const auto results = run (source, 1, json, seed);
        // A function that returns a value cannot use ASSERT macros. It records the failure and
        // returns no notes, so the test goes on and its later checks run on an empty list.
        if (results.size() != 1 || ! results[0].success)
        {
            ADD_FAILURE() << "run failed: " << (results.empty() ? juce::String ("no result") : results[0].errorMessage);
            return {};
        }
        return mtf::readNotes (juce::File (results[0].outputPath));
    }
};

TEST_F (DrumPatternAlgorithmTest, process_namesASingleVariationDrumsAndSeveralDrums1Onwards)
{
    mtf::writeNotes (input(), twoBars);

    struct Case
    {
        int count;
        std::vector<juce::String> names;
    };
    const Case cases[] = {
        { 1, { "Drums" } },
        { 3, { "Drums1", "Drums2", "Drums3" } },
        { 0, {} },
        { -2, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("count " + std::to_string (c.count));
        // A count of zero or less gives no results at all, not a failed result.
        const auto results = run (input(), c.count);
        ASSERT_EQ (results.size(), c.names.size());
        for (size_t i = 0; i < results.size(); ++i)
        {
            ASSERT_TRUE (results[i].success) << results[i].errorMessage;
            EXPECT_TRUE (results[i].errorMessage.isEmpty());
            EXPECT_EQ (results[i].name, c.names[i]);
            const juce::File file (results[i].outputPath);
            EXPECT_EQ (file.getParentDirectory(), outputFolder);
            EXPECT_TRUE (file.getFileName().startsWith ("input_Drums_Drums_")) << file.getFileName();

            const auto midi = mtf::readFile (file);
            EXPECT_EQ (midi.getNumTracks(), 1);
            // The time division is that of the source file, which mtf::writeNotes wrote with its
            // default.
            EXPECT_EQ (midi.getTimeFormat(), 480);
        }
        // The line is logged even when no variation is made, and shows the count as it was asked
        // for, including -2.
        EXPECT_TRUE (readLog().contains ("[DEBUG] DrumPattern: genre=House density=100 preset=none variations="
                                         + juce::String (c.count) + "\n"));
    }

    const auto log = readLog();
    // param=0 means that numBars was absent, so the two bars come from the length of the input.
    EXPECT_TRUE (log.contains ("DrumPattern: 2 bars (param=0), ppq=480"));
    EXPECT_TRUE (log.contains ("DrumPattern: Generated "));
}

TEST_F (DrumPatternAlgorithmTest, process_logsTheParametersAsReadWithTheDensityClamped)
{
    mtf::writeNotes (input(), twoBars);

    struct Case
    {
        const char* json;
        const char* line;
    };
    // The genre is logged as the text that was given, not as the genre it resolves to. Missing
    // options show the defaults: House, density 100 and no preset.
    const Case cases[] = {
        { R"({ "genre": "Trap", "drumDensity": -5, "drumPreset": "Clap only", "numBars": 3 })",
          "DrumPattern: genre=Trap density=0 preset=Clap only variations=1\n" },
        { R"({ "genre": "hip-hop", "drumDensity": 150 })", "DrumPattern: genre=hip-hop density=100 preset=none variations=1\n" },
        { R"({ "drumDensity": 44 })", "DrumPattern: genre=House density=44 preset=none variations=1\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        ASSERT_EQ (run (input(), 1, c.json).size(), 1u);
        EXPECT_TRUE (readLog().contains (c.line));
    }
    // This belongs to the first case, the only one with numBars. The log still holds its lines
    // after the later runs.
    EXPECT_TRUE (readLog().contains ("DrumPattern: 3 bars (param=3), ppq=480"));
}

TEST_F (DrumPatternAlgorithmTest, generateVariation_writesExactlyWhatTheTableAndTheOrderOfDrawsGive)
{
    struct Case
    {
        const char* what;
        int genre;
        int bars;
        int ppq;
        int density;
        const char* preset;
        juce::uint64 seed;
    };
    // Each row aims at one branch of replay: no thinning, plain thinning, a thinned kick, presets
    // that ignore the density, and step lengths other than 120 ticks. A seed per row keeps the
    // draws of the rows apart.
    const Case cases[] = {
        { "house, full density", 0, 2, 480, 100, "", 11 },
        { "techno, half density", 1, 4, 480, 50, "", 12 },
        { "hip-hop, density 19 thins the kick", 2, 3, 480, 19, "", 13 },
        { "trap, snare preset ignores density 0", 3, 2, 480, 0, "Snare only", 14 },
        { "R&B at 75", 4, 2, 480, 75, "", 15 },
        { "house at 96 ticks per quarter", 0, 2, 96, 62, "", 16 },
        { "trap at 90 ticks per quarter", 3, 2, 90, 100, "", 17 },
        { "techno, clap preset", 1, 3, 480, 20, "Clap only", 18 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The notes keep their 3840 ticks whatever the division, which is ten bars at 96 ticks per
        // quarter. The length of the output still follows the bar count passed below.
        mtf::writeNotes (input(), twoBars, c.ppq);
        SeededRandom random (c.seed);
        const auto result = DrumPatternAlgorithm::generateVariation (input(), outputFolder, c.genre, c.bars, c.density, c.preset, random);
        ASSERT_TRUE (result.success) << result.errorMessage;
        EXPECT_EQ (result.name, "Drums");

        const auto expected = replay (c.genre, c.bars, c.ppq, c.density, c.preset, c.seed);
        // Without this, two empty lists would match and the comparison would prove nothing.
        EXPECT_FALSE (expected.hits.empty());
        expectHits (mtf::readNotes (juce::File (result.outputPath)), expected.hits, c.ppq / 4);
        EXPECT_TRUE (readLog().contains ("DrumPattern: Generated " + juce::String ((int) expected.hits.size()) + " events\n"));
    }
}

TEST_F (DrumPatternAlgorithmTest, process_highEnergySectionDensitiesThinEverythingButAFirmKick)
{
    // The band arranger's drum densities with "High" energy. Below 20 the kick is thinned too; at
    // 100 nothing is drawn for thinning, so every hit of every pattern is there.
    mtf::writeNotes (input(), twoBars);
    constexpr int bars = 16;

    // 19 and 20 or more lie on either side of the limit for the kick. The two entries of 100 use
    // the same seed and so repeat one run.
    for (const int density : { 12, 19, 25, 38, 44, 62, 75, 100, 100 })
    {
        SCOPED_TRACE ("density " + std::to_string (density));
        const juce::int64 seed = 1000 + density;
        // The 16 in the JSON text has to stay equal to the bars constant, which replay uses for
        // its prediction.
        const auto notes = runNotes (input(), R"({ "numBars": 16, "drumDensity": )" + juce::String (density) + " }", seed);

        auto expected = replay (0, bars, 480, density, {}, (juce::uint64) seed);
        expectHits (notes, expected.hits, 120);

        const auto kickComplete = expected.kept[kickIndex] == expected.candidates[kickIndex];
        // House has a kick on each beat, so 16 bars offer at least 64 kicks. Below 20 some of them
        // must be lost; from 20 upwards none may be.
        EXPECT_EQ (kickComplete, density >= 20);
        EXPECT_EQ (countPitch (notes, 36), expected.kept[kickIndex]);

        int offered = 0, kept = 0;
        for (const auto& [instrument, count] : expected.candidates)
        {
            // The kick would distort the share, since it is not thinned at most of these
            // densities.
            if (instrument == kickIndex)
                continue;
            offered += count;
            kept += expected.kept[instrument];
        }
        // A share taken from only a few hits would scatter too much for the tolerance below.
        ASSERT_GT (offered, 100);
        if (density == 100)
        {
            EXPECT_EQ (kept, offered);
        }
        else
        {
            // The share kept is random, so it only has to come close: at density 25 a share from
            // 0.13 to 0.37 passes.
            EXPECT_NEAR ((double) kept / offered, density / 100.0, 0.12);
        }
    }
}

TEST_F (DrumPatternAlgorithmTest, process_presetsPlayTheirInstrumentUnthinnedAndOtherTextsOnlyStopThinning)
{
    mtf::writeNotes (input(), twoBars);

    struct Case
    {
        const char* preset;
        std::set<int> pitches;
    };
    const Case cases[] = {
        { "Snare only", { 38 } },
        { "Clap only", { 39 } },
        { "Full kit", { 36, 39, 49, 42, 46 } },   // not a preset name: house set, but no thinning
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        // Density 0 would drop nearly everything if thinning still applied, so a full set of hits
        // shows that the preset text alone has turned it off.
        const auto json = R"({ "numBars": 4, "drumDensity": 0, "drumPreset": ")" + juce::String (c.preset) + "\" }";
        const auto notes = runNotes (input(), json, 5);

        std::set<int> pitches;
        for (const auto& note : notes)
            pitches.insert (note.pitch);
        EXPECT_EQ (pitches, c.pitches);

        auto expected = replay (0, 4, 480, 0, c.preset, 5);
        // Replay's own counts are checked too. If they showed a lost hit, the prediction below
        // would no longer describe an unthinned run.
        for (const auto& [instrument, count] : expected.candidates)
            EXPECT_EQ (expected.kept[instrument], count) << drumInstruments[instrument].name;
        expectHits (notes, expected.hits, 120);
    }
}

TEST_F (DrumPatternAlgorithmTest, process_densityOutsideTheRangeIsClampedAndZeroDropsEveryThinnedHit)
{
    mtf::writeNotes (input(), twoBars);

    // 0 and -5 keep a hit only when its draw is exactly 0: with these seeds, nothing.
    for (const auto* json : { R"({ "drumDensity": 0, "numBars": 8 })", R"({ "drumDensity": -5, "numBars": 8 })" })
    {
        SCOPED_TRACE (json);
        const auto results = run (input(), 2, json, 77);
        ASSERT_EQ (results.size(), 2u);
        for (const auto& result : results)
        {
            ASSERT_TRUE (result.success) << result.errorMessage;
            EXPECT_TRUE (mtf::readNotes (juce::File (result.outputPath)).empty());
            // The track still ends after eight full bars, at tick 15360, although it holds no
            // notes.
            EXPECT_EQ (mtf::readFile (juce::File (result.outputPath)).getTrack (0)->getEndTime(), 8.0 * 1920);
        }
    }
    EXPECT_TRUE (readLog().contains ("DrumPattern: Generated 0 events"));

    const auto full = run (input(), 1, R"({ "drumDensity": 100 })", 78);
    const auto over = run (input(), 1, R"({ "drumDensity": 150 })", 78);
    ASSERT_TRUE (full[0].success && over[0].success);
    // Equal seeds and equal effective densities must give the same file down to the byte.
    EXPECT_EQ (readBytes (full[0].outputPath), readBytes (over[0].outputPath));
}

TEST_F (DrumPatternAlgorithmTest, process_eachGenrePlaysItsSetRepeatingOneTablePatternPerInstrumentWithTheCrashOnlyFirst)
{
    mtf::writeNotes (input(), twoBars);

    struct Case
    {
        const char* genre;
        int genreIndex;
        std::set<int> pitches;
    };
    // Genre names are matched without regard to case, and some have two spellings. The last row is
    // an unknown genre, which plays the house set.
    const Case cases[] = {
        { "House", 0, { 36, 39, 49, 42, 46 } },
        { "TECHNO", 1, { 36, 39, 49, 42, 51 } },
        { "Hip-Hop", 2, { 36, 38, 49, 42, 46, 37 } },
        { "hiphop", 2, { 36, 38, 49, 42, 46, 37 } },
        { "trap", 3, { 36, 38, 39, 49, 42 } },
        { "R&B", 4, { 36, 38, 49, 42, 46, 37 } },
        { "rnb", 4, { 36, 38, 49, 42, 46, 37 } },
        { "drum and bass", 0, { 36, 39, 49, 42, 46 } },
    };

    constexpr int bars = 8;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.genre);
        const auto notes = runNotes (input(), R"({ "numBars": 8, "genre": ")" + juce::String (c.genre) + "\" }", 21);

        std::map<int, std::vector<std::vector<std::pair<int, int>>>> byPitchAndBar;   // pitch -> bar -> (step, velocity)
        for (const auto& note : notes)
        {
            auto& perBar = byPitchAndBar[note.pitch];
            // Repeating the resize for each note changes nothing after the first time. It makes
            // sure that a pitch has all eight bars, including those without a hit.
            perBar.resize (bars);
            // A note off the grid would be rounded down to a step by the division below and could
            // pass unnoticed.
            ASSERT_EQ (note.startTick % 120, 0);
            // Tick 2160 falls in bar 1, with 240 ticks left over, which is step 2.
            perBar[(size_t) (note.startTick / 1920)].push_back ({ (note.startTick % 1920) / 120, note.velocity });
        }

        std::set<int> pitches;
        for (const auto& [pitch, perBar] : byPitchAndBar)
            pitches.insert (pitch);
        EXPECT_EQ (pitches, c.pitches);

        for (int j = 0; j < numDrumInstruments; ++j)
        {
            const auto found = byPitchAndBar.find (drumInstruments[j].note);
            // No note of this instrument was played. Whether it should have been is already
            // settled by the comparison of pitches above.
            if (found == byPitchAndBar.end())
                continue;
            SCOPED_TRACE (drumInstruments[j].name);
            const auto& perBar = found->second;

            // Bar 0 must be one of the cell's patterns, played within the velocity jitter.
            const auto& cell = drumPatternTable[c.genreIndex][j];
            // The test does not know which pattern was drawn, so it tries each entry of the cell
            // until one fits.
            bool matched = false;
            for (int p = 0; p < cell.count && ! matched; ++p)
            {
                std::vector<int> steps;
                for (int k = 0; k < numDrumSteps; ++k)
                    if (cell.entries[p].steps[k] != 0)
                        steps.push_back (k);
                if (steps.size() != perBar[0].size())
                    continue;
                // The pattern counts as a match until a step or a velocity disagrees, which ends
                // the inner loop and lets the outer loop try the next entry.
                matched = true;
                for (size_t h = 0; h < steps.size() && matched; ++h)
                {
                    const int v = cell.entries[p].steps[steps[h]];
                    const int played = perBar[0][h].second;
                    // The bounds are those of the velocity shift in replay, with the top held at
                    // 127: a table value of 125 may be played from 120 to 127.
                    matched = perBar[0][h].first == steps[h] && played >= v - 5 && played <= std::min (127, v + 4);
                }
            }
            EXPECT_TRUE (matched) << "bar 0 is none of the cell's patterns";

            for (int b = 1; b < bars; ++b)
            {
                if (j == crashIndex)
                {
                    EXPECT_TRUE (perBar[(size_t) b].empty()) << "crash in bar " << b;
                    continue;
                }
                ASSERT_EQ (perBar[(size_t) b].size(), perBar[0].size()) << "bar " << b;
                // Only the steps have to repeat. Each hit draws its velocity anew, so the
                // velocities differ between bars.
                for (size_t h = 0; h < perBar[0].size(); ++h)
                    EXPECT_EQ (perBar[(size_t) b][h].first, perBar[0][h].first) << "bar " << b;
            }
        }
    }
}

TEST_F (DrumPatternAlgorithmTest, generateVariation_placesStepsAtAQuarterOfTheTimeDivisionEvenWhenItDoesNotFillTheBar)
{
    struct Case
    {
        int ppq;
        int stepTicks;
        int barTicks;
    };
    // Steps are a quarter of the division rounded down, while bars keep their true length. At 90,
    // sixteen steps of 22 ticks cover 352 of 360 and leave 8 silent; at 7, sixteen steps of one
    // tick cover 16 of 28.
    const Case cases[] = { { 480, 120, 1920 }, { 96, 24, 384 }, { 90, 22, 360 }, { 4, 1, 16 }, { 7, 1, 28 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ppq " + std::to_string (c.ppq));
        mtf::writeNotes (input(), { { 60, 0, c.ppq } }, c.ppq);
        SeededRandom random (3);
        const auto result = DrumPatternAlgorithm::generateVariation (input(), outputFolder, 1, 3, 100, {}, random);
        ASSERT_TRUE (result.success) << result.errorMessage;

        const auto midi = mtf::readFile (juce::File (result.outputPath));
        EXPECT_EQ (midi.getTimeFormat(), c.ppq);
        // The end follows the full bar length: three bars at 90 end at 1080, not at 3 * 352 =
        // 1056.
        EXPECT_EQ (midi.getTrack (0)->getEndTime(), 3.0 * c.barTicks);

        const auto notes = mtf::readNotes (juce::File (result.outputPath));
        ASSERT_FALSE (notes.empty());
        for (const auto& note : notes)
        {
            // Measured from the true start of the bar. Had the bars been laid end to end by steps,
            // bar 1 would begin at 352 and this remainder would no longer fit the grid.
            const auto inBar = note.startTick % c.barTicks;
            EXPECT_EQ (inBar % c.stepTicks, 0) << note.startTick;
            EXPECT_LT (inBar / c.stepTicks, numDrumSteps) << note.startTick;
            EXPECT_EQ (note.durationTicks, c.stepTicks);
        }
        expectHits (notes, replay (1, 3, c.ppq, 100, {}, 3).hits, c.stepTicks);
    }
}

TEST_F (DrumPatternAlgorithmTest, process_withoutNumBarsCoversTheLastEventOfAnyTrackInWholeBars)
{
    // The late tempo event makes the second track longer than the first. 5000 ticks are 2.6 bars
    // of 1920, so three are needed, where the first track alone would need one.
    juce::MidiMessageSequence lateTempo;
    lateTempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 5000);

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> write;
        const char* json;
        int bars;
    };
    // The last event is rounded up to whole bars: 3840 gives two, but 3841 gives three, and a file
    // without tracks still gives one. A positive numBars overrides the input, also when written as
    // text, while a negative one is treated as absent.
    const Case cases[] = {
        { "last event at 3840", [] (const juce::File& f) { mtf::writeNotes (f, twoBars); }, "{}", 2 },
        { "last event at 3841", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 3841 } }); }, "{}", 3 },
        { "last event at 1", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 1 } }); }, "{}", 1 },
        { "a tempo change in a second track counts",
          [&] (const juce::File& f) { mtf::writeTracks (f, 480, { mtf::makeSequence ({ { 60, 0, 480 } }), lateTempo }); }, "{}", 3 },
        { "no tracks", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithNoTracks()); }, "{}", 1 },
        { "numBars wins over the input", [] (const juce::File& f) { mtf::writeNotes (f, twoBars); }, R"({ "numBars": 5 })", 5 },
        { "numBars as text", [] (const juce::File& f) { mtf::writeNotes (f, twoBars); }, R"({ "numBars": "1" })", 1 },
        { "negative numBars reads the input", [] (const juce::File& f) { mtf::writeNotes (f, twoBars); }, R"({ "numBars": -3 })", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.write (input());
        const auto results = run (input(), 1, c.json, 9);
        ASSERT_EQ (results.size(), 1u);
        ASSERT_TRUE (results[0].success) << results[0].errorMessage;

        const auto midi = mtf::readFile (juce::File (results[0].outputPath));
        EXPECT_EQ (midi.getTrack (0)->getEndTime(), 1920.0 * c.bars);

        // House kicks hit every beat of every bar at full density: the last bar has its four.
        const auto notes = mtf::readNotes (juce::File (results[0].outputPath));
        // Holds bar numbers, so several kicks in a bar count once. The right number of distinct
        // bars with the right highest one means that none in between is missing.
        std::set<int> kickBars;
        for (const auto& note : notes)
            if (note.pitch == 36)
                kickBars.insert (note.startTick / 1920);
        EXPECT_EQ ((int) kickBars.size(), c.bars);
        EXPECT_EQ (*kickBars.rbegin(), c.bars - 1);
    }
}

TEST_F (DrumPatternAlgorithmTest, generateVariation_hugeBarCountsAreCutSoTheRunEnds)
{
    mtf::writeNotes (input(), twoBars);
    SeededRandom random (4);
    // At 1920 ticks a bar, the largest int would give an end tick far beyond the int range. Using
    // a single instrument keeps the output small even at the limit of 4096 bars.
    const auto result = DrumPatternAlgorithm::generateVariation (input(), outputFolder, 0, std::numeric_limits<int>::max(),
                                                                 100, "Snare only", random);
    ASSERT_TRUE (result.success) << result.errorMessage;

    const auto midi = mtf::readFile (juce::File (result.outputPath));
    EXPECT_EQ (midi.getTrack (0)->getEndTime(), 1920.0 * DrumPatternAlgorithm::maxBars);
    EXPECT_TRUE (readLog().contains ("DrumPattern: 2147483647 bars cut to 4096"));
    // The log keeps the requested number as the parameter next to the count that was really used.
    EXPECT_TRUE (readLog().contains ("DrumPattern: 4096 bars (param=2147483647), ppq=480"));
}

TEST_F (DrumPatternAlgorithmTest, generateVariation_addsA120BpmTempoOnlyWhenTheInputHasNoFirstTrackEvents)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool tempo;
    };
    // What decides is whether track 0 of the input holds events. A header that announces tracks is
    // not enough, as the second case shows with a first track chunk of length 0.
    const Case cases[] = {
        { "no tracks", mtf::bytesWithNoTracks(), true },
        { "empty first track", bytesWithEmptyFirstTrack(), true },
        { "first track with a note", mtf::bytesWithTimeFormat (480), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        mtf::writeBytes (input(), c.bytes);
        SeededRandom random (8);
        const auto result = DrumPatternAlgorithm::generateVariation (input(), outputFolder, 0, 1, 100, {}, random);
        ASSERT_TRUE (result.success) << result.errorMessage;

        const auto midi = mtf::readFile (juce::File (result.outputPath));
        // Has to come before the tempo checks, since both helpers dereference track 0.
        ASSERT_EQ (midi.getNumTracks(), 1);
        EXPECT_EQ (hasTempoAtZero (midi, 120.0), c.tempo);
        // With hasTempoAtZero alone, the last case would also pass if a tempo had been written at
        // a later time or with another value.
        EXPECT_EQ (hasAnyTempo (midi), c.tempo);
    }
}

TEST_F (DrumPatternAlgorithmTest, process_drumMappingMovesAnInstrumentToTheUsersNote)
{
    // The keys are instrument names: the kick moves from 36 to 35 and the open hi-hat from 46 to
    // 44. The config is written before start() is called.
    writeConfig (R"({ "logging": { "level": "DEBUG" }, "algorithms": { "drumMapping": { "Kick": 35, "HiHat Open": 44 } } })");
    start();
    mtf::writeNotes (input(), twoBars);

    const auto notes = runNotes (input(), R"({ "numBars": 2 })", 31);
    EXPECT_EQ (countPitch (notes, 36), 0);
    EXPECT_EQ (countPitch (notes, 46), 0);
    // Two bars with a kick on each of four beats give at least eight.
    EXPECT_GE (countPitch (notes, 35), 8);
    EXPECT_GE (countPitch (notes, 44), 2);
    // The mapping changes only the pitch. The same seed still gives the same patterns, ticks and
    // velocities, so replay needs nothing but the two replacement notes.
    expectHits (notes, replay (0, 2, 480, 100, {}, 31, { { kickIndex, 35 }, { hiHatOpenIndex, 44 } }).hits, 120);
}

TEST_F (DrumPatternAlgorithmTest, process_oneSeedGivesOneFileAndVariationsFollowTheGoldenRatioStep)
{
    mtf::writeNotes (input(), twoBars);
    const auto json = R"({ "numBars": 4, "drumDensity": 62, "genre": "R&B" })";
    constexpr juce::int64 seed = 0x1234567890abcdefLL;

    const auto first = run (input(), 4, json, seed);
    const auto second = run (input(), 4, json, seed);
    ASSERT_EQ (first.size(), 4u);
    ASSERT_EQ (second.size(), 4u);

    std::set<juce::String> distinct;
    for (size_t i = 0; i < first.size(); ++i)
    {
        SCOPED_TRACE ("variation " + std::to_string (i));
        ASSERT_TRUE (first[i].success && second[i].success);
        // Both runs write to the same folder, so the second must choose new file names and not
        // overwrite the first.
        EXPECT_NE (first[i].outputPath, second[i].outputPath);
        EXPECT_EQ (readBytes (first[i].outputPath), readBytes (second[i].outputPath));
        // Turns the bytes into text so that they can be ordered in a set.
        distinct.insert (readBytes (first[i].outputPath).toBase64Encoding());

        // Run alone with its derived seed, a variation gives the same file, so it does not depend
        // on the ones made before it. The multiplication is done unsigned, because it exceeds 64
        // bits and has to wrap.
        const auto alone = run (input(), 1, json, (juce::int64) ((juce::uint64) seed ^ ((juce::uint64) i * goldenStep)));
        ASSERT_TRUE (alone[0].success);
        EXPECT_EQ (readBytes (alone[0].outputPath), readBytes (first[i].outputPath));
    }
    EXPECT_EQ (distinct.size(), 4u) << "variations should differ";
}

TEST_F (DrumPatternAlgorithmTest, process_seedZeroSeedsEachVariationFromThePathTheNameAndTheClock)
{
    // With seed 0 the clock takes part in the seed. Only a frozen clock lets the two runs below
    // agree.
    fixSeedClock (1700000000123);
    mtf::writeNotes (input(), twoBars);
    const auto json = R"({ "drumDensity": 50 })";

    const auto first = run (input(), 3, json, 0);
    const auto second = run (input(), 3, json, 0);
    ASSERT_EQ (first.size(), 3u);
    for (size_t i = 0; i < first.size(); ++i)
    {
        SCOPED_TRACE ("variation " + std::to_string (i));
        ASSERT_TRUE (first[i].success && second[i].success);
        EXPECT_EQ (readBytes (first[i].outputPath), readBytes (second[i].outputPath));

        // The name that goes into the seed is plain "Drums" for each variation, not the numbered
        // "Drums2" of the result. The index alone tells them apart.
        const auto explicitSeed = makeAlgorithmSeed (input().getFullPathName(), "Drums", (juce::uint32) i);
        EXPECT_EQ (DrumPatternAlgorithm::getVariationSeed (0, input(), (int) i), explicitSeed);
        // The cast keeps all 64 bits, so a seed above the signed range arrives as a negative
        // number with the same pattern.
        const auto alone = run (input(), 1, json, (juce::int64) explicitSeed);
        EXPECT_EQ (readBytes (alone[0].outputPath), readBytes (first[i].outputPath));
    }
}

TEST_F (DrumPatternAlgorithmTest, process_degenerateInputsFailCleanlyForEveryVariationOrStillMakeDrums)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> write;
        const char* error;
    };

    // Without the last 6 bytes, the track chunk holds less data than its header announces.
    const auto truncated = [] { auto valid = mtf::bytesWithTimeFormat (480); return juce::MemoryBlock (valid.getData(), valid.getSize() - 6); }();
    // A null error means that drums are still expected. In 0xe728 the top bit marks an SMPTE
    // division, which has no ticks per quarter. Three ticks per quarter are refused as well: a
    // step would be 3 / 4, which is 0 ticks long.
    const Case cases[] = {
        { "missing file", [] (const juce::File& f) { f.deleteFile(); }, "Failed to open source file" },
        { "empty file", [] (const juce::File& f) { mtf::writeBytes (f, {}); }, "Failed to parse source MIDI" },
        { "not MIDI", [] (const juce::File& f) { mtf::writeBytes (f, juce::MemoryBlock ("not a MIDI file", 15)); },
          "Failed to parse source MIDI" },
        { "truncated track", [&] (const juce::File& f) { mtf::writeBytes (f, truncated); }, "Failed to parse source MIDI" },
        { "time format 0", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0)); }, "Unsupported MIDI time division" },
        { "SMPTE time format", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0xe728)); },
          "Unsupported MIDI time division" },
        { "3 ticks per quarter", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 3 } }, 3); }, "Unsupported MIDI time division" },
        { "no tracks", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithNoTracks()); }, nullptr },
        { "one note", [] (const juce::File& f) { mtf::writeNotes (f, { { 60, 0, 480 } }); }, nullptr },
        { "drums only on channel 10", [] (const juce::File& f) { mtf::writeNotes (f, { { 36, 0, 240, 10 }, { 38, 480, 240, 10 } }); }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Empties the folder for each case, so that expectNoOutputFiles is not misled by files
        // from an earlier one.
        resetOutputFolder();
        c.write (input());

        const auto results = run (input(), 3, R"({ "drumDensity": 50 })");
        ASSERT_EQ (results.size(), 3u);
        for (const auto& result : results)
        {
            // Failed results carry the variation's name too.
            EXPECT_TRUE (result.name.startsWith ("Drums"));
            if (c.error != nullptr)
            {
                expectFailure (result, c.error);
            }
            else
            {
                ASSERT_TRUE (result.success) << result.errorMessage;
                const auto notes = mtf::readNotes (juce::File (result.outputPath));
                // At density 50 the kick is not thinned, so a successful variation has notes
                // whatever the seed.
                EXPECT_FALSE (notes.empty());
                for (const auto& note : notes)
                    EXPECT_EQ (note.channel, 9);
            }
        }
        if (c.error != nullptr)
            expectNoOutputFiles();
    }
}

TEST_F (DrumPatternAlgorithmTest, generateVariation_anOutputFolderThatCannotBeWrittenFailsWithoutAFile)
{
    mtf::writeNotes (input(), twoBars);
    SeededRandom random (2);
    // This folder is never created here, so the file cannot be opened for writing. The last check
    // makes sure that the generator does not create the folder itself.
    const auto missing = outputFolder.getChildFile ("not-there");
    const auto result = DrumPatternAlgorithm::generateVariation (input(), missing, 0, 1, 100, {}, random);

    expectFailure (result, "Failed to create output file");
    EXPECT_FALSE (missing.exists());
}
