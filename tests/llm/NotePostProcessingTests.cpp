/*
 * Specifies how a model's notes are repaired before they become MIDI events. Most tests start with
 * all switches off and turn on one repair, so a table row shows that step alone; later tests run
 * the defaults together and then the full path from reply text to events. Order matters between
 * the steps: the key snap comes before the octave fold, and invalid notes are dropped after the
 * repairs had their chance to fix them. Times are in ticks, with 480 to a quarter.
 */
#include "llm/NotePostProcessing.h"
#include "tests/llm/LlmTestSupport.h"
#include "tests/support/SettingsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
    // Grid, pitch range, key and limits keep their default values, so a test that turns on one
    // switch gets the default setting for it unless it sets another.
    PostProcessOptions allOff()
    {
        PostProcessOptions options;
        options.quantize = options.clampPitch = options.enforceKey = false;
        options.limitPolyphony = options.clampDuration = options.trimToLength = false;
        return options;
    }

    struct Case
    {
        const char* what;
        std::function<void (PostProcessOptions&)> configure;   // applied to allOff()
        LLMNoteList input;
        LLMNoteList expected;
    };

    void runCases (std::initializer_list<Case> cases)
    {
        for (const auto& c : cases)
        {
            // Fresh options for each row keep one row's settings from leaking into the next.
            auto options = allOff();
            c.configure (options);
            EXPECT_EQ (postProcessNotes (c.input, options), c.expected) << c.what;
        }
    }

    // Pitches only: start 0, a quarter long, velocity 100.
    LLMNoteList pitches (std::initializer_list<int> values)
    {
        LLMNoteList notes;
        for (auto p : values)
            notes.push_back ({ p, 0, 480, 100 });
        return notes;
    }

    // The fold as the stepwise rule reads, to check the closed form against.
    int stepwiseFold (int pitch, int minPitch, int maxPitch)
    {
        // Steps stop at 0 and 127 even if the range is not reached yet. In a range narrower than
        // an octave a step can jump over it: with 62..64, pitch 60 goes up to 72, back down to 60,
        // and the final clamp makes it 62.
        while (pitch < minPitch && pitch + 12 <= 127)
            pitch += 12;
        while (pitch > maxPitch && pitch - 12 >= 0)
            pitch -= 12;
        return std::clamp (pitch, minPitch, maxPitch);
    }
}

class NotePostProcessing : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        start();
    }
};

TEST_F (NotePostProcessing, postProcessNotes_withEverySwitchOffOnlyInvalidNotesGo)
{
    // The first note is off the grid and short but valid, so it stays untouched. The others fail
    // on a pitch outside 0..127 or on a duration that is not positive.
    const LLMNoteList reply { { 61, 59, 10, 100 }, { 130, 7, 3000, 0 }, { -1, 0, 480, 100 }, { 60, 0, 0, 100 }, { 60, 0, -5, 100 } };

    EXPECT_EQ (postProcessNotes (reply, allOff()), (LLMNoteList { { 61, 59, 10, 100 } }));
}

TEST_F (NotePostProcessing, postProcessNotes_quantiseRoundsStartsAndDurationsToTheGrid)
{
    const auto on = [] (PostProcessOptions& o) { o.quantize = true; };

    // On a grid of 120, start 59 goes to 0 and 60 goes to 120. Start -70 goes to 0, although -120
    // is nearer. Duration 185 becomes 240, and anything that would round to less than one step
    // becomes 120. That includes 0 and -300, so quantising rescues notes that would be dropped as
    // invalid with the switch off. On a grid of 480, start 700 lands on 480.
    runCases ({
        { "starts round half up, negatives toward zero", on, { { 60, 59, 480, 1 }, { 60, 60, 480, 1 }, { 60, -70, 480, 1 }, { 60, 1919, 480, 1 } }, { { 60, 0, 480, 1 }, { 60, 120, 480, 1 }, { 60, 0, 480, 1 }, { 60, 1920, 480, 1 } } },
        { "durations round, at least one step", on, { { 60, 0, 10, 1 }, { 60, 0, 185, 1 }, { 60, 0, 0, 1 }, { 60, 0, -300, 1 } }, { { 60, 0, 120, 1 }, { 60, 0, 240, 1 }, { 60, 0, 120, 1 }, { 60, 0, 120, 1 } } },
        { "a coarser grid", [] (PostProcessOptions& o) { o.quantize = true; o.gridTicks = 480; }, { { 60, 700, 100, 1 } }, { { 60, 480, 480, 1 } } },
        { "no grid, no quantising", [] (PostProcessOptions& o) { o.quantize = true; o.gridTicks = 0; }, { { 60, 59, 10, 1 } }, { { 60, 59, 10, 1 } } },
    });
}

TEST_F (NotePostProcessing, postProcessNotes_clampPitchFoldsByOctavesIntoTheRange)
{
    // Returns a function that captures both ends by value, as runCases calls it after this lambda
    // has returned.
    const auto range = [] (int low, int high) {
        return [low, high] (PostProcessOptions& o) { o.clampPitch = true; o.minPitch = low; o.maxPitch = high; };
    };

    // Whole octaves keep the note name: 12 goes by way of 24 to 36, and 125 drops four octaves to
    // 77. Pitch -1 is folded to 23 before the validity check could drop it. In 120..127, pitch 0
    // climbs ten octaves to 120.
    runCases ({
        { "into 36..84", range (36, 84), pitches ({ 12, 100, 125, 50 }), pitches ({ 36, 76, 77, 50 }) },
        { "range ends stay", range (12, 84), pitches ({ 12, 84 }), pitches ({ 12, 84 }) },
        { "a negative pitch folds up", range (12, 84), pitches ({ -1 }), pitches ({ 23 }) },
        { "a range narrower than an octave clamps", range (62, 64), pitches ({ 60, 67, 63 }), pitches ({ 62, 62, 63 }) },
        { "folding never leaves 0..127", range (120, 127), pitches ({ 0, 126 }), pitches ({ 120, 126 }) },
        { "an inverted range acts as its sorted self", range (84, 36), pitches ({ 12, 100 }), pitches ({ 36, 76 }) },
    });
}

TEST_F (NotePostProcessing, postProcessNotes_foldMatchesTheStepwiseRuleEverywhere)
{
    // The ranges include one of two notes, some at either end of the MIDI range, and one that
    // reaches beyond it.
    const std::pair<int, int> ranges[] = { { 12, 84 }, { 36, 84 }, { 0, 127 }, { 60, 61 }, { 100, 127 }, { 0, 5 }, { -20, 140 } };

    for (const auto& [low, high] : ranges)
    {
        auto options = allOff();
        options.clampPitch = true;
        options.minPitch = low;
        options.maxPitch = high;

        for (int pitch = -400; pitch <= 500; ++pitch)
        {
            const auto result = postProcessNotes ({ { pitch, 0, 480, 100 } }, options);
            const auto expected = stepwiseFold (pitch, low, high);

            // This happens with the range -20..140 alone: pitch -15 already lies inside it, is not
            // folded, and is then dropped as invalid.
            if (expected < 0 || expected > 127)
                EXPECT_TRUE (result.empty()) << pitch << " in " << low << ".." << high;
            else
                EXPECT_EQ (result, pitches ({ expected })) << pitch << " in " << low << ".." << high;
        }
    }
}

TEST_F (NotePostProcessing, postProcessNotes_enforceKeySnapsToTheNearestScaleNote)
{
    const auto key = [] (const char* name, bool fold = false) {
        return [name, fold] (PostProcessOptions& o) { o.enforceKey = true; o.key = name; o.clampPitch = fold; };
    };

    // A note between two scale notes is equally near to both and goes down: 61 in C major becomes
    // 60. In the minor rows the note a semitone below the root goes up to the root instead, so 68
    // becomes 69 in A minor and 65 becomes 66 in F sharp minor. In B major pitch 0 would go down
    // to -1, so it takes 1.
    runCases ({
        { "C major: chromatic notes go down", key ("C Major"), pitches ({ 61, 66, 70, 60, 64 }), pitches ({ 60, 65, 69, 60, 64 }) },
        { "A minor: G sharp goes up to A", key ("A Minor"), pitches ({ 68, 61 }), pitches ({ 69, 60 }) },
        { "F sharp minor", key ("F# minor"), pitches ({ 65, 67, 70 }), pitches ({ 66, 66, 69 }) },
        { "no key, no snap", key (""), pitches ({ 61 }), pitches ({ 61 }) },
        { "a snap below 0 finds the lowest scale note", key ("B Major"), pitches ({ 0 }), pitches ({ 1 }) },
    });

    // With the fold on, a note the snap pushes out of the range is folded back in.
    auto folded = allOff();
    folded.enforceKey = folded.clampPitch = true;
    folded.minPitch = 13;
    // The key is the default C Major. The snap moves 13 to 12, which is below the minimum, and the
    // fold lifts it an octave to 24. Folding before the snap alone would leave 12, the result
    // expected below with the fold off.
    EXPECT_EQ (postProcessNotes (pitches ({ 13 }), folded), pitches ({ 24 }));
    folded.clampPitch = false;
    EXPECT_EQ (postProcessNotes (pitches ({ 13 }), folded), pitches ({ 12 }));
}

TEST_F (NotePostProcessing, postProcessNotes_limitPolyphonyKeepsTheLowestNotesOfEachOnset)
{
    const auto limit = [] (int maxNotes) {
        return [maxNotes] (PostProcessOptions& o) { o.limitPolyphony = true; o.maxNotesPerOnset = maxNotes; };
    };

    // An onset within the limit leaves the list in its given order, while cutting one leaves the
    // notes sorted by start and then pitch. Notes share an onset only if their starts are equal:
    // with limit 1, the note at tick 10 is not counted with those at tick 0.
    runCases ({
        { "four notes, limit 3", limit (3), pitches ({ 72, 60, 67, 64 }), pitches ({ 60, 64, 67 }) },
        { "five notes under the default limit keep their order", limit (6),
          pitches ({ 72, 60, 67, 64, 62 }), pitches ({ 72, 60, 67, 64, 62 }) },
        { "seven notes keep their six lowest", limit (6),
          pitches ({ 79, 72, 60, 67, 64, 62, 76 }), pitches ({ 60, 62, 64, 67, 72, 76 }) },
        { "each onset counts alone, result sorted by start", limit (1), { { 67, 480, 480, 1 }, { 64, 480, 480, 1 }, { 72, 0, 960, 1 }, { 60, 0, 480, 1 }, { 62, 10, 480, 1 } }, { { 60, 0, 480, 1 }, { 62, 10, 480, 1 }, { 64, 480, 480, 1 } } },
    });
}

TEST_F (NotePostProcessing, postProcessNotes_clampDurationLengthensShortNotesOnTheGrid)
{
    const auto on = [] (int grid) {
        return [grid] (PostProcessOptions& o) { o.clampDuration = true; o.gridTicks = grid; };
    };

    // The minimum is applied first and the result is then rounded to the grid: 10 becomes 60 and
    // then 120. Duration 185 is above the minimum but is still rounded, to 240. Without a grid,
    // 100 stays 100.
    runCases ({
        { "grid 120, minimum 60", on (120), { { 60, 0, 10, 1 }, { 60, 0, 185, 1 }, { 60, 0, 480, 1 } }, { { 60, 0, 120, 1 }, { 60, 0, 240, 1 }, { 60, 0, 480, 1 } } },
        { "no grid: just the minimum", on (0), { { 60, 0, 10, 1 }, { 60, 0, 100, 1 } }, { { 60, 0, 60, 1 }, { 60, 0, 100, 1 } } },
    });
}

TEST_F (NotePostProcessing, postProcessNotes_trimToLengthCutsAtTheTargetAndReachesIt)
{
    const auto target = [] (int lengthTicks) {
        return [lengthTicks] (PostProcessOptions& o) { o.trimToLength = true; o.targetLengthTicks = lengthTicks; };
    };

    // The note that starts last is stretched to the target: started at 480, it gets 1920 - 480 =
    // 1440 ticks. A note that runs over is cut, so one starting at 1800 keeps 120 ticks. A start
    // equal to the target is already too late, and if that removes all notes, none is left to
    // stretch.
    runCases ({
        { "a lone note is held to the target", target (1920), { { 60, 0, 480, 100 } }, { { 60, 0, 1920, 100 } } },
        // The last note is held until the target even when another note ends later than it: the
        // phrase ends at 1920, not at 1900.
        { "the last note reaches the target", target (1920), { { 60, 0, 480, 100 }, { 64, 0, 1900, 100 }, { 67, 480, 480, 100 } }, { { 60, 0, 480, 100 }, { 64, 0, 1900, 100 }, { 67, 480, 1440, 100 } } },
        { "notes at or after the target go, overlong notes are cut", target (1920), { { 60, 0, 480, 100 }, { 62, 1800, 480, 100 }, { 64, 1920, 480, 100 }, { 65, 2400, 480, 100 } }, { { 60, 0, 480, 100 }, { 62, 1800, 120, 100 } } },
        { "nothing before the target: empty, nothing lengthened", target (1920), { { 60, 1920, 480, 100 }, { 62, 3840, 480, 100 } }, {} },
        { "no target, no trimming", target (0), { { 60, 1920, 480, 100 } }, { { 60, 1920, 480, 100 } } },
    });
}

TEST_F (NotePostProcessing, postProcessNotes_defaultsRepairATypicalReply)
{
    PostProcessOptions options;
    options.minPitch = 36;
    options.targetLengthTicks = 1920;
    options.key = "A Minor";

    // Off the grid, a G sharp, an octave too low, a too-dense chord, a short note, a note past the end.
    const LLMNoteList reply {
        { 68, 5, 470, 90 },
        { 21, 478, 200, 80 },
        { 81, 960, 480, 70 },
        { 76, 960, 480, 70 },
        { 72, 960, 480, 70 },
        { 69, 960, 480, 70 },
        { 64, 960, 480, 70 },
        { 60, 960, 480, 70 },
        { 57, 960, 480, 70 },
        { 64, 1440, 20, 100 },
        { 67, 2000, 480, 100 },
    };

    // Ordered by start, then pitch, as the polyphony limit leaves it.
    const LLMNoteList expected {
        { 69, 0, 480, 90 },
        { 45, 480, 240, 80 },
        { 57, 960, 480, 70 },
        { 60, 960, 480, 70 },
        { 64, 960, 480, 70 },
        { 69, 960, 480, 70 },
        { 72, 960, 480, 70 },
        { 76, 960, 480, 70 },
        { 64, 1440, 480, 100 },
    };

    // The G sharp moves to tick 0 and up to A, 69. Pitch 21 climbs two octaves to 45, and its
    // duration of 200 becomes 240. The chord has seven notes, so its highest, 81, goes. The short
    // note is first rounded to 120 ticks and then held from 1440 to the target, which gives 480.
    // Start 2000 rounds to 2040 and is past the end.
    EXPECT_EQ (postProcessNotes (reply, options), expected);
}

TEST_F (NotePostProcessing, postProcessNotes_logsCountsAndKeyOnlyWhenThereWereNotes)
{
    PostProcessOptions options;
    options.key = "D Minor";

    EXPECT_TRUE (postProcessNotes ({}, options).empty());
    // Checked before the calls below, which do write such lines.
    EXPECT_FALSE (readLog().contains ("Post-process:"));

    // Pitch 200 and the duration of 0 are dropped, so three notes become one. The key is logged
    // even when the key snap is off, here with its default value.
    postProcessNotes ({ { 62, 0, 480, 100 }, { 200, 0, 480, 100 }, { 62, 480, 0, 100 } }, allOff());
    postProcessNotes ({ { 62, 0, 480, 100 } }, options);

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[INFO] Post-process: 3 -> 1 notes, key=C Major\n")) << log;
    EXPECT_TRUE (log.contains ("[INFO] Post-process: 1 -> 1 notes, key=D Minor\n")) << log;
}

TEST (NotePostProcessingKeys, keyPitchClasses_readsRootAndModeFromTheKeyText)
{
    struct Case
    {
        const char* key;
        std::vector<int> expected;
    };

    // Each list starts at the root and climbs the scale, wrapping at 12, and the comparison
    // includes that order. Minor is the natural form, so A Minor ends on 7, a whole tone below the
    // root. Letter case does not matter, and an unknown root falls back to C while its mode is
    // kept.
    const Case cases[] = {
        { "C Major", { 0, 2, 4, 5, 7, 9, 11 } },
        { "A Minor", { 9, 11, 0, 2, 4, 5, 7 } },
        { "F# minor", { 6, 8, 9, 11, 1, 2, 4 } },
        { "Bb MINOR", { 10, 0, 1, 3, 5, 6, 8 } },
        { "db major", { 1, 3, 5, 6, 8, 10, 0 } },
        { "C#m", { 1, 3, 5, 6, 8, 10, 0 } },   // no mode word: major
        { "Cm", { 0, 2, 4, 5, 7, 9, 11 } },
        { "E minor major", { 4, 6, 8, 9, 11, 1, 3 } },   // both words: major
        { "G Dorian", { 7, 9, 11, 0, 2, 4, 6 } },        // unknown mode: major
        { "H Minor", { 0, 2, 3, 5, 7, 8, 10 } },         // unknown root: C
        { "", { 0, 2, 4, 5, 7, 9, 11 } },
        { " A Minor", { 9, 11, 0, 2, 4, 5, 7 } },    // leading space
        { "Cb Major", { 11, 1, 3, 4, 6, 8, 10 } },   // enharmonic roots read by their sound
        { "E# Minor", { 5, 7, 8, 10, 0, 1, 3 } },
        { "Fb Major", { 4, 6, 8, 9, 11, 1, 3 } },
        { "B# Major", { 0, 2, 4, 5, 7, 9, 11 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (keyPitchClasses (c.key), c.expected) << "'" << c.key << "'";
}

TEST_F (NotePostProcessing, parseAiNotesToMidi_repairsAFencedReplyIntoEvents)
{
    PostProcessOptions options;
    options.targetLengthTicks = 1920;

    // 61 snaps to 60, the start 250 lands on 240, and the last note is held to the target.
    const auto reply = "```json\n[[61,0,480,100],[64,250,480,200]] // C then E\n```";

    // At 48000 samples per second and 120 beats per minute a tick is 50 samples, so start 240
    // falls on 12000 and the end at tick 1920 on 96000. Velocity 200 is limited to 127. The first
    // note ends at 24000, after the second has begun, so the events interleave.
    const std::vector<LlmTestSupport::Event> expected {
        { 0, 0x90, 60, 100 },
        { 12000, 0x90, 64, 127 },
        { 24000, 0x80, 60, 0 },
        { 96000, 0x80, 64, 0 },
    };

    EXPECT_EQ (LlmTestSupport::eventsOf (parseAiNotesToMidi (reply, 48000.0, 120.0, options)), expected);
}

TEST_F (NotePostProcessing, parseAiNotesToMidi_emptyOrEmptiedRepliesGiveAnEmptyBufferAndNoLogLine)
{
    EXPECT_TRUE (parseAiNotesToMidi ("", 44100.0, 120.0, {}).isEmpty());
    EXPECT_TRUE (parseAiNotesToMidi ("```json\n[]\n```", 44100.0, 120.0, {}).isEmpty());
    EXPECT_FALSE (readLog().contains ("Post-process:"));

    PostProcessOptions options;
    options.targetLengthTicks = 1920;
    // The note starts exactly at the target and is trimmed away. Unlike the empty replies above,
    // this one did hold a note, so the count is logged.
    EXPECT_TRUE (parseAiNotesToMidi ("[[60,1920,480,100]]", 44100.0, 120.0, options).isEmpty());
    EXPECT_TRUE (readLog().contains ("Post-process: 1 -> 0 notes"));
}

TEST (NotePostProcessingOptions, makePostProcessOptions_takesTheSwitchesAndKeepsTheDefaults)
{
    // Three switches are turned off and the other three keep their defaults, so a mixed-up pair of
    // opposite values would show.
    PostProcessToggles toggles;
    toggles.quantize = false;
    toggles.limitPolyphony = false;
    toggles.trimToLength = false;

    const auto options = makePostProcessOptions (toggles);
    EXPECT_FALSE (options.quantize);
    EXPECT_TRUE (options.clampPitch);
    EXPECT_TRUE (options.enforceKey);
    EXPECT_FALSE (options.limitPolyphony);
    EXPECT_TRUE (options.clampDuration);
    EXPECT_FALSE (options.trimToLength);

    // The grid of 120 ticks is a sixteenth note, and the minimum duration is half of that. A
    // target length of 0 means no trimming, so a caller that wants it must set the length as well
    // as the switch.
    EXPECT_EQ (options.gridTicks, 120);
    EXPECT_EQ (options.minPitch, 12);
    EXPECT_EQ (options.maxPitch, 84);
    EXPECT_EQ (options.key, "C Major");
    EXPECT_EQ (options.maxNotesPerOnset, 6);
    EXPECT_EQ (options.minDurationTicks, 60);
    EXPECT_EQ (options.targetLengthTicks, 0);
}
