/*
 * Feeds broken, truncated and extreme model replies through the parser, the note repair and the
 * MIDI conversion. An unusable reply must give an empty list and an empty buffer, while one good
 * note must survive among bad ones. The last test starts from notes at the ends of the int range
 * and runs them through each combination of repair switches, where careless sums of start and
 * duration would overflow.
 */
#include "llm/NoteListCodec.h"
#include "llm/NotePostProcessing.h"
#include "tests/llm/LlmTestSupport.h"
#include "tests/support/SettingsFixture.h"

#include <gtest/gtest.h>

#include <string>

// Replies come from a remote model: whatever they hold must end in notes, an empty result or
// nothing at all, never in a crash, a hang or undefined behaviour (the sanitizer build runs these).
class MalformedReply : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        start();
    }
};

TEST_F (MalformedReply, parseAiNotesToMidi_unusableRepliesGiveAnEmptyBuffer)
{
    // A parser that recurses once per bracket could exhaust the stack on this input.
    const std::string deepNesting (100000, '[');
    const std::string longDigits = "[[60,0,480," + std::string (40, '9') + "]]";

    struct Case
    {
        const char* what;
        std::string reply;
    };

    // A list that is cut off is lost as a whole: the first truncated row holds one complete note
    // and still gives nothing. 4294967776 is 2^32 + 480, so a conversion that just kept the low 32
    // bits would turn it into a plausible 480. The value -1e999 is beyond the range of a double as
    // well.
    const Case cases[] = {
        { "no JSON", "Sorry, I cannot help with that." },
        { "refusal in a fence", "```\nI can't write music.\n```" },
        { "truncated inside a note", "[[60,0,480,100],[62,480," },
        { "truncated after a minus", "[[60,0,480,100],[62,-" },
        { "truncated inside a string", "[[\"60" },
        { "truncated escape", "[[\"60\\" },
        { "truncated unicode escape", "[[\"\\u00" },
        { "lone minus", "[-]" },
        { "minus before a word", "[[60,0,480,-x]]" },
        { "an object", "{\"pitch\": 60, \"start\": 0}" },
        { "a bare number", "60" },
        { "elements of the wrong type", "[\"C4\", true, null, 60, {\"p\": 60}]" },
        { "entries of the wrong type", "[[\"C4\",\"zero\",\"long\",\"loud\"], [null,0,480,100], [true,0,480,100], [[60],0,480,100]]" },
        { "numbers past 32 bits", "[[60,0,4294967776,100], [60,0,\"99999999999\",100], [1e300,0,480,100], [60,-1e999,480,100]]" },
        { "numbers of absurd length", longDigits },
        { "exponent of absurd length", "[[60,0,480,1e" + std::string (5000, '9') + "]]" },
        { "deep nesting", deepNesting },
        { "deep nesting, then a list", deepNesting + "[60,0,480,100]" },
        { "nothing but white space", " \r\n\t " },
    };

    for (const auto& c : cases)
    {
        // The parsed list is checked on its own because the repair drops invalid notes, and an
        // empty buffer alone would hide a note that the parser wrongly let through.
        EXPECT_TRUE (parseNoteListReply (juce::String (c.reply)).empty()) << c.what;
        EXPECT_TRUE (parseAiNotesToMidi (juce::String (c.reply), 44100.0, 120.0, {}).isEmpty()) << c.what;
    }
}

TEST_F (MalformedReply, parseAiNotesToMidi_goodNotesSurviveBesideBrokenOnes)
{
    // The second element is the good one. The others fail on a string without leading digits, a
    // duration past 32 bits and a missing fourth entry.
    const auto reply = "[[\"C4\",0,480,100], [60,0,480,100], [60,0,4294967776,100], [62,480,480]]";
    // At 120 beats per minute 480 ticks last half a second, which is 22050 samples at 44100.
    const std::vector<LlmTestSupport::Event> oneNote { { 0, 0x90, 60, 100 }, { 22050, 0x80, 60, 0 } };

    EXPECT_EQ (LlmTestSupport::eventsOf (parseAiNotesToMidi (reply, 44100.0, 120.0, {})), oneNote);
}

TEST_F (MalformedReply, parseAiNotesToMidi_extremeValuesInsideThe32BitRangeNeverOverflow)
{
    constexpr auto big = std::numeric_limits<int>::max();
    constexpr auto small = std::numeric_limits<int>::min();

    // The first row overflows if start and duration are added as ints. The fourth ends exactly at
    // the largest int, and the fifth ends at tick -1, before the buffer begins.
    const LLMNoteList extremes {
        { big, big, big, big },
        { small, small, small, small },
        { small, 0, big, 100 },
        { big, big - 1, 1, 100 },
        { 60, small, big, 1 },
        { 60, 0, 0, 100 },
    };

    // Every combination of the six switches, with and without a target length: the repaired
    // notes are always playable and their events never land before the buffer starts.
    for (int mask = 0; mask < 64; ++mask)
    {
        for (const auto targetLengthTicks : { 0, 7680 })
        {
            // Each bit of the mask is one switch: mask 5, for example, turns on quantize and
            // enforceKey alone.
            PostProcessOptions options;
            options.quantize = (mask & 1) != 0;
            options.clampPitch = (mask & 2) != 0;
            options.enforceKey = (mask & 4) != 0;
            options.limitPolyphony = (mask & 8) != 0;
            options.clampDuration = (mask & 16) != 0;
            options.trimToLength = (mask & 32) != 0;
            options.targetLengthTicks = targetLengthTicks;

            for (const auto& note : postProcessNotes (extremes, options))
            {
                EXPECT_TRUE (note.pitch >= 0 && note.pitch <= 127) << note << " mask " << mask;
                EXPECT_GT (note.durationTicks, 0) << note << " mask " << mask;
            }

            // The trip through JSON loses nothing, because the parser accepts both ends of the
            // 32-bit range as values. The whole path therefore sees the same extremes.
            const auto buffer = parseAiNotesToMidi (noteListToJson (extremes), 44100.0, 120.0, options);

            for (const auto event : buffer)
                EXPECT_GE (event.samplePosition, 0);
        }
    }
}
