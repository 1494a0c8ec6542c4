/*
 * Tests how MIDI tracks are varied by a Markov walk, first step by step on notes built in memory,
 * then through whole runs on files. Parameters become run settings, notes become a table from each
 * state to its weighted successors, and a seeded generator walks that table to give new pitches on
 * the source rhythm, which thinning may then reduce. The file tests share a fixture that writes a
 * small multi-track input, runs the algorithm and reads back the output files and the log. Draws
 * come from a seed, so equal seeds must give equal notes.
 */
#include "algorithms/AlgorithmManager.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/MelodyVariationMarkovAlgorithm.h"
#include "core/SettingsManager.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"
#include "theory/SeededRandom.h"

#include <algorithm>
#include <functional>
#include <set>

namespace mtf = midi_test_files;

namespace
{
    using Markov = MelodyVariationMarkovAlgorithm;

    juce::var makeParams (std::initializer_list<std::pair<const char*, juce::var>> values)
    {
        auto* object = new juce::DynamicObject();
        for (const auto& [key, value] : values)
            object->setProperty (key, value);
        return juce::var (object);
    }

    /** A melody of count notes on one channel (0 ... 15) with pitches between lowPitch and
        lowPitch + 19, varied velocities and lengths, and a mix of eighth and quarter gaps. No
        note reaches the next onset, so whatever pitches a variation picks, its notes read back
        with the lengths they were written with. */
    std::vector<MidiNote> makeMelody (int count, int lowPitch, int channel)
    {
        static const int steps[] = { 0, 4, 7, 12, 9, 5, 2, 7, 19, 14, 11, 16, 0, 3 };
        std::vector<MidiNote> notes;
        int startTick = 0;
        for (int i = 0; i < count; ++i)
        {
            // The onsets run 0, 240, 480, 960, 1200 and so on, three notes every 960 ticks. The
            // longest note, 230 ticks, is shorter than the smallest gap, 240, and this is what
            // keeps the notes apart. Velocities stay between 60 and 119.
            const auto gapTicks = i % 3 == 2 ? 480 : 240;
            notes.push_back ({ lowPitch + steps[i % 14], startTick, i % 4 == 0 ? 230 : 200, 60 + (i * 17) % 60, channel });
            startTick += gapTicks;
        }
        return notes;
    }

    juce::MidiMessageSequence toSequence (const std::vector<MidiNote>& notes)
    {
        juce::MidiMessageSequence sequence;
        for (const auto& note : notes)
        {
            // MidiNote counts channels from 0 while JUCE counts from 1, hence the + 1. The cast to
            // juce::uint8 selects the overload with velocities of 0 to 127; the float overload
            // expects 0 to 1.
            sequence.addEvent (juce::MidiMessage::noteOn (note.channel + 1, note.pitch, (juce::uint8) note.velocity), note.startTick);
            sequence.addEvent (juce::MidiMessage::noteOff (note.channel + 1, note.pitch), note.startTick + note.durationTicks);
        }
        sequence.updateMatchedPairs();
        return sequence;
    }

    struct NoteKey
    {
        int pitch, startTick, durationTicks, velocity, channel;
        bool operator== (const NoteKey& o) const
        {
            return pitch == o.pitch && startTick == o.startTick && durationTicks == o.durationTicks
                   && velocity == o.velocity && channel == o.channel;
        }
    };

    std::vector<NoteKey> keysOf (const std::vector<MidiNote>& notes)
    {
        std::vector<NoteKey> keys;
        for (const auto& n : notes)
            keys.push_back ({ n.pitch, n.startTick, n.durationTicks, n.velocity, n.channel });
        return keys;
    }

    /** Every event of a track but its end marker, as time and bytes. */
    std::vector<std::pair<double, juce::String>> eventsOf (const juce::MidiMessageSequence& track)
    {
        std::vector<std::pair<double, juce::String>> events;
        // Leaving out end markers keeps them from deciding a comparison. Time stamps stay in, so a
        // copy shifted by one tick counts as different.
        for (const auto* holder : track)
            if (! holder->message.isEndOfTrackMetaEvent())
                events.push_back ({ holder->message.getTimeStamp(),
                                    juce::String::toHexString (holder->message.getRawData(), holder->message.getRawDataSize()) });
        return events;
    }

    /** Checks the promises every varied track keeps towards its source. */
    void expectVariedOnSourceRhythm (const std::vector<MidiNote>& varied, const std::vector<MidiNote>& source)
    {
        // A failed ASSERT leaves this helper but not the calling test. The size limit makes
        // source[i] valid in the loop, and both checks together ensure that source has an element
        // for the minimum and maximum.
        ASSERT_FALSE (varied.empty());
        ASSERT_LE (varied.size(), source.size());

        const auto [lowest, highest] = std::minmax_element (source.begin(), source.end(),
                                                            [] (const MidiNote& a, const MidiNote& b) { return a.pitch < b.pitch; });
        EXPECT_EQ (varied[0].startTick, 0);
        EXPECT_EQ (varied[0].pitch, source[0].pitch);
        for (size_t i = 0; i < varied.size(); ++i)
        {
            SCOPED_TRACE ("note " + std::to_string (i));
            EXPECT_GE (varied[i].pitch, lowest->pitch);
            EXPECT_LE (varied[i].pitch, highest->pitch);
            EXPECT_GE (varied[i].velocity, 1);
            EXPECT_LE (varied[i].velocity, 127);
            // Notes are matched by index, so a varied track may stop early but not skip a note.
            // The helper therefore suits runs without thinning, where no dropped note shifts the
            // later indices.
            EXPECT_EQ (varied[i].durationTicks, source[i].durationTicks);
            EXPECT_EQ (varied[i].channel, source[i].channel);
            if (i > 0)
            {
                EXPECT_EQ (varied[i].startTick, source[i].startTick);
            }
        }
    }

    int countWhere (int draws, const std::function<bool()>& draw)
    {
        int hits = 0;
        for (int i = 0; i < draws; ++i)
            hits += draw() ? 1 : 0;
        return hits;
    }
}

TEST (MelodyVariationMarkovAlgorithm, makeRunSettings_mapsTheThreeParametersAndFixesTheRest)
{
    struct Case
    {
        juce::var params;
        double creativity;
        double thinning;
        double keyPull;
        const char* what;
    };
    // variation scales creativity by 0.9 / 100, so the default 50 gives 0.45 and 80 gives 0.72.
    // thinningStrength is 1 - density / 100, so 40 gives 0.6 and 130 gives -0.3. An unknown
    // tonality falls back to 0.35, the same pull as Loose.
    const Case cases[] = {
        { juce::var(), 0.45, 0.0, 0.35, "defaults" },
        { makeParams ({ { "variation", 100 } }), 0.9, 0.0, 0.35, "full variation" },
        { makeParams ({ { "variation", "80" } }), 0.72, 0.0, 0.35, "a number as text" },
        { makeParams ({ { "variation", 150 } }), 1.35, 0.0, 0.35, "not clamped" },
        { makeParams ({ { "density", 0 } }), 0.45, 1.0, 0.35, "no density" },
        { makeParams ({ { "density", 40 } }), 0.45, 0.6, 0.35, "some thinning" },
        { makeParams ({ { "density", 130 } }), 0.45, -0.3, 0.35, "denser than the source" },
        { makeParams ({ { "tonality", "Free" } }), 0.45, 0.0, 0.0, "free" },
        { makeParams ({ { "tonality", "In Key" } }), 0.45, 0.0, 0.7, "in key" },
        { makeParams ({ { "tonality", "Loose" } }), 0.45, 0.0, 0.35, "loose" },
        { makeParams ({ { "tonality", "free" } }), 0.45, 0.0, 0.35, "exact comparison: lower case free" },
        { makeParams ({ { "tonality", "in key" } }), 0.45, 0.0, 0.35, "exact comparison: lower case in key" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto settings = Markov::makeRunSettings (c.params);
        EXPECT_DOUBLE_EQ (settings.creativity, c.creativity);
        EXPECT_DOUBLE_EQ (settings.thinningStrength, c.thinning);
        EXPECT_DOUBLE_EQ (settings.keyPull, c.keyPull);
        EXPECT_DOUBLE_EQ (settings.temperature, 0.9);
        EXPECT_DOUBLE_EQ (settings.topP, 0.9);
        EXPECT_DOUBLE_EQ (settings.repeatPenalty, 1.2);
        EXPECT_DOUBLE_EQ (settings.lengthSpread, 0.15);
    }
}

TEST (MelodyVariationMarkovAlgorithm, getDurationClassAndBarSlot_classifyByQuarterFractionsAndEighthsOfTheBar)
{
    struct DurationCase
    {
        int duration;
        int ppq;
        int expected;
    };
    // Upper limits are inclusive: at 480 ticks per quarter the first three classes end at 120, 240
    // and 480. At 2 ticks the first limit is 2 / 4 = 0, so a one-tick note already falls into
    // class 1.
    const DurationCase durations[] = {
        { 120, 480, 0 }, { 121, 480, 1 }, { 240, 480, 1 }, { 241, 480, 2 }, { 480, 480, 2 }, { 481, 480, 3 }, { 1, 2, 1 }, { 2, 2, 2 }, { 3, 2, 3 },   // ppq / 4 and ppq / 2 are integer divisions
    };
    for (const auto& c : durations)
        EXPECT_EQ (Markov::getDurationClass (c.duration, c.ppq), c.expected) << c.duration << " at " << c.ppq;

    struct SlotCase
    {
        int start;
        int ppq;
        int expected;
    };
    // A bar is four quarters and has eight slots of half a quarter. At 480, tick 4100 is 260 ticks
    // into the third bar and lands in slot 1, as 260 / 240 rounds down. Negative ticks count from
    // the start of the bar they fall in, so -240 is tick 1680 of the bar before, slot 7.
    const SlotCase slots[] = {
        { 0, 480, 0 },
        { 239, 480, 0 },
        { 240, 480, 1 },
        { 1000, 480, 4 },
        { 1919, 480, 7 },
        { 1920, 480, 0 },
        { 4100, 480, 1 },
        { -240, 480, 7 },
        { -1920, 480, 0 },
        { 5, 2, 5 },
    };
    for (const auto& c : slots)
        EXPECT_EQ (Markov::getBarSlot (c.start, c.ppq), c.expected) << c.start << " at " << c.ppq;
}

TEST (MelodyVariationMarkovAlgorithm, buildTransitions_countsRepeatedSuccessorsAndNormalisesEachState)
{
    // One note per bar, so every note sits on slot 0; the last note has no gap.
    std::vector<MidiNote> notes;
    for (auto pitch : { 60, 62, 60, 64, 60, 62, 60 })
        notes.push_back ({ pitch, (int) notes.size() * 1920, 480, 100, 0 });

    const auto table = Markov::buildTransitions (notes, 480);

    // A state holds pitch, ticks to the next onset, velocity step from the previous note, duration
    // class and bar slot. The final 60 has no next onset, so its gap is 0 and it differs from s60.
    // It occurs only as a successor, which leaves three rows in the table.
    const MarkovState s60 { 60, 1920, 0, 2, 0 }, s62 { 62, 1920, 0, 2, 0 }, s64 { 64, 1920, 0, 2, 0 }, last { 60, 0, 0, 2, 0 };
    ASSERT_EQ (table.size(), 3u);

    const auto& from60 = table.at (s60);
    ASSERT_EQ (from60.size(), 2u);
    EXPECT_EQ (from60[0].next, s62);   // in order of first appearance
    EXPECT_DOUBLE_EQ (from60[0].weight, 2.0 / 3.0);
    EXPECT_EQ (from60[1].next, s64);
    EXPECT_DOUBLE_EQ (from60[1].weight, 1.0 / 3.0);

    const auto& from62 = table.at (s62);
    ASSERT_EQ (from62.size(), 2u);
    EXPECT_EQ (from62[0].next, s60);
    EXPECT_EQ (from62[1].next, last);
    EXPECT_DOUBLE_EQ (from62[1].weight, 0.5);

    EXPECT_EQ (table.at (s64).size(), 1u);
    EXPECT_DOUBLE_EQ (table.at (s64)[0].weight, 1.0);
}

TEST (MelodyVariationMarkovAlgorithm, buildTransitions_clampsVelocityStepsAndTakesTheFirstStepAsZero)
{
    // Velocity rises from 10 to 120 and falls to 1, steps of 110 and -119 that are cut to 64 and
    // -64. The first note has no previous one, so its step is 0. The final note lasts 600 ticks,
    // over a quarter, which makes it class 3.
    const std::vector<MidiNote> notes { { 60, 0, 100, 10, 0 }, { 62, 240, 100, 120, 0 }, { 64, 480, 600, 1, 0 } };

    const auto table = Markov::buildTransitions (notes, 480);

    ASSERT_EQ (table.size(), 2u);
    EXPECT_EQ (table.at ({ 60, 240, 0, 0, 0 })[0].next, (MarkovState { 62, 240, 64, 0, 1 }));
    EXPECT_EQ (table.at ({ 62, 240, 64, 0, 1 })[0].next, (MarkovState { 64, 0, -64, 3, 2 }));
}

TEST (MelodyVariationMarkovAlgorithm, findPhraseEndCandidates_marksBarEndsLongNotesRestsAndPhraseStarts)
{
    const std::vector<MidiNote> notes {
        { 60, 0, 1920, 100, 0 },     // ends on a bar line, long, first beat of a four-bar phrase
        { 62, 1920, 240, 100, 0 },   // followed by a long rest
        { 64, 7780, 100, 100, 0 },   // within the first quarter of the next four-bar phrase
    };

    const auto candidates = Markov::findPhraseEndCandidates (notes, 480);

    struct Expected
    {
        juce::int64 index;
        double weight;
    };
    // A note gets one entry for each rule it meets, in note order, with nothing merged. Note 0
    // ends on tick 1920 and yields three. Note 1 ends on 2160 and is followed by 5620 ticks of
    // silence. Note 2 starts 100 ticks after the four-bar line at 7680, and the list closes with
    // 1.0 for this final note.
    const Expected expected[] = { { 0, 0.7 }, { 0, 0.6 }, { 0, 0.9 }, { 1, 0.8 }, { 2, 0.9 }, { 2, 1.0 } };
    ASSERT_EQ (candidates.size(), std::size (expected));
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        EXPECT_EQ (candidates[i].noteIndex, expected[i].index) << i;
        EXPECT_DOUBLE_EQ (candidates[i].weight, expected[i].weight) << i;
    }
}

TEST (MelodyVariationMarkovAlgorithm, pickNextChordRoot_choosesARootSetByTheTopTwoBitsThenWalksItsWeights)
{
    struct Root
    {
        int offset;
        double weight;
    };   // offset 100 stands for the third
    const std::vector<Root> sets[] = {
        { { 0, 0.5 }, { 100, 0.25 }, { 7, 0.25 } },
        { { 0, 0.25 }, { 7, 0.5 }, { 100, 0.25 } },
        { { 0, 0.35 }, { 7, 0.3 }, { 9, 0.2 }, { 100, 0.15 } },
        { { 0, 0.4 }, { 2, 0.2 }, { 7, 0.25 }, { 100, 0.15 } },
    };

    for (const auto& key : { MarkovKey { 0, true, {} }, MarkovKey { 9, false, {} } })
    {
        SCOPED_TRACE (key.isMajor ? "C major" : "A minor");
        std::set<int> seen;
        for (juce::uint64 seed = 1; seed <= 300; ++seed)
        {
            // The twin starts from the same seed and repeats the expected draws by hand, so each
            // root can be predicted exactly and not only by its share over many seeds.
            SeededRandom random (seed), twin (seed);
            const auto root = Markov::pickNextChordRoot (key, random);

            const auto& set = sets[twin.nextRaw() >> 30];
            double total = 0.0;
            for (const auto& candidate : set)
                total += candidate.weight;
            // The walk stops at the first candidate whose running sum reaches the threshold. With
            // the first set and a threshold of 0.6, 0.5 falls short and 0.75 is enough, so the
            // third is chosen: 4 in C major, (9 + 3) % 12 = 0 in A minor.
            const auto threshold = twin.nextDouble() * total;
            double running = 0.0;
            int expected = key.tonic;
            for (const auto& candidate : set)
            {
                running += candidate.weight;
                if (running >= threshold)
                {
                    expected = (key.tonic + (candidate.offset == 100 ? (key.isMajor ? 4 : 3) : candidate.offset)) % 12;
                    break;
                }
            }
            ASSERT_EQ (root, expected) << "seed " << seed;
            ASSERT_EQ (random.nextRaw(), twin.nextRaw()) << "one raw and one uniform draw, no more";
            seen.insert (root);
        }
        // Over the 300 seeds every root that the sets can give has to turn up, and no other: 0, 4,
        // 7, 9 and 2 in C major, and 9, 0, 4, 6 and 11 in A minor.
        const auto t = key.tonic;
        const auto third = (t + (key.isMajor ? 4 : 3)) % 12;
        EXPECT_EQ (seen, (std::set<int> { t, third, (t + 7) % 12, (t + 9) % 12, (t + 2) % 12 }));
    }
}

TEST (MelodyVariationMarkovAlgorithm, sampleNextNote_sharpensPullsPenalisesAndCutsTheTail)
{
    const MarkovKey cMajor { 0, true, { 0, 2, 4, 5, 7, 9, 11 } };
    const auto free = Markov::makeRunSettings (makeParams ({ { "tonality", "Free" } }));
    const auto inKey = Markov::makeRunSettings (makeParams ({ { "tonality", "In Key" } }));
    auto to = [] (int pitch, double weight) { return MarkovTransition { { pitch, 240, 0, 1, 0 }, weight }; };

    // Probability of the first transition after pull, penalty and temperature, before the cut.
    auto share = [] (double a, double b) { a = std::pow (a, 1.0 / 0.9); b = std::pow (b, 1.0 / 0.9); return a / (a + b); };

    struct Case
    {
        std::vector<MarkovTransition> transitions;
        std::vector<int> recent;
        MarkovRunSettings settings;
        double firstShare;
        const char* what;
    };
    // Three recent uses divide a weight by 1.2 cubed, 1.728, and after the exponent 1 / 0.9 the
    // share drops from 0.5 to about 0.35. With a pull of 0.7, a pitch outside the scale keeps 0.51
    // of its weight, a plain scale tone 0.79, the tonic and the fifth all of it. A weight of 0.95
    // exceeds the topP of 0.9 by itself, so the other successor is dropped.
    const Case cases[] = {
        { { to (60, 0.5), to (62, 0.5) }, {}, free, 0.5, "even" },
        { { to (60, 0.5), to (62, 0.5) }, { 60, 60, 60 }, free, share (0.5 / std::pow (1.2, 3), 0.5), "three recent uses" },
        { { to (61, 0.5), to (60, 0.5) }, {}, inKey, share (0.5 * (1.0 - 0.7 * 0.7), 0.5), "out of key against the tonic" },
        { { to (62, 0.5), to (67, 0.5) }, {}, inKey, share (0.5 * (1.0 - 0.3 * 0.7), 0.5), "scale tone against the fifth" },
        { { to (62, 0.5), to (61, 0.5) }, {}, free, 0.5, "no pull when free" },
        { { to (70, 0.95), to (71, 0.05) }, {}, free, 1.0, "the tail beyond 0.9 is cut" },
        { { to (72, 1.0) }, { 72 }, inKey, 1.0, "a single successor" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SeededRandom random (7);
        constexpr int draws = 4000;
        const auto first = c.transitions[0].next;
        const auto hits = countWhere (draws, [&] {
            const auto next = Markov::sampleNextNote (c.transitions, c.recent, cMajor, c.settings, random);
            EXPECT_TRUE (std::any_of (c.transitions.begin(), c.transitions.end(), [&] (const auto& t) { return t.next == next; }));
            return next == first;
        });
        // With 4000 draws the standard error of a share is at most 0.008, so 0.03 leaves room for
        // almost four of them.
        EXPECT_NEAR ((double) hits / draws, c.firstShare, 0.03);
    }
}

TEST (MelodyVariationMarkovAlgorithm, applyFilter_dropsIsolatedNotesHalfAsOftenAsCrowdedOnes)
{
    struct Case
    {
        int spacingTicks;
        double strength;
        double keptShare;
        const char* what;
    };
    // The shares fit a drop chance of strength * (0.5 + 0.125 per neighbour), counting up to four
    // neighbours nearer than a quarter note. At 479 ticks there are two, so 0.75 are dropped and
    // 0.25 kept. At 120 ticks there are six, so the chance is the full strength. A note exactly
    // 480 ticks away does not count.
    const Case cases[] = {
        { 480, 1.0, 0.5, "a quarter apart: no neighbours" },
        { 479, 1.0, 0.25, "just under a quarter: two neighbours" },
        { 120, 1.0, 0.0, "four or more neighbours" },
        { 120, 0.5, 0.5, "crowded at half strength" },
        { 120, 0.0, 1.0, "no strength" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<MidiNote> events;
        for (int i = 0; i < 2000; ++i)
            events.push_back ({ 60 + i % 12, i * c.spacingTicks, 100, 100, 0 });

        SeededRandom random (3);
        const auto kept = Markov::applyFilter (events, c.strength, 480, random);
        EXPECT_NEAR ((double) kept.size() / (double) events.size(), c.keptShare, 0.04);
        EXPECT_TRUE (std::is_sorted (kept.begin(), kept.end(), [] (const auto& a, const auto& b) { return a.startTick < b.startTick; }));
    }

    SeededRandom random (3);
    EXPECT_TRUE (Markov::applyFilter ({}, 1.0, 480, random).empty());
}

TEST (MelodyVariationMarkovAlgorithm, generateFromTransitions_keepsTheSourceRhythmAndPitchRange)
{
    for (const auto& settingsParams : { juce::var(), makeParams ({ { "variation", 100 }, { "tonality", "In Key" } }),
                                        makeParams ({ { "variation", 0 }, { "tonality", "Free" } }) })
    {
        const auto settings = Markov::makeRunSettings (settingsParams);
        for (auto count : { 2, 3, 7, 40 })
        {
            // A count of 2 gives the smallest table, a single transition, while 40 runs through
            // the fourteen-step pitch pattern more than twice. Each walk is done again with an
            // equally seeded generator to show that it repeats.
            const auto notes = makeMelody (count, 57, 3);
            const auto table = Markov::buildTransitions (notes, 480);
            for (juce::uint64 seed = 1; seed <= 20; ++seed)
            {
                SCOPED_TRACE ("notes " + std::to_string (count) + " seed " + std::to_string (seed));
                SeededRandom random (seed), again (seed);
                const auto events = Markov::generateFromTransitions (notes, table, settings, 480, random);
                expectVariedOnSourceRhythm (events, notes);

                // Within 15 % of the source, moved by at most a fifth of that to a phrase end.
                const auto minimum = std::min ((size_t) count, (size_t) (0.85 * count * 0.8));
                // For 40 notes the lower limit is 0.85 * 40 * 0.8 = 27.2, cut to 27; for 3 notes
                // it is 2 and for 2 notes 1.
                EXPECT_GE (events.size(), minimum);
                EXPECT_TRUE (keysOf (events) == keysOf (Markov::generateFromTransitions (notes, table, settings, 480, again)));
            }
        }
    }

    SeededRandom random (1);
    EXPECT_TRUE (Markov::generateFromTransitions ({}, {}, {}, 480, random).empty());
}

// Adds a source with known notes to the input path, log and output folder that the base provides.
// The melody spans pitches 60 to 79 on channel 0 and the bass 36 to 55 on channel 1, so a pitch
// taken from the wrong track would break the range check.
class MelodyVariationMarkovAlgorithmTest : public AlgorithmFileTest
{
protected:
    std::vector<AlgorithmResult> run (const juce::File& source, int variationCount, juce::int64 seed = 42,
                                      const juce::var& parameters = {})
    {
        return processWith<MelodyVariationMarkovAlgorithm> (source, variationCount, parameters, seed);
    }

    /** Track 0 tempo only, track 1 a melody, track 2 empty, track 3 a bass, track 4 one note. */
    juce::File writeBand()
    {
        juce::MidiMessageSequence tempo;
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (400000), 0);
        tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0);
        // The track positions matter, because the tests address them by number: 1 and 3 can be
        // varied, 0, 2 and 4 cannot. The single note of track 4 ends at 960 + 480 = 1440 ticks,
        // the length expected in the log.
        return mtf::writeTracks (input(), 480, { tempo, toSequence (melody), {}, toSequence (bass), toSequence ({ { 67, 960, 480, 90, 4 } }) });
    }

    // Puts the tracks of all results in one flat list, so with five tracks per file, track t of
    // result r sits at index r * 5 + t. Index 1 is the melody of the first variation and index 6
    // that of the second.
    static std::vector<std::vector<NoteKey>> notesOfAllTracks (const std::vector<AlgorithmResult>& results)
    {
        std::vector<std::vector<NoteKey>> all;
        for (const auto& result : results)
        {
            const auto midi = mtf::readFile (juce::File (result.outputPath));
            for (int t = 0; t < midi.getNumTracks(); ++t)
                all.push_back (keysOf (mtf::readNotes (juce::File (result.outputPath), t)));
        }
        return all;
    }

    const std::vector<MidiNote> melody = makeMelody (48, 60, 0);
    const std::vector<MidiNote> bass = makeMelody (24, 36, 1);
};

TEST_F (MelodyVariationMarkovAlgorithmTest, process_namesVariationsV1ToVnAndWritesNothingForZero)
{
    writeBand();

    // A count of zero or less gives an empty list and no file. The check for output files has to
    // come before the run with three variations, which writes some.
    EXPECT_TRUE (run (input(), 0).empty());
    EXPECT_TRUE (run (input(), -1).empty());
    expectNoOutputFiles();

    const auto results = run (input(), 3);
    ASSERT_EQ (results.size(), 3u);
    for (size_t i = 0; i < results.size(); ++i)
    {
        const auto name = "v" + juce::String ((int) i + 1);
        EXPECT_EQ (results[i].name, name);
        ASSERT_TRUE (results[i].success) << results[i].errorMessage;
        EXPECT_TRUE (juce::File (results[i].outputPath).getFileName().startsWith ("input_MelodyVariationMarkov_" + name + "_"));
        EXPECT_TRUE (readLog().contains ("Markov: Wrote variant " + name + " -> " + juce::File (results[i].outputPath).getFileName()
                                         + ", tracks=5"));
    }
    EXPECT_TRUE (readLog().contains ("[DEBUG] Markov: variation=50 tonality=Loose density=100"));
}

TEST_F (MelodyVariationMarkovAlgorithmTest, process_oneSeedTwiceGivesIdenticalNotesAndAnotherSeedOthers)
{
    writeBand();

    const auto first = notesOfAllTracks (run (input(), 3, 42));
    const auto second = notesOfAllTracks (run (input(), 3, 42));
    const auto other = notesOfAllTracks (run (input(), 3, 43));

    ASSERT_EQ (first.size(), 15u);
    EXPECT_TRUE (first == second);
    EXPECT_FALSE (first == other);

    // The variations of one run draw from one source in turn, so they differ from each other.
    EXPECT_FALSE (first[1] == first[6]);
}

TEST_F (MelodyVariationMarkovAlgorithmTest, process_withoutASeedFollowsTheClock)
{
    writeBand();

    // The clock is pinned before the first run, so that a seed taken from it stays equal over the
    // three runs below. Two runs without a seed then match each other, and also a run that is
    // given the computed seed.
    fixSeedClock (777);
    const auto first = notesOfAllTracks (run (input(), 2, 0));
    const auto second = notesOfAllTracks (run (input(), 2, 0));
    EXPECT_TRUE (first == second);

    // Seed 0 stands for makeAlgorithmSeed of the path, the short name and index 0.
    const auto seed = makeAlgorithmSeed (input().getFullPathName(), "MelodyVariationMarkov", 0);
    EXPECT_TRUE (first == notesOfAllTracks (run (input(), 2, (juce::int64) seed)));
}

TEST_F (MelodyVariationMarkovAlgorithmTest, process_variesEveryNoteTrackOnItsOwnRhythmAndPitchRange)
{
    writeBand();

    // The defaults and both ends of variation, 0 and 100, have to keep the same promises. None of
    // them sets density, so nothing is thinned and notes can still be matched by index.
    for (const auto& params : { juce::var(), makeParams ({ { "variation", 100 }, { "tonality", "Free" } }),
                                makeParams ({ { "variation", 0 }, { "tonality", "In Key" } }) })
    {
        for (const auto& result : run (input(), 4, 5, params))
        {
            ASSERT_TRUE (result.success) << result.errorMessage;
            const auto output = juce::File (result.outputPath);
            const auto midi = mtf::readFile (output);
            ASSERT_EQ (midi.getNumTracks(), 5);
            EXPECT_EQ (midi.getTimeFormat(), 480);

            {
                SCOPED_TRACE ("melody");
                expectVariedOnSourceRhythm (mtf::readNotes (output, 1), melody);
            }
            {
                SCOPED_TRACE ("bass");
                expectVariedOnSourceRhythm (mtf::readNotes (output, 3), bass);
            }
        }
    }
}

TEST_F (MelodyVariationMarkovAlgorithmTest, process_copiesTracksItCannotVaryAndKeepsTheTrackCount)
{
    writeBand();
    const auto source = mtf::readFile (input());

    const auto results = run (input(), 1);
    ASSERT_TRUE (results[0].success) << results[0].errorMessage;
    const auto output = mtf::readFile (juce::File (results[0].outputPath));
    ASSERT_EQ (output.getNumTracks(), source.getNumTracks());

    for (int t : { 0, 2, 4 })
    {
        SCOPED_TRACE ("track " + std::to_string (t));
        EXPECT_EQ (eventsOf (*output.getTrack (t)), eventsOf (*source.getTrack (t)));
    }
    EXPECT_LE (output.getTrack (2)->getNumEvents(), 1);   // at most its end marker

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("Markov: Loaded source file input.mid, tracks=5, timeFormat=480"));
    EXPECT_TRUE (log.contains ("Markov: Track 0 has zero note events after conversion - keeping original track"));
    EXPECT_TRUE (log.contains ("Markov: Track 2 has 1 raw events"));   // the end marker
    EXPECT_TRUE (log.contains ("Markov: Track 2 has zero note events after conversion - keeping original track"));
    EXPECT_TRUE (log.contains ("Markov: Track 4 pattern events=1, lengthTicks=1440"));
    // A transition needs two notes, so one note gives an empty table and the track stays as it
    // was. Tracks 0 and 2 drop out earlier, when the conversion finds no notes in them.
    EXPECT_TRUE (log.contains ("MelodyVariationMarkov: Not enough events to build transitions: 1"));
    EXPECT_TRUE (log.contains ("Markov: Track 4 transition entries=0"));
    EXPECT_TRUE (log.contains ("MelodyVariationMarkov: No transitions built for track 4, using original"));
    EXPECT_TRUE (log.contains ("Markov: Track 1 pattern events=48"));
    EXPECT_TRUE (log.contains ("Markov: Track 1 generated "));
    EXPECT_TRUE (log.contains ("Markov: Track 1 final event count="));
    EXPECT_TRUE (log.contains ("Markov: Track 1 processed MIDI events="));
}

TEST_F (MelodyVariationMarkovAlgorithmTest, process_densityThinsWithRetriesAtWeakerStrengths)
{
    // 200 notes a sixteenth apart: at full strength nothing survives, at 0.7 too few (about 30 %),
    // at 0.49 enough.
    std::vector<MidiNote> crowded;
    // Inside the track each note has six others closer than a quarter, so its drop chance equals
    // the strength. Density 0 starts at strength 1.0 and each retry multiplies it by 0.7, so the
    // third attempt runs at 0.49 and keeps about 51 %.
    for (int i = 0; i < 200; ++i)
        crowded.push_back ({ 60 + (i * 7) % 12, i * 120, 100, 100, 0 });
    mtf::writeTracks (input(), 480, { toSequence (crowded) });

    const auto results = run (input(), 1, 42, makeParams ({ { "density", 0 } }));
    ASSERT_TRUE (results[0].success) << results[0].errorMessage;

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("Markov: Track 0 filter applied (strength=0.490) -> ")) << log;
    // The number of notes read from the file has to match the number in the log, so nothing is
    // added or lost after the filter. The limits below are wide because the walk itself may
    // already be shorter than the 200 source notes.
    const auto kept = mtf::readNotes (juce::File (results[0].outputPath)).size();
    EXPECT_TRUE (log.contains ("filter applied (strength=0.490) -> " + juce::String ((int) kept) + " events"));
    EXPECT_LT (kept, 170u);
    EXPECT_GT (kept, 60u);

    // density 100 (the default) and above never thin.
    for (const auto& params : { juce::var(), makeParams ({ { "density", 120 } }) })
    {
        const auto unthinned = run (input(), 1, 42, params);
        ASSERT_TRUE (unthinned[0].success);
        // Without thinning the walk alone sets the length, at least 0.85 * 0.8 * 200 = 136 notes.
        EXPECT_GE (mtf::readNotes (juce::File (unthinned[0].outputPath)).size(), 136u);
    }
}

TEST_F (MelodyVariationMarkovAlgorithmTest, thinEvents_fallsBackToAGentleFilterWhenEveryAttemptFails)
{
    std::vector<MidiNote> isolated;
    // Notes 960 ticks apart have no neighbours, so the drop chance is half the strength. Even the
    // fifth attempt, at 2.401, gives 1.2, which is beyond certain, so all five end empty.
    for (int i = 0; i < 100; ++i)
        isolated.push_back ({ 60, i * 960, 100, 100, 0 });

    // Strength 10 drops everything on every attempt (10, 7, 4.9, 3.43, 2.401).
    SeededRandom random (11);
    const auto kept = Markov::thinEvents (isolated, 10.0, 480, 3, random);
    EXPECT_GE (kept.size(), 30u);
    EXPECT_LT (kept.size(), 100u);
    EXPECT_TRUE (readLog().contains ("Markov: Track 3 applied fallback filter -> " + juce::String ((int) kept.size()) + " events"));
    // The fallback writes its own log line without a strength. This check has to precede the
    // second call, whose line holds the very text looked for here.
    EXPECT_FALSE (readLog().contains ("filter applied (strength="));

    // Below 0.1 the first attempt is taken whatever it keeps.
    SeededRandom gentle (11);
    const auto weak = Markov::thinEvents (isolated, 0.05, 480, 4, gentle);
    EXPECT_TRUE (readLog().contains ("Markov: Track 4 filter applied (strength=0.050) -> " + juce::String ((int) weak.size()) + " events"));
}

TEST_F (MelodyVariationMarkovAlgorithmTest, process_logsTheParametersInPlainDecimals)
{
    writeBand();
    run (input(), 1, 42, makeParams ({ { "variation", 75.5 }, { "tonality", "In Key" }, { "density", "80" } }));
    EXPECT_TRUE (readLog().contains ("Markov: variation=75.5 tonality=In Key density=80"));
}

TEST_F (MelodyVariationMarkovAlgorithmTest, process_degenerateInputFailsCleanlyOrCopiesOrVaries)
{
    // error is the expected message, or null when the run must succeed. In that case noteTrack
    // names the track checked as a variation, and -1 means that all tracks must come out
    // unchanged.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> write;
        const char* error;
        int noteTrack;
    };

    std::vector<MidiNote> drums;
    // Channel 9 counted from 0 is MIDI channel 10, the usual drum channel. Its notes are varied
    // like those of other tracks, within pitches 36 to 38.
    for (int i = 0; i < 16; ++i)
        drums.push_back ({ i % 2 == 0 ? 36 : 38, i * 240, 120, 100, 9 });

    const Case cases[] = {
        { "missing file", [] (const juce::File& f) { f.deleteFile(); }, "Failed to open source file", -1 },
        { "empty file", [] (const juce::File& f) { mtf::writeBytes (f, {}); }, "Failed to parse MIDI file", -1 },
        { "not MIDI", [] (const juce::File& f) { mtf::writeBytes (f, juce::MemoryBlock ("not a MIDI file", 15)); },
          "Failed to parse MIDI file", -1 },
        // Bars and note lengths need ticks per quarter note, which these files do not have.
        { "time format 0", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0)); }, "Unsupported MIDI time format", -1 },
        { "SMPTE time format", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (0xe728)); },
          "Unsupported MIDI time format", -1 },
        { "no tracks", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithNoTracks()); }, AlgorithmVariation::noInputNotes, -1 },
        { "one note", [] (const juce::File& f) { mtf::writeBytes (f, mtf::bytesWithTimeFormat (480)); }, nullptr, -1 },
        { "drum channel only", [&] (const juce::File& f) { mtf::writeTracks (f, 480, { toSequence (drums) }); }, nullptr, 0 },
        { "two ticks per quarter note", [&] (const juce::File& f) {
             // At 2 ticks per quarter a bar slot is a single tick and ppq / 4 is 0, so these
             // one-tick notes exercise the integer divisions on a very coarse grid.
             std::vector<MidiNote> coarse;
             for (int i = 0; i < 12; ++i)
                 coarse.push_back ({ 60 + (i * 5) % 12, i, 1, 100, 0 });
             mtf::writeTracks (f, 2, { toSequence (coarse) });
         },
          nullptr, 0 },
        { "all notes at one tick", [] (const juce::File& f) {
             // All four notes share tick 0, so each gap is 0. The run still has to finish and keep
             // the onsets, lengths and pitch range.
             std::vector<MidiNote> chord;
             for (auto pitch : { 60, 64, 67, 72 })
                 chord.push_back ({ pitch, 0, 480, 100, 0 });
             mtf::writeTracks (f, 480, { toSequence (chord) });
         },
          nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Old output has to go before each case, or files from an earlier successful case would
        // fail the check for no output files. The input is written after the reset, as each case
        // replaces it.
        resetOutputFolder();
        c.write (input());

        const auto results = run (input(), 2);
        // Input that cannot be used still gives one result per requested variation, each with its
        // error, and not an empty list.
        ASSERT_EQ (results.size(), 2u);
        for (const auto& result : results)
        {
            if (c.error != nullptr)
            {
                expectFailure (result, c.error);
                continue;
            }

            ASSERT_TRUE (result.success) << result.errorMessage;
            const auto source = mtf::readFile (input());
            const auto output = mtf::readFile (juce::File (result.outputPath));
            EXPECT_EQ (output.getNumTracks(), source.getNumTracks());
            EXPECT_EQ (output.getTimeFormat(), source.getTimeFormat());
            if (c.noteTrack >= 0)
            {
                expectVariedOnSourceRhythm (mtf::readNotes (juce::File (result.outputPath), c.noteTrack),
                                            mtf::readNotes (input(), c.noteTrack));
            }
            else
            {
                for (int t = 0; t < source.getNumTracks(); ++t)
                    EXPECT_EQ (eventsOf (*output.getTrack (t)), eventsOf (*source.getTrack (t)));
            }
        }
        if (c.error != nullptr)
            expectNoOutputFiles();
    }
}

TEST_F (MelodyVariationMarkovAlgorithmTest, runAlgorithm_isRegisteredUnderItsId)
{
    writeBand();
    AlgorithmManager manager;

    // The manager finds the algorithm by its lower-case id and takes the variation count from the
    // parsed JSON object. No seed is passed, so the test checks count, names and folder, but no
    // notes.
    const auto outputs = manager.runAlgorithm (input().getFullPathName(), "melodyvariationmarkov",
                                               juce::JSON::parse (R"({ "variationCount": 2 })"));

    ASSERT_EQ (outputs.size(), 2u);
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        EXPECT_TRUE (outputs[i].success);
        EXPECT_EQ (outputs[i].algorithmId, "melodyvariationmarkov");
        EXPECT_EQ (outputs[i].name, "v" + juce::String ((int) i + 1));
        EXPECT_EQ (juce::File (outputs[i].outputPath).getParentDirectory(), getCacheFolder());
    }
}
