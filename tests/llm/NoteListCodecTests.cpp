/*
 * Tests both directions between model text and note lists. Parsing accepts fences, comments and
 * trailing prose around a list, and skips elements it cannot use. It leaves musically invalid
 * numbers alone, since range checks belong to the later repair. Writing keeps the list order and a
 * fixed text layout, and what it writes parses back to the same notes.
 */
#include "llm/NoteListCodec.h"
#include "tests/llm/LlmTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // The second note starts where the first one ends, at tick 480.
    const LLMNote c4 { 60, 0, 480, 100 };
    const LLMNote d4 { 62, 480, 480, 90 };
}

TEST (NoteListCodec, parseNoteListReply_readsTheShapesModelsAnswerIn)
{
    struct Case
    {
        const char* what;
        const char* reply;
        LLMNoteList expected;
    };

    // After white space and an opening fence the reply must begin with the list: prose after it is
    // ignored, but prose before it or an enclosing object gives an empty result. White space
    // inside a number is dropped, so "4 80" reads as 480. A // starts a comment outside strings
    // only, and "60//root" yields 60 from its leading digits. An element needs at least four
    // entries, and further ones are ignored.
    const Case cases[] = {
        { "bare list", "[[60,0,480,100]]", { c4 } },
        { "white space around", "  \n\t[[60,0,480,100]]\r\n  ", { c4 } },
        { "fence with language word", "```json\n[[60,0,480,100]]\n```", { c4 } },
        { "fence without language word", "```\n[[60,0,480,100],[62,480,480,90]]\n```", { c4, d4 } },
        { "fence on one line", "```json[[60,0,480,100]]```", { c4 } },
        { "bare fence on one line", "```[[60,0,480,100]]```", { c4 } },
        { "prose after the fence", "```json\n[[60,0,480,100]]\n```\nEnjoy!", { c4 } },
        { "sentence after the list", "[[60,0,480,100]] Hope you like it - it grooves.", { c4 } },
        { "sentence before the list", "Here is your melody: [[60,0,480,100]]", {} },
        { "comment ending the first line", "[[60,0,480,100], // the root\n [62,480,480,90]]", { c4, d4 } },
        { "comment on its own line", "[\n// melody\n[60,0,480,100]\n]", { c4 } },
        { "comment marks inside a string", "[[\"60//root\",0,480,100]]", { c4 } },
        { "space inside a number", "[[60,0,4 80,100]]", { c4 } },
        { "short element skipped", "[[60,0,480,100],[62,480]]", { c4 } },
        { "non-array elements skipped", "[7, \"x\", {\"p\": 1}, [60,0,480,100]]", { c4 } },
        { "entries beyond the fourth", "[[60,0,480,100,1,2,3]]", { c4 } },
        { "list inside an object", "{\"notes\": [[60,0,480,100]]}", {} },
        { "empty array", "[]", {} },
        { "empty reply", "", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseNoteListReply (c.reply), c.expected) << c.what;
}

TEST (NoteListCodec, parseNoteListReply_readsEntriesAsIntegersAndKeepsValuesUnvalidated)
{
    struct Case
    {
        const char* what;
        const char* reply;
        LLMNoteList expected;
    };

    // Truncation goes toward zero, so -3.7 becomes -3 and not -4. Strings may start with a space
    // and a sign, and reading stops at the first character that is not a digit. Pitch 200 and
    // duration -10 pass unchanged.
    const Case cases[] = {
        { "fractions truncate toward zero", "[[60.9, -3.7, 479.99, 100.5]]", { { 60, -3, 479, 100 } } },
        { "exponents", "[[6e1, 0, 4.8e2, 1e2]]", { { 60, 0, 480, 100 } } },
        { "numeric strings by leading digits", "[[\"72abc\", \" -5\", \"480\", \"100 loud\"]]", { { 72, -5, 480, 100 } } },
        { "out-of-range values pass", "[[200, -960, -10, 0]]", { { 200, -960, -10, 0 } } },
        { "32-bit ends are still values", "[[0, 2147483647, -2147483648, 1]]", { { 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 1 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseNoteListReply (c.reply), c.expected) << c.what;
}

TEST (NoteListCodec, noteListToJson_writesJuceMultiLineLayoutInListOrder)
{
    // The later note is given first and stays first, so the writer does not sort. Lines end in
    // CRLF on each platform, while an empty list takes a single line.
    EXPECT_EQ (noteListToJson ({ d4, c4 }),
               LlmTestSupport::crlfLines ({ "[", "  [", "    62,", "    480,", "    480,", "    90", "  ],",
                                            "  [", "    60,", "    0,", "    480,", "    100", "  ]", "]" }));
    EXPECT_EQ (noteListToJson ({}), "[]");

    // Pitch -1 and velocity 300 lie outside the MIDI range and still survive the round trip,
    // because neither direction validates them.
    const LLMNoteList extremes { { -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 300 } };
    EXPECT_EQ (parseNoteListReply (noteListToJson (extremes)), extremes);
}
