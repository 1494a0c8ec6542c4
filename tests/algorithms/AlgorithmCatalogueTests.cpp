/*
 * Holds the algorithm catalogue, the manager's registered algorithms and the reader of precomputed
 * chords to their contracts. The catalogue tests check that ids and short names are unique and
 * that lookups lead back to the entries. The registry test then builds a manager with its default
 * algorithms and compares what they say about themselves with their catalogue entries. The chord
 * tests feed parsed JSON to the reader and check the defaults for missing keys.
 */
#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmManager.h"
#include "algorithms/BaseAlgorithm.h"
#include "tests/support/SettingsFixture.h"

#include <set>

TEST (AlgorithmCatalogue, registrationOrderCoversElevenIdsAndLeavesDrumPatternOut)
{
    // Registration orders count from 1, so the entry with order 6 is compared with index 5,
    // "acidbass".
    const char* expectedOrder[] = { "shrinkexpand", "bassfromchord", "melodyvariationmarkov", "melodyvariationy",
                                    "chordmelodyshuffle", "acidbass", "chordgen", "motifextractor", "chord2melody",
                                    "arranger", "riffgenerator" };

    std::set<juce::String> ids, shortNames;
    for (const auto& entry : AlgorithmCatalogue::getEntries())
    {
        ids.insert (entry.id);
        shortNames.insert (entry.shortName);
        EXPECT_EQ (juce::String (entry.id), juce::String (entry.id).toLowerCase()) << entry.id;
        // Comparing addresses demands that both lookups return the very element of getEntries, not
        // a copy of it.
        EXPECT_EQ (AlgorithmCatalogue::findById (entry.id), &entry);
        EXPECT_EQ (&AlgorithmCatalogue::get (entry.algorithmClass), &entry);
        // Order 0 marks an entry that is not registered; it has no place in the table and would
        // give index -1.
        if (entry.registrationOrder > 0)
        {
            EXPECT_STREQ (entry.id, expectedOrder[entry.registrationOrder - 1]);
        }
    }
    // A set drops duplicates, so two entries sharing an id would bring the size below 12.
    EXPECT_EQ (ids.size(), 12u);
    EXPECT_EQ (shortNames.size(), 12u);   // short names go into seeds and file names

    const auto& drums = AlgorithmCatalogue::get (AlgorithmClass::drumPattern);
    EXPECT_STREQ (drums.id, "drumpattern");
    EXPECT_EQ (drums.registrationOrder, 0);
    // Lookup is case-sensitive: the mixed-case spelling finds nothing although "shrinkexpand"
    // exists.
    EXPECT_EQ (AlgorithmCatalogue::findById ("ShrinkExpand"), nullptr);
}

// Unlike DebugLoggingTest it adds no SetUp, so the test calls start() itself before it creates the
// manager.
class AlgorithmRegistryTest : public SettingsFixture
{
};

TEST_F (AlgorithmRegistryTest, AlgorithmManager_registersOnlyRealClassesUnderTheirCatalogueIds)
{
    start();
    AlgorithmManager manager;

    const auto ids = manager.getRegisteredIds();
    // One id known to be present keeps the loop below from passing on an empty list.
    EXPECT_TRUE (ids.contains ("shrinkexpand"));
    EXPECT_FALSE (ids.contains ("drumpattern"));

    for (const auto& id : ids)
    {
        SCOPED_TRACE (id);
        const auto* entry = AlgorithmCatalogue::findById (id);
        // Stops the test here, since the checks below dereference the entry.
        ASSERT_NE (entry, nullptr);
        EXPECT_GT (entry->registrationOrder, 0);

        const auto* algorithm = manager.findAlgorithm (id);
        ASSERT_NE (algorithm, nullptr);
        EXPECT_EQ (algorithm->getId(), id);
        EXPECT_EQ (algorithm->getName(), juce::String (entry->displayName));
        EXPECT_EQ (algorithm->getShortName(), juce::String (entry->shortName));
        EXPECT_EQ (algorithm->getDescription(), juce::String (entry->description));
        EXPECT_EQ (algorithm->getNumericTrait(), entry->numericTrait);
        EXPECT_EQ (algorithm->getFlagTrait(), entry->flagTrait);
    }
}

TEST (readPrecomputedChords, readsEntriesInOrderWithMissingKeysAsZeroOrEmpty)
{
    // The second entry lacks type and startTime, the third lacks root and endTime, so each field's
    // default is met once.
    const auto params = juce::JSON::parse (R"({
        "chordTempo": 90,
        "precomputedChords": [
            { "root": 9, "type": "minor7", "startTime": 0.5, "endTime": 2.25 },
            { "root": 7, "endTime": 4 },
            { "type": "major", "startTime": 4 }
        ] })");

    const auto chords = readPrecomputedChords (params);
    EXPECT_DOUBLE_EQ (chords.chordTempo, 90.0);
    ASSERT_EQ (chords.segments.size(), 3u);
    EXPECT_EQ (chords.segments[0].root, 9);
    EXPECT_EQ (chords.segments[0].type, "minor7");
    EXPECT_DOUBLE_EQ (chords.segments[0].startTime, 0.5);
    EXPECT_DOUBLE_EQ (chords.segments[0].endTime, 2.25);
    EXPECT_EQ (chords.segments[1].type, "");
    EXPECT_DOUBLE_EQ (chords.segments[1].startTime, 0.0);
    EXPECT_EQ (chords.segments[2].root, 0);
    EXPECT_DOUBLE_EQ (chords.segments[2].endTime, 0.0);
}

TEST (readPrecomputedChords, chordTempoDefaultsTo120WithChordsAndIsZeroWithout)
{
    // An empty array still counts as having chords, so the tempo falls back to 120.
    EXPECT_DOUBLE_EQ (readPrecomputedChords (juce::JSON::parse (R"({ "precomputedChords": [] })")).chordTempo, 120.0);

    // Without the chord key even a given tempo of 90 is ignored and reads as 0.
    const auto none = readPrecomputedChords (juce::JSON::parse (R"({ "chordTempo": 90 })"));
    EXPECT_DOUBLE_EQ (none.chordTempo, 0.0);
    EXPECT_TRUE (none.segments.empty());
    EXPECT_TRUE (readPrecomputedChords (juce::var ("text")).segments.empty());
}
