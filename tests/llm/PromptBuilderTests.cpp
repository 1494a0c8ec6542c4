/*
 * Pins the texts sent to the language model: the system prompt, the genre hints, the user prompt
 * with its note list, and the mapping from boldness to temperature. Notes given in ticks are
 * written into a MIDI buffer at a sample rate and tempo, and buildUserPrompt turns that buffer
 * back into ticks, so both sides must be given the same rate and tempo. Some tests compare a whole
 * prompt character by character; others look only for the part they vary. Tests of the user prompt
 * run on a settings fixture, the others need none.
 */
#include "llm/NoteListCodec.h"
#include "llm/PromptBuilder.h"
#include "tests/llm/LlmTestSupport.h"
#include "tests/support/SettingsFixture.h"

#include <gtest/gtest.h>

namespace
{
    using LlmTestSupport::bufferOfNotes;

    // Samples per second, used both to write the buffers and to read them. At 120 BPM a quarter of
    // 480 ticks lasts 0.5 s, which is 22050 samples.
    constexpr double rate = 44100.0;

    // Sets only the genre; the other fields keep their defaults.
    AIPromptRequest requestFor (const juce::String& genre)
    {
        AIPromptRequest request;
        request.genre = genre;
        return request;
    }

    // Starts with a blank line because it is appended directly to the persona, which ends without
    // a line break.
    const char* const formatBlock =
        "\n\nOUTPUT FORMAT: Return ONLY a JSON array of notes.\n"
        "Each note: [pitch, startTicks, durationTicks, velocity]\n"
        "- pitch: 0-127 (MIDI note number)\n"
        "- startTicks: position (PPQ=480, quarter=480)\n"
        "- durationTicks: length in ticks\n"
        "- velocity: 1-127\n\n"
        "Example: [[60,0,480,100],[64,480,480,90]]\n\n"
        "CRITICAL: No text, no markdown, no explanation. Only the JSON array.";

    // A genre name as the lookup expects it, paired with its expected text. Both tables below use
    // it.
    struct GenreText
    {
        const char* genre;
        const char* text;
    };

    // The escapes are the UTF-8 bytes of an em dash, so these texts must be read with fromUTF8.
    // The literals are split right after them because a hex escape swallows every hex digit that
    // follows: the e of "every" or the b of "built" would become part of the last byte.
    const GenreText personas[] = {
        { "House", "You are an experienced House music producer and DJ with deep roots in club culture and four-on-the-floor grooves. Your productions are known for hypnotic off-beat hooks, clear 4-8 bar phrase structure, and energy that builds and releases. You think in loops and musical phrases, not individual notes, always serving the dancefloor." },
        { "Techno", "You are a Berlin techno producer with years of experience crafting hypnotic, driving dancefloor music. Your tracks are built on precision and repetition\xe2\x80\x94"
                    "every element serves the groove with minimal, functional design. You think in 8-bar cycles where subtle variations create maximum tension and release." },
        { "Hip-Hop", "You are an acclaimed hip-hop beatmaker and melodic producer with experience crafting hooks for major artists. Your melodic ideas are concise, memorable, and leave space for vocals\xe2\x80\x94"
                     "built on minor pentatonic scales with syncopated rhythms. You understand that in hip-hop, restraint and space are as important as the notes themselves." },
        { "Pop", "You are a multi-platinum pop songwriter and producer who has written hooks for chart-topping artists worldwide. Your melodies are immediately singable, built on clear diatonic progressions with simple but memorable rhythmic patterns. You understand that a great pop melody tells a complete musical story in four bars." },
        { "R&B", "You are an R&B and neo-soul songwriter and producer with deep roots in classic soul and contemporary sound. Your melodic lines are smooth and soulful\xe2\x80\x94"
                 "built on extended harmonies, smooth voice leading, and subtle embellishments that feel effortlessly elegant. You bring warmth and emotional depth to every phrase you craft." },
        { "Trance", "You are a trance music producer and DJ with extensive experience crafting euphoric anthems that move festival crowds. Your melodies build from hypnotic arpeggiated patterns to soaring leads that release tension at the perfect moment. You master the art of the 8-16 bar build and understand that trance lives in the moment of emotional release." },

    };

    // Plain ASCII, so juce::String can take these directly. The order matters: the genre hint test
    // below picks Techno as styleHints[1].
    const GenreText styleHints[] = {
        { "House", "STYLE: HOUSE\nRHYTHM: 4/4, off-beat emphasis (beats 2 & 4), 16th anticipations\nHARMONY: Pentatonic-based, 4ths and 5ths, simple but groovy\nPHRASING: 4-8 bar loops, call-and-response, repetitive hooks" },
        { "Techno", "STYLE: TECHNO\nRHYTHM: Driving, repetitive, mechanical precision, strict 4/4\nHARMONY: Minimal - hypnotic single-note patterns, simple intervals\nPHRASING: 4-8 bar loops with subtle variation, build tension" },
        { "Hip-Hop", "STYLE: HIP-HOP\nRHYTHM: Laid-back, syncopated, space between notes, emphasize 2 & 4\nHARMONY: Pentatonic, minor keys, simple memorable hooks\nPHRASING: Short phrases with breaks, repetition, 808-style bass" },
        { "Pop", "STYLE: POP\nRHYTHM: Clear, accessible, repetitive patterns, steady pulse\nHARMONY: Diatonic, I-IV-V-vi progressions, singable intervals\nPHRASING: Clear verse/chorus, 4-bar phrases, memorable hooks" },
        { "R&B", "STYLE: R&B / NEO-SOUL\nRHYTHM: Smooth, laid-back groove, subtle syncopation\nHARMONY: Extended chords (9ths, 11ths, 13ths), smooth voice leading\nPHRASING: Soulful melodic lines, melismatic embellishments" },
        { "Trance", "STYLE: TRANCE\nRHYTHM: Driving 4/4, steady build, energetic 16th arpeggios\nHARMONY: Arpeggiated patterns, euphoric progressions, minor to major\nPHRASING: 8-16 bar builds, breakdowns, anthem-style melodies" },
    };

    // A C major phrase: C E G C' as quarters, then a held C.
    const LLMNoteList cMajorPhrase { { 60, 0, 480, 100 }, { 64, 480, 480, 90 }, { 67, 960, 480, 80 }, { 72, 1440, 480, 100 }, { 60, 1920, 1920, 70 } };

    // The line of the prompt that follows the one starting with prefix, or the line itself.
    juce::String lineStartingWith (const juce::String& text, const juce::String& prefix)
    {
        // Returns the first match with its prefix still on it. Without a match the result is
        // empty, so a comparison with the expected line fails.
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.startsWith (prefix))
                return line;
        return {};
    }
}

// Fixture for the tests that build a user prompt; it adds the start call and a shorthand for the
// common arguments.
class PromptBuilder : public SettingsFixture
{
protected:
    // The base set-up has to run before start, which relies on the fixture being ready.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        start();
    }

    // Passes one tempo to both the buffer and the prompt, so the ticks come out as they went in.
    // With different tempos the same samples would be read as other tick values.
    juce::String userPrompt (const LLMNoteList& input, const juce::String& prompt, int targetTicks,
                             const juce::String& genre = "Natural", double tempo = 120.0)
    {
        return buildUserPrompt (requestFor (genre), bufferOfNotes (input, rate, tempo), rate, tempo, prompt, targetTicks);
    }
};

// Compares the complete prompt, so anything between persona and format block, or after it, would
// fail.
TEST (PromptBuilderTexts, buildSystemPrompt_opensWithTheGenrePersonaThenTheAnswerFormat)
{
    for (const auto& p : personas)
        EXPECT_EQ (buildSystemPrompt (requestFor (p.genre)), juce::String::fromUTF8 (p.text) + formatBlock) << p.genre;

    // The persona for every genre name that has no entry of its own.
    const juce::String plain ("You are an experienced music producer who transforms MIDI notes into catchy phrases and hooks.");

    // "house" and "TECHNO" are in the list because the lookup is case-sensitive: only the exact
    // spelling of the table gets its persona.
    for (const auto* genre : { "Natural", "house", "TECHNO", "Jazz", "" })
        EXPECT_EQ (buildSystemPrompt (requestFor (genre)), plain + formatBlock) << genre;
}

TEST (PromptBuilderTexts, buildGenreStyleHint_givesTheGenreBlockOrNothing)
{
    for (const auto& h : styleHints)
        EXPECT_EQ (buildGenreStyleHint (requestFor (h.genre)), juce::String (h.text)) << h.genre;

    // There is no general hint to fall back on, unlike the persona: an unknown name, or a known
    // one in other letter case, gives an empty string.
    for (const auto* genre : { "Natural", "pop", "Jazz", "" })
        EXPECT_TRUE (buildGenreStyleHint (requestFor (genre)).isEmpty()) << genre;
}

// The reference for the whole layout; the tests after this one check only the parts that vary.
TEST_F (PromptBuilder, buildUserPrompt_naturalPromptHasTheFixedLayout)
{
    // The notes end at tick 1920 but the target is 7680, so the expected text shows that a given
    // target wins over the input's own length: 7680 / 1920 = 4.0 bars. The spaces around the wish
    // have to disappear.
    const auto text = userPrompt ({ { 60, 0, 480, 100 }, { 64, 480, 480, 90 }, { 67, 960, 960, 80 } }, "  Make it funky  ", 7680);

    // Two kinds of line end meet here: the note list comes from the JSON writer with CRLF, the
    // text around it uses a bare line feed.
    const auto expected = juce::String (
                              "TASK: Take the INPUT NOTES and transform them into a reasonable musical output according to this prompt:\n"
                              "***Make it funky***\n"
                              "Do your best to create a number 1 hit phrase that pleases the user.\n"
                              "\n"
                              "CONTEXT: Key=C Major, Tempo=120BPM, Duration=7680 ticks, PPQ=480\n"
                              "\n"
                              "INPUT NOTES: ")
                          + LlmTestSupport::crlfLines ({ "[",
                                                         "  [", "    60,", "    0,", "    480,", "    100", "  ],",
                                                         "  [", "    64,", "    480,", "    480,", "    90", "  ],",
                                                         "  [", "    67,", "    960,", "    960,", "    80", "  ]",
                                                         "]" })
                          + "\n\n"
                            "CONSTRAINTS:\n"
                            "- Duration: EXACTLY 7680 ticks (4.0 bars). Last note must END at tick 7680\n"
                            "- Key: C Major\n"
                            "- Format: JSON array [[pitch,start,duration,velocity],...]\n\n"
                            "OUTPUT: Return ONLY the JSON array, no text.";

    EXPECT_EQ (text, expected);
}

// A known genre changes two places: the hint goes in front of the context, the reminder between
// the note list and the constraints.
TEST_F (PromptBuilder, buildUserPrompt_genreAddsItsHintAndReminder)
{
    const auto text = userPrompt (cMajorPhrase, "Darker", 3840, "Techno");

    // The surrounding text is part of the search, so the position and the blank lines are checked
    // along with the hint itself.
    EXPECT_TRUE (text.contains ("pleases the user.\n" + juce::String (styleHints[1].text) + "\n\nCONTEXT: Key=")) << text;
    EXPECT_TRUE (text.contains ("\r\n]\n\nSTYLE REMINDER: Apply Techno conventions.\n\nCONSTRAINTS:\n")) << text;

    // Without a genre the blank line before the context stays single, so the missing hint leaves
    // no gap.
    const auto plain = userPrompt (cMajorPhrase, "Darker", 3840, "Natural");
    EXPECT_TRUE (plain.contains ("pleases the user.\n\nCONTEXT: Key=")) << plain;
    EXPECT_FALSE (plain.contains ("STYLE"));

    // A genre the hints do not know gets neither.
    EXPECT_FALSE (userPrompt (cMajorPhrase, "Darker", 3840, "Jazz").contains ("STYLE"));
}

// Covers trimming, the default for a blank wish, and the cutting of a duration section that was
// appended to the wish.
TEST_F (PromptBuilder, buildUserPrompt_writesTheWishBetweenStars)
{
    struct Case
    {
        const char* prompt;
        const char* wishLine;
    };

    // Text from "DURATION:" after a blank line is dropped if a wish stands before it. If only
    // blanks stand before it, that section is kept as the wish, and a following "TARGET DURATION:"
    // section is dropped instead. A "TARGET DURATION:" section after an ordinary wish stays in.
    const Case cases[] = {
        { "Make it funky", "***Make it funky***" },
        { "\t more swing \n", "***more swing***" },
        { "", "***Generate a variation***" },
        { "    ", "***Generate a variation***" },
        { "Go higher\n\nDURATION: 4 bars", "***Go higher***" },
        { "Go higher\n\nTARGET DURATION: 4 bars", "***Go higher\n\nTARGET DURATION: 4 bars***" },
        { "\n\nDURATION: 4 bars", "***DURATION: 4 bars***" },
        { "\n\nDURATION: 4 bars\n\nTARGET DURATION: 8 bars", "***DURATION: 4 bars***" },
        { "  \n\nDURATION: x\n\nTARGET DURATION: y", "***DURATION: x***" },
    };

    // The fixed text before and after the wish line. Cutting between the two leaves the wish with
    // its stars, even when it spans several lines.
    const juce::String task ("according to this prompt:\n");
    const juce::String next ("\nDo your best to create");

    for (const auto& c : cases)
    {
        const auto text = userPrompt (cMajorPhrase, c.prompt, 1920);
        const auto wish = text.fromFirstOccurrenceOf (task, false, false).upToFirstOccurrenceOf (next, false, false);
        // The line breaks of the prompt are shown as \n, so the failure message stays on one line.
        EXPECT_EQ (wish, juce::String (c.wishLine)) << juce::String (c.prompt).replace ("\n", "\\n");
    }
}

// Tempo and target are varied together, because the length derived from the input depends on the
// tempo that turns seconds into ticks.
TEST_F (PromptBuilder, buildUserPrompt_statesTempoAndTargetLength)
{
    struct Case
    {
        // Printed with up to six significant digits and no trailing zeros: 99.123456 becomes
        // 99.1235 and 60.0 becomes 60.
        double tempo;
        // Used as given when positive, even if shorter than the input. Zero or a negative value
        // means the length is taken from the input.
        int targetTicks;
        const char* context;
        // The bars are ticks / 1920 with one decimal: 2880 gives 1.5, 1000 gives 0.52 and so 0.5,
        // and 100 gives 0.052, rounded up to 0.1.
        const char* duration;
    };

    // cMajorPhrase ends after 3840 ticks: at 120 BPM that is 4 s, at 60 BPM 8 s (still 3840 ticks).
    const Case cases[] = {
        { 120.0, 7680, "Tempo=120BPM, Duration=7680 ticks", "EXACTLY 7680 ticks (4.0 bars). Last note must END at tick 7680" },
        { 120.0, 2880, "Tempo=120BPM, Duration=2880 ticks", "EXACTLY 2880 ticks (1.5 bars). Last note must END at tick 2880" },
        { 120.0, 0, "Tempo=120BPM, Duration=3840 ticks", "EXACTLY 3840 ticks (2.0 bars). Last note must END at tick 3840" },
        { 127.5, -5, "Tempo=127.5BPM, Duration=3840 ticks", "EXACTLY 3840 ticks (2.0 bars)" },
        { 99.123456, 1000, "Tempo=99.1235BPM, Duration=1000 ticks", "EXACTLY 1000 ticks (0.5 bars)" },
        { 60.0, 100, "Tempo=60BPM, Duration=100 ticks", "EXACTLY 100 ticks (0.1 bars)" },
    };

    for (const auto& c : cases)
    {
        const auto text = userPrompt (cMajorPhrase, "x", c.targetTicks, "Natural", c.tempo);
        // The whole prompt goes into the failure message, since a failed search alone would not
        // show what was written instead.
        EXPECT_TRUE (text.contains (c.context)) << c.tempo << " / " << c.targetTicks << "\n"
                                                << text;
        EXPECT_TRUE (text.contains (juce::String ("- Duration: ") + c.duration)) << c.tempo << " / " << c.targetTicks << "\n"
                                                                                 << text;
    }
}

TEST_F (PromptBuilder, buildUserPrompt_derivesTheTargetFromTheLastEvent)
{
    // The last event, a controller, lies at 8.0 s: 16 beats at 120 BPM.
    auto input = bufferOfNotes ({ { 60, 0, 480, 100 } }, rate, 120.0);
    // The only note ends at tick 480, so a length taken from notes alone would be far shorter. 16
    // beats * 480 give the 7680 ticks expected below.
    input.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), (int) (8.0 * rate));

    // The target of 0 is what makes the prompt derive its length from the buffer.
    const auto text = buildUserPrompt (requestFor ("Natural"), input, rate, 120.0, "", 0);
    EXPECT_EQ (lineStartingWith (text, "CONTEXT: "), "CONTEXT: Key=C Major, Tempo=120BPM, Duration=7680 ticks, PPQ=480");
}

// Four bars with one triad each must be recognised as chords and listed with their bar numbers.
TEST_F (PromptBuilder, buildUserPrompt_namesTheChordsOfAChordalInputByBar)
{
    // Three notes with the same start and length, filling one bar of 4 * 480 = 1920 ticks. The bar
    // counts from 0 here but from 1 in the prompt, so bar 1 with 57, 60 and 64 appears as Am(2).
    const auto triad = [] (int root, int third, int fifth, int bar) {
        return LLMNoteList { { root, bar * 1920, 1920, 90 }, { third, bar * 1920, 1920, 90 }, { fifth, bar * 1920, 1920, 90 } };
    };

    LLMNoteList chords;
    for (const auto& c : { triad (60, 64, 67, 0), triad (57, 60, 64, 1), triad (53, 57, 60, 2), triad (55, 59, 62, 3) })
        chords.insert (chords.end(), c.begin(), c.end());

    const auto text = userPrompt (chords, "Melody on top", 7680);
    EXPECT_TRUE (text.contains ("PPQ=480\nChords: C(1) | Am(2) | F(3) | G(4)\n\nINPUT NOTES: ")) << text;

    // The phrase plays one note at a time, so the line is left out altogether and not written
    // empty.
    EXPECT_FALSE (userPrompt (cMajorPhrase, "x", 3840).contains ("Chords:"));
}

// An empty buffer has no last event and no notes to find a key from: the length becomes 0 and the
// key C Major, while all sections stay in place.
TEST_F (PromptBuilder, buildUserPrompt_emptyInputStillGivesAWholePrompt)
{
    const auto text = buildUserPrompt (requestFor ("Natural"), {}, rate, 120.0, "", 0);

    EXPECT_TRUE (text.contains ("CONTEXT: Key=C Major, Tempo=120BPM, Duration=0 ticks, PPQ=480\n\nINPUT NOTES: []\n\nCONSTRAINTS:\n")) << text;
    EXPECT_TRUE (text.contains ("- Duration: EXACTLY 0 ticks (0.0 bars). Last note must END at tick 0\n- Key: C Major\n"));
    EXPECT_TRUE (text.endsWith ("OUTPUT: Return ONLY the JSON array, no text."));
}

TEST_F (PromptBuilder, buildUserPrompt_listsAtMostTheFirst128CompletedNotes)
{
    // 200 notes, back to back and 120 ticks each, clearly more than the limit. Start times differ
    // throughout, so comparing the first and last listed notes shows which part was kept.
    LLMNoteList many;
    for (int i = 0; i < 200; ++i)
        many.push_back ({ 60 + i % 12, i * 120, 120, 100 });

    auto input = bufferOfNotes (many, rate, 120.0);
    // Placed at time 0, so it would be among the first notes if it were listed. It must neither
    // appear nor use up one of the 128 places.
    input.addEvent (juce::MidiMessage::noteOn (1, 90, (juce::uint8) 100), 0);   // never ends

    const auto text = buildUserPrompt (requestFor ("Natural"), input, rate, 120.0, "x", 1920);
    // Reads the list back with the reply parser. The cut at two line feeds is exact because the
    // list's own CRLF line ends never put two of them next to each other.
    const auto listed = parseNoteListReply (text.fromFirstOccurrenceOf ("INPUT NOTES: ", false, false).upToFirstOccurrenceOf ("\n\n", false, false));

    // Has to be an ASSERT, since front and back need a list that is not empty.
    ASSERT_EQ (listed.size(), 128u);
    EXPECT_EQ (listed.front(), many.front());
    // The 128th note, which starts at tick 127 * 120 = 15240; a note-on without an end that took a
    // place would shift this to many[126].
    EXPECT_EQ (listed.back(), many[127]);
}

// The mapping is boldness / 100 * 0.9 + 0.3, with boldness held to the range 0 to 100.
TEST (PromptBuilderTexts, creativityToTemperature_mapsBoldnessOntoTheTemperatureRange)
{
    struct Case
    {
        float boldness;
        float temperature;
    };

    // 25 gives 0.225 + 0.3 = 0.525, while -20 and 250 end up at the limits 0.3 and 1.2. NaN needs
    // its own row: it compares false with both limits, so a clamp made of comparisons alone could
    // let it through into the request.
    const Case cases[] = { { 0.0f, 0.3f }, { 50.0f, 0.75f }, { 100.0f, 1.2f }, { 25.0f, 0.525f }, { -20.0f, 0.3f }, { 250.0f, 1.2f }, { std::numeric_limits<float>::quiet_NaN(), 0.3f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (creativityToTemperature (c.boldness), c.temperature) << c.boldness;

    // The two ends are checked exactly, without the few units of rounding that EXPECT_FLOAT_EQ
    // allows.
    EXPECT_EQ (creativityToTemperature (0.0f), 0.3f);
    // Written as the calculation and not as 1.2f, because the float sum may differ from that
    // literal in its last bit.
    EXPECT_EQ (creativityToTemperature (100.0f), 100.0f / 100.0f * 0.9f + 0.3f);
}
