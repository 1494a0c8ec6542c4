/*
 * Fixes the contents and order of the two motif libraries and the behaviour of the functions that
 * pick a row and sum its steps. Rows are named by family and two-digit number and stand family
 * after family, so the tests walk a library with one running index and compare each name with the
 * one due there. For the melodic library a table of limits per family is checked in both
 * directions: no row may exceed them, and some row must reach them. The picking tests replay the
 * draw on a twin generator with the same seed.
 */
#include "theory/PatternLibraries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <stdexcept>

namespace
{
    // Copies the steps into a vector so that rows compare by content; the entry itself holds just
    // a pointer and a count.
    std::vector<int> stepsOf (const MotifPatternEntry& entry)
    {
        return { entry.steps, entry.steps + entry.count };
    }

    // Throws on an unknown name, so a misspelled one fails the test and the end iterator is never
    // dereferenced. The result refers into the library and stays valid only as long as that does.
    const MotifPatternEntry& findRow (const std::vector<MotifPatternEntry>& library, const char* name)
    {
        auto it = std::find_if (library.begin(), library.end(), [name] (const auto& e) { return juce::String (e.name) == name; });
        if (it == library.end())
            throw std::runtime_error (std::string ("no row ") + name);
        return *it;
    }

    // Pads to two digits, so ("hr_wave", 1) gives "hr_wave_01".
    juce::String numberedName (const char* family, int number)
    {
        return juce::String (family) + "_" + juce::String (number).paddedLeft ('0', 2);
    }

    // Both ends are inclusive.
    struct Range
    {
        int low;
        int high;
    };

    // The limits apply per row: count is its number of steps, stepValue covers each single step,
    // and sum is the net movement after one pass through the row.
    struct MelodicFamily
    {
        const char* name;
        int rows;
        Range count;
        Range stepValue;
        Range sum;
        std::vector<int> firstRow;
    };

    // Every family's size and limits, and its first row as the library has always begun.
    const std::vector<MelodicFamily>& melodicFamilies()
    {
        // The order here must be the order in the library, since the test walks both side by side,
        // and the row numbers must add up to the library's 267. The first arch row shows how the
        // limits are read: six steps that sum to 5, which is the family's lowest count and its
        // highest sum.
        static const std::vector<MelodicFamily> families {
            { "arch", 29, { 6, 15 }, { -7, 7 }, { -10, 5 }, { 5, 2, 5, -2, -3, -2 } },
            { "ascending", 33, { 7, 15 }, { -7, 12 }, { 5, 19 }, { 2, 2, 3, 2, -2, -3, -2, -2, 2, 2, 3, 2 } },
            { "chromatic", 7, { 8, 15 }, { -3, 7 }, { -7, 8 }, { 1, 1, 1, -3, 1, 1, 1, 0, 3, -3 } },
            { "descending", 13, { 6, 18 }, { -5, 7 }, { -7, -4 }, { 0, 0, 0, -2, -2, -1, 5, 0, -2, -2, -1 } },
            { "leap", 45, { 5, 24 }, { -16, 12 }, { -8, 16 }, { 3, 4, 5, -5, 3, 4, -7, -2, 3, 4, -7, 2, 4, 3, -7 } },
            { "pedal", 2, { 13, 14 }, { -2, 2 }, { 0, 0 }, { 0, 0, 0, 0, 0, -2, 2, 0, 0, 0, 0, -2, 2 } },
            { "wave", 31, { 6, 15 }, { -7, 10 }, { -2, 3 }, { 0, 3, -3, 5, -2, -3, 0, 0, 3, -3, 7, -2, -2, -3 } },
            { "hr_arch", 15, { 5, 39 }, { -21, 12 }, { -12, 5 }, { 2, 1, 2, -2, -1, -2, 0, 5, 0, -7, 0, 0, 2, 2, -4, 2 } },
            { "hr_ascending", 11, { 11, 37 }, { -9, 12 }, { 4, 9 }, { 4, 1, 0, 7, 2, 0, 0, -2, -2, 0, 0, -1, -2, 0, 0, -2, 0, 0, 0, 0, 0, 0, 0, 0, 2, -2, -1, 1, 2, 2 } },
            { "hr_chromatic", 1, { 5, 5 }, { -4, 1 }, { -7, -7 }, { -2, -1, 1, -1, -4 } },
            { "hr_descending", 26, { 5, 43 }, { -24, 25 }, { -16, -4 }, { -2, 2, 2, -2, -2, -2, -1, -2, 2 } },
            { "hr_leap", 21, { 12, 46 }, { -27, 28 }, { -24, 16 }, { 5, 3, 2, -14, 7, 4, 1, -15, 7, 3, 2, -2, 5, 4, 1, -8, 7, -2, -2, -8, 5, 3, 2, -10, 3, 4, 1 } },
            { "hr_pedal", 4, { 8, 38 }, { -16, 16 }, { -9, 2 }, { 0, 0, 0, 0, 2, 0, 0, 0 } },
            { "hr_valley", 5, { 18, 28 }, { -13, 17 }, { -14, 0 }, { -2, 3, -7, 7, -1, -2, 2, -7, 0, 1, 2, 2, 3, -1, -2, 2, -7, 7 } },
            { "hr_wave", 24, { 6, 88 }, { -9, 12 }, { -3, 3 }, { 1, 0, 0, 0, 4, -2, -3, -2, 0, 2, 1, 0, 0, 0, 4, -2, -3, -2, -7, 9 } },
        };
        return families;
    }

    void expectNamesUnique (const std::vector<MotifPatternEntry>& library)
    {
        std::set<juce::String> names;
        for (const auto& entry : library)
            EXPECT_TRUE (names.insert (entry.name).second) << "duplicate " << entry.name;
    }
}

TEST (getAcidPatternLibrary, holdsSixtyEightFiguresFamilyByFamily)
{
    const auto& library = getAcidPatternLibrary();
    // Stops the test on a wrong size, because the loop below indexes the library without its own
    // bounds check. The family sizes in the table add up to the same 68.
    ASSERT_EQ (library.size(), 68u);
    expectNamesUnique (library);

    const std::pair<const char*, int> families[] = {
        { "chicago", 10 },
        { "uk", 7 },
        { "techno", 15 },
        { "revival", 9 },
        { "modern", 11 },
        { "trance", 4 },
        { "cross", 4 },
        { "template", 8 },
    };

    // Runs on across the families while the number restarts at 1, so a row that is missing, added
    // or out of place shifts the names after it and shows up.
    size_t index = 0;
    for (const auto& [family, rows] : families)
        for (int number = 1; number <= rows; ++number, ++index)
            EXPECT_EQ (juce::String (library[index].name), numberedName (family, number));

    // Playing a motif round and round takes a remainder by its count, which needs at least one
    // step.
    for (const auto& entry : library)
        EXPECT_GT (entry.count, 0) << entry.name;

    EXPECT_EQ (stepsOf (library.front()), (std::vector<int> { 3, 2, -2, -3, 12, -24 }));
    EXPECT_EQ (stepsOf (findRow (library, "revival_01")), (std::vector<int> { 3, 4, -4, -3, 3, -15, 31 }));
    EXPECT_EQ (stepsOf (findRow (library, "template_04")), (std::vector<int> { 12, -24, 24, -12, -12, 24, -12 }));
    EXPECT_EQ (stepsOf (library.back()), (std::vector<int> { 3, 4, 5 }));
}

TEST (getMelodicMotifLibrary, everyRowKeepsToItsFamilysLimitsAndOrder)
{
    const auto& library = getMelodicMotifLibrary();
    ASSERT_EQ (library.size(), 267u);
    expectNamesUnique (library);

    size_t index = 0;
    for (const auto& family : melodicFamilies())
    {
        SCOPED_TRACE (family.name);
        // The rows of this family must fit into what is left of the library before the inner loop
        // indexes them.
        ASSERT_LE (index + (size_t) family.rows, library.size());
        EXPECT_EQ (stepsOf (library[index]), family.firstRow);

        // Each range starts inverted, so the first value seen becomes both its low and its high
        // end.
        Range seenCount { INT_MAX, INT_MIN }, seenValue { INT_MAX, INT_MIN }, seenSum { INT_MAX, INT_MIN };
        auto widen = [] (Range& r, int v) { r.low = std::min (r.low, v); r.high = std::max (r.high, v); };

        for (int number = 1; number <= family.rows; ++number, ++index)
        {
            const auto& row = library[index];
            EXPECT_EQ (juce::String (row.name), numberedName (family.name, number));

            int sum = 0;
            for (int i = 0; i < row.count; ++i)
            {
                EXPECT_GE (row.steps[i], family.stepValue.low) << row.name;
                EXPECT_LE (row.steps[i], family.stepValue.high) << row.name;
                widen (seenValue, row.steps[i]);
                sum += row.steps[i];
            }

            EXPECT_GE (row.count, family.count.low) << row.name;
            EXPECT_LE (row.count, family.count.high) << row.name;
            EXPECT_GE (sum, family.sum.low) << row.name;
            EXPECT_LE (sum, family.sum.high) << row.name;
            widen (seenCount, row.count);
            widen (seenSum, sum);
        }

        // The limits are the family's real extremes, not loose bounds.
        EXPECT_EQ (seenCount.low, family.count.low);
        EXPECT_EQ (seenCount.high, family.count.high);
        EXPECT_EQ (seenValue.low, family.stepValue.low);
        EXPECT_EQ (seenValue.high, family.stepValue.high);
        EXPECT_EQ (seenSum.low, family.sum.low);
        EXPECT_EQ (seenSum.high, family.sum.high);
    }

    // Catches rows left over after the last known family.
    EXPECT_EQ (index, library.size());
}

TEST (getMelodicMotifLibrary, longestRowIsHrWave22)
{
    const auto& library = getMelodicMotifLibrary();
    // max_element returns the first of equal maxima, so the name below also says that no earlier
    // row has as many steps.
    const auto longest = std::max_element (library.begin(), library.end(), [] (const auto& a, const auto& b) { return a.count < b.count; });
    EXPECT_STREQ (longest->name, "hr_wave_22");
    EXPECT_EQ (longest->count, 88);
}

TEST (getMelodicMotifLibrary, rowsWithinAFamilyDiffer)
{
    std::set<std::pair<juce::String, std::vector<int>>> seen;
    for (const auto& row : getMelodicMotifLibrary())
    {
        const auto name = juce::String (row.name);
        // Cuts at the last underscore, because family names can contain one themselves:
        // "hr_wave_22" belongs to "hr_wave", not to "hr". With the family in the key, two
        // different families may share the same figure.
        const auto family = name.upToLastOccurrenceOf ("_", false, false);
        EXPECT_TRUE (seen.insert ({ family, stepsOf (row) }).second) << row.name << " repeats a row of its family";
    }
}

// Compares addresses, not contents. Callers hold references and pointers to single rows, which
// stay usable only if a later call does not build a new list.
TEST (getMelodicMotifLibrary, everyCallReturnsTheSameList)
{
    EXPECT_EQ (&getMelodicMotifLibrary(), &getMelodicMotifLibrary());
    EXPECT_EQ (&getAcidPatternLibrary(), &getAcidPatternLibrary());
}

TEST (pickAcidPatternExcluding, emptyExclusionCanReturnEveryRow)
{
    const auto& library = getAcidPatternLibrary();
    std::set<const MotifPatternEntry*> picked;
    SeededRandom random (2024);

    // 4000 draws over 68 rows give each about 59 hits on average, so a row that never appears
    // points to a range that is too short. The fixed seed makes the outcome repeatable.
    for (int i = 0; i < 4000; ++i)
        picked.insert (&pickAcidPatternExcluding (random, {}));

    EXPECT_EQ (picked.size(), library.size());
}

TEST (pickAcidPatternExcluding, drawsOnceAmongTheRowsLeft)
{
    const auto& library = getAcidPatternLibrary();

    juce::StringArray allButLast;
    for (size_t i = 0; i + 1 < library.size(); ++i)
        allButLast.add (library[i].name);

    juce::StringArray all (allButLast);
    all.add (library.back().name);

    struct Case
    {
        const char* name;
        juce::StringArray excluded;
        int candidates;   // how many rows the single nextInt chooses among
    };

    // The fallback case matters most: if the exclusions leave nothing, the choice is made among
    // all 68 rows again and not refused. Names that differ only in letter case exclude nothing.
    const Case cases[] = {
        { "nothing excluded", {}, 68 },
        { "all but template_08", allButLast, 1 },
        { "everything excluded", all, 68 },
        { "names differ in case", juce::StringArray ("CHICAGO_01", "Uk_02"), 68 },
        { "two excluded", juce::StringArray ("chicago_01", "template_08"), 66 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (juce::uint64 seed : { 1u, 2u, 3u, 99u, 12345u })
        {
            SeededRandom random (seed);
            SeededRandom twin (seed);
            const auto& row = pickAcidPatternExcluding (random, c.excluded);

            // Replays the choice on the twin. With a single candidate both ends are 0 and nextInt
            // returns without drawing, so the comparison below then requires that the picker drew
            // nothing either.
            const int j = twin.nextInt (0, c.candidates - 1);
            EXPECT_EQ (random.nextRaw(), twin.nextRaw()) << "one draw only";

            if (c.candidates == 1)
            {
                EXPECT_STREQ (row.name, "template_08");
            }

            // With the full list the drawn number is the row's index in the library, so the exact
            // row can be checked. With fewer candidates that index no longer applies directly, and
            // the test checks only that the row is not excluded.
            if (c.candidates == 68)
            {
                EXPECT_EQ (&row, &library[(size_t) j]);
            }
            else
            {
                EXPECT_FALSE (c.excluded.contains (row.name));
            }
        }
    }
}

// Between n notes lie n - 1 steps, so one note or fewer gives no drift. The steps of template_08
// are 3, 4, 5: four notes take them once for 12, five notes start again with 3 for 15, and seven
// notes take them twice for 24. The 13 steps of pedal_01 cancel out, so 14, 27 and 131 notes,
// being one, two and ten full passes, all end at 0.
TEST (motifDrift, sumsTheFirstStepsOfTheEndlessRepetition)
{
    const auto& acid = getAcidPatternLibrary();
    const auto& melodic = getMelodicMotifLibrary();

    struct Case
    {
        const MotifPatternEntry& motif;
        int noteCount;
        int expected;
    };

    const auto& template08 = findRow (acid, "template_08");
    const auto& pedal01 = findRow (melodic, "pedal_01");

    const Case cases[] = {
        { template08, 1, 0 },
        { template08, 4, 12 },
        { template08, 5, 15 },
        { template08, 7, 24 },
        { template08, 0, 0 },
        { template08, -3, 0 },
        { template08, 2, 3 },
        { pedal01, 14, 0 },
        { pedal01, 27, 0 },
        { pedal01, 131, 0 },
        { pedal01, 7, -2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (motifDrift (c.motif, c.noteCount), c.expected) << c.motif.name << " over " << c.noteCount << " notes";

    // A motif without steps must give 0 before its count is used as a divisor or its null pointer
    // is read.
    const MotifPatternEntry noSteps { "none", nullptr, 0 };
    EXPECT_EQ (motifDrift (noSteps, 10), 0);
}

TEST (motifDrift, agreesWithPlayingEveryRowNoteByNote)
{
    for (const auto* library : { &getAcidPatternLibrary(), &getMelodicMotifLibrary() })
    {
        for (const auto& motif : *library)
        {
            int pitch = 0;
            // 200 notes need 199 steps, so even the longest row, with 88, is played through twice
            // and begun a third time.
            for (int noteCount = 1; noteCount <= 200; ++noteCount)
            {
                // The comparison comes before the addition: at this point pitch is that of the
                // last note counted, and the step added next leads to the following note.
                ASSERT_EQ (motifDrift (motif, noteCount), pitch) << motif.name << " over " << noteCount << " notes";
                pitch += motif.steps[(noteCount - 1) % motif.count];
            }
        }
    }
}
