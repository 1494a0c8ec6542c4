/*
 * Checks the summary of existing music: its pitch range, length, tempo and estimated key.
 * buildMusicContext is tested on small MIDI buffers, including empty ones and unusable sample
 * rates, and the key estimate is tested directly on lists of pitches. A weak estimate still
 * returns a key and is reported in the log, so the last test reads the log back.
 */
#include "llm/MusicAnalyzer.h"
#include "llm/MusicContext.h"
#include "tests/llm/LlmTestSupport.h"
#include "tests/support/SettingsFixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
    // Repeating a phrase keeps its pitch proportions and adds evidence, which makes the key
    // estimate more certain.
    std::vector<int> repeated (std::initializer_list<int> pitches, int times)
    {
        std::vector<int> all;
        for (int i = 0; i < times; ++i)
            all.insert (all.end(), pitches.begin(), pitches.end());
        return all;
    }
}

class MusicContextTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        start();
    }
};

TEST_F (MusicContextTest, buildMusicContext_summarisesPitchRangeKeyAndLength)
{
    juce::MidiBuffer input;
    int sample = 0;

    // An A minor line: A C E G# A, with a velocity-0 note-on (a note-off) far below it.
    for (const auto pitch : { 57, 60, 64, 68, 69, 57, 64, 57 })
    {
        // Notes start 11025 samples, a quarter of a second, apart and end after 10000, so they do
        // not overlap.
        input.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), sample);
        input.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 0), sample + 10000);
        sample += 11025;
    }

    // If this were counted as a note, the lowest pitch would be 20 instead of 57.
    input.addEvent (juce::MidiMessage::noteOn (1, 20, (juce::uint8) 0), 50);
    // The length runs to the last event of any kind: 132300 / 44100 gives 3.0 seconds, although
    // the last note ends at sample 87175.
    input.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 132300);   // 3 s, after the last note

    const auto context = buildMusicContext (input, 44100.0, 97.5);

    EXPECT_EQ (context.tempo, 97.5);
    EXPECT_EQ (context.timeSignature, "4/4");
    EXPECT_EQ (context.ticksPerQuarter, 480);
    EXPECT_EQ (context.key, "A Minor");
    EXPECT_EQ (context.lowestPitch, 57);
    EXPECT_EQ (context.highestPitch, 69);
    EXPECT_DOUBLE_EQ (context.durationSeconds, 3.0);
}

TEST_F (MusicContextTest, buildMusicContext_emptyInputOrNoRateGivesTheNeutralSummary)
{
    const auto empty = buildMusicContext ({}, 44100.0, 120.0);
    EXPECT_EQ (empty.key, "C Major");
    // With no notes the range is inverted, lowest above highest, which sets it apart from any real
    // range.
    EXPECT_EQ (empty.lowestPitch, 127);
    EXPECT_EQ (empty.highestPitch, 0);
    EXPECT_EQ (empty.durationSeconds, 0.0);

    juce::MidiBuffer oneNote;
    oneNote.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 100);
    oneNote.addEvent (juce::MidiMessage::noteOff (1, 62), 44100);

    // A rate of zero or below cannot turn samples into seconds, so the length is 0 while the
    // pitches are still read.
    for (const auto rate : { 0.0, -44100.0 })
    {
        const auto context = buildMusicContext (oneNote, rate, 120.0);
        EXPECT_EQ (context.durationSeconds, 0.0) << rate;
        EXPECT_EQ (context.lowestPitch, 62);
        EXPECT_EQ (context.highestPitch, 62);
    }
}

TEST_F (MusicContextTest, estimateKey_namesRootWithSharpsAndTheMode)
{
    struct Case
    {
        const char* what;
        std::vector<int> pitches;
        const char* key;
    };

    // The last two rows are the C major and A minor phrases moved up by 6 and 4 semitones, so they
    // check that the estimate follows the root. Each phrase returns to its fifth and root at the
    // end, which gives those notes extra weight.
    const Case cases[] = {
        { "no pitches", {}, "C Major" },
        { "C major scale", repeated ({ 60, 62, 64, 65, 67, 69, 71, 72, 67, 60 }, 2), "C Major" },
        { "A harmonic minor", repeated ({ 57, 59, 60, 62, 64, 65, 68, 69, 64, 57 }, 2), "A Minor" },
        { "F sharp major", repeated ({ 66, 68, 70, 71, 73, 75, 77, 78, 73, 66 }, 2), "F# Major" },
        { "C sharp minor", repeated ({ 61, 63, 64, 66, 68, 69, 72, 73, 68, 61 }, 2), "C# Minor" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MusicAnalyzer::estimateKey (c.pitches), c.key) << c.what;
}

TEST_F (MusicContextTest, estimateKey_logsAWeakEstimateAtDebugLevelOnly)
{
    // SetUp has already started the fixture, so start is called again once the new level is
    // written.
    writeConfig (R"({"logging": {"level": "DEBUG"}})");
    start();

    // A tritone says little about the key; it is still named.
    EXPECT_FALSE (MusicAnalyzer::estimateKey ({ 60, 66 }).isEmpty());
    // A full scale, many times over, is clear.
    MusicAnalyzer::estimateKey (repeated ({ 60, 62, 64, 65, 67, 69, 71, 72, 67, 64, 60 }, 8));

    const auto log = readLog().toStdString();
    // Two pitches give 2.00 beats of evidence, one beat each. The correlation may be negative,
    // hence the optional minus sign.
    const std::regex line (R"(\[DEBUG\] MusicAnalyzer: low-confidence key estimate \(correlation=-?\d\.\d{3}, evidence=2\.00 beats\)\n)");
    std::smatch match;
    EXPECT_TRUE (std::regex_search (log, match, line)) << log;
    // Equal first and last positions mean the text occurs once, as the search above has already
    // found it.
    EXPECT_EQ (juce::String (log).indexOf ("low-confidence"), juce::String (log).lastIndexOf ("low-confidence"))
        << "only the tritone is weak:\n"
        << log;
}
