/*
 * Builds the system and user prompts from the genre, the input and the user's wish, and maps the
 * boldness value to a model temperature. buildUserPrompt does most of the work: it reads key and
 * duration from the input buffer, writes the input as a note list, settles the target length, then
 * joins the parts in a fixed order. The chord line is worked out from that same note list text, so
 * it describes the notes the model is shown. The genre name selects both the persona and the style
 * hint, through two separate chains of exact comparisons. Nothing is kept between calls.
 */
#include "llm/PromptBuilder.h"

#include "core/MidiProcessor.h"
#include "core/NoteTrack.h"
#include "llm/MusicContext.h"
#include "llm/NoteListCodec.h"
#include "theory/ChordDetector.h"
#include "theory/ChordProgression.h"
#include "theory/ChordQuality.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace
{
    // The prompt texts spell this resolution out as PPQ=480 and quarter=480, so a change here must
    // be made in those strings too.
    constexpr int ticksPerQuarter = 480;
    // Bars are counted as four quarters, 1920 ticks, whatever the input's time signature.
    constexpr int ticksPerBar = 4 * ticksPerQuarter;
    constexpr int maxInputNotes = 128;

    // This genre has no branch in personaFor or buildGenreStyleHint, so it gets the general
    // persona and an empty style hint.
    const juce::String naturalGenre ("Natural");

    // Comparisons are exact, so "house" or "Hip Hop" falls through to the last sentence. The names
    // must match those in buildGenreStyleHint; a genre added in only one place would get a persona
    // without a style block, or the reverse.
    juce::String personaFor (const juce::String& genre)
    {
        if (genre == "House")
            return "You are an experienced House music producer and DJ with deep roots in club culture and four-on-the-floor grooves. "
                   "Your productions are known for hypnotic off-beat hooks, clear 4-8 bar phrase structure, and energy that builds and releases. "
                   "You think in loops and musical phrases, not individual notes, always serving the dancefloor.";

        // The dash is given as UTF-8 bytes, hence fromUTF8. The literal is split right after \x94
        // because a hex escape takes in every hex digit that follows: joined to "every", the "e"
        // would become part of the escape.
        if (genre == "Techno")
            return juce::String::fromUTF8 (
                "You are a Berlin techno producer with years of experience crafting hypnotic, driving dancefloor music. "
                "Your tracks are built on precision and repetition\xe2\x80\x94"
                "every element serves the groove with minimal, functional design. "
                "You think in 8-bar cycles where subtle variations create maximum tension and release.");

        if (genre == "Hip-Hop")
            return juce::String::fromUTF8 (
                "You are an acclaimed hip-hop beatmaker and melodic producer with experience crafting hooks for major artists. "
                "Your melodic ideas are concise, memorable, and leave space for vocals\xe2\x80\x94"
                "built on minor pentatonic scales with syncopated rhythms. "
                "You understand that in hip-hop, restraint and space are as important as the notes themselves.");

        if (genre == "Pop")
            return "You are a multi-platinum pop songwriter and producer who has written hooks for chart-topping artists worldwide. "
                   "Your melodies are immediately singable, built on clear diatonic progressions with simple but memorable rhythmic patterns. "
                   "You understand that a great pop melody tells a complete musical story in four bars.";

        if (genre == "R&B")
            return juce::String::fromUTF8 (
                "You are an R&B and neo-soul songwriter and producer with deep roots in classic soul and contemporary sound. "
                "Your melodic lines are smooth and soulful\xe2\x80\x94"
                "built on extended harmonies, smooth voice leading, and subtle embellishments that feel effortlessly elegant. "
                "You bring warmth and emotional depth to every phrase you craft.");

        if (genre == "Trance")
            return "You are a trance music producer and DJ with extensive experience crafting euphoric anthems that move festival crowds. "
                   "Your melodies build from hypnotic arpeggiated patterns to soaring leads that release tension at the perfect moment. "
                   "You master the art of the 8-16 bar build and understand that trance lives in the moment of emotional release.";

        return "You are an experienced music producer who transforms MIDI notes into catchy phrases and hooks.";
    }

    // The tempo as printf's %g would write it in the C locale: up to six significant digits, no
    // trailing zeros. The host may have set a locale with a decimal comma.
    juce::String formatTempo (double tempo)
    {
        // The classic locale is set on this stream alone, so the host's global locale stays
        // untouched. Examples: 120.0 gives "120", 127.5 gives "127.5" and 123.4567 gives
        // "123.457".
        std::ostringstream out;
        out.imbue (std::locale::classic());
        out.precision (6);
        out << tempo;
        return juce::String (out.str());
    }

    // Converts seconds to ticks through beats: at 120 BPM, 4 seconds are 120 / 60 * 4 = 8
    // quarters, or 3840 ticks.
    int ticksForDuration (double tempo, double durationSeconds)
    {
        const auto ticks = tempo / 60.0 * durationSeconds * ticksPerQuarter;

        // Written as a negated comparison because NaN compares false with everything; "ticks <=
        // 0.0" would let it through to the rounding.
        if (! (ticks > 0.0))
            return 0;   // also NaN

        // The cap comes before the rounding, since converting a double beyond the integer range
        // has no defined result. Infinity is also held at the largest int.
        return (int) std::llround (std::min (ticks, (double) std::numeric_limits<int>::max()));
    }

    // Picks the user's own words out of promptText, which may have a DURATION section attached
    // after a blank line, and sets them between asterisks. For example, "dark bass\n\nDURATION: 4
    // bars" gives "***dark bass***".
    juce::String wishLine (const juce::String& promptText)
    {
        const juce::String fallback ("***Generate a variation***");

        if (promptText.isEmpty())
            return fallback;

        // Without the marker upToFirstOccurrenceOf returns the whole text, so a plain wish passes
        // through with only its outer white space trimmed.
        const auto wish = promptText.upToFirstOccurrenceOf ("\n\nDURATION:", false, false).trim();

        if (wish.isNotEmpty())
            return "***" + wish + "***";

        // Reached when nothing but white space stands before the first marker. A prompt made of
        // white space alone is empty here as well and ends in the fallback.
        const auto beforeTarget = promptText.upToFirstOccurrenceOf ("\n\nTARGET DURATION", false, false).trim();
        return beforeTarget.isNotEmpty() ? "***" + beforeTarget + "***" : fallback;
    }

    // Turns a detected quality into the ending of a chord symbol: root A with "Minor" reads "Am",
    // root C with "Major" just "C". The match is case-sensitive, and other names are appended in
    // lower case.
    juce::String qualitySuffix (const juce::String& quality)
    {
        if (quality == "Major")
            return {};

        if (quality == "Minor")
            return "m";

        return quality.toLowerCase();
    }

    // "Chords: C(1) | Am(2)\n" when the listed input notes form a chord progression, else empty.
    juce::String chordLine (const AIPromptRequest& request, const juce::String& inputNoteList, int targetTicks)
    {
        juce::ignoreUnused (request);   // every source type the tab sets ("Auto") asks the progression test

        // The notes are read back from the list text rather than from the MIDI buffer, so the cap
        // of maxInputNotes holds for the chords too.
        std::vector<MidiNote> notes;

        for (const auto& note : parseNoteListReply (inputNoteList))
            notes.push_back ({ note.pitch, note.startTick, note.durationTicks, note.velocity, 0 });

        // Melodies and other input that fails the progression test get no chord line, so the model
        // isn't given chord names for them.
        if (notes.empty() || ! isChordProgression (notes, ticksPerQuarter))
            return {};

        const auto segments = detectChordSegments (notes, ticksPerQuarter, targetTicks);

        if (segments.empty())
            return {};

        juce::StringArray chords;

        // Bars count from 1: a segment at tick 0 or 1919 is in bar 1, one at 1920 in bar 2. Two
        // chords that start within one bar show the same number.
        for (const auto& segment : segments)
            chords.add (getNoteName (segment.root) + qualitySuffix (segment.quality)
                        + "(" + juce::String (segment.startTick / ticksPerBar + 1) + ")");

        // The line brings its own line feed, so the caller can insert the result unconditionally
        // and an empty one leaves no gap.
        return "Chords: " + chords.joinIntoString (" | ") + "\n";
    }
}

//==============================================================================
juce::String buildSystemPrompt (const AIPromptRequest& request)
{
    juce::String text (personaFor (request.genre));

    // The field order and the tick unit stated here are the same as in the constraints of
    // buildUserPrompt; the two texts must agree, or the model gets conflicting instructions.
    text << "\n\n"
         << "OUTPUT FORMAT: Return ONLY a JSON array of notes.\n"
         << "Each note: [pitch, startTicks, durationTicks, velocity]\n"
         << "- pitch: 0-127 (MIDI note number)\n"
         << "- startTicks: position (PPQ=480, quarter=480)\n"
         << "- durationTicks: length in ticks\n"
         << "- velocity: 1-127\n\n"
         << "Example: [[60,0,480,100],[64,480,480,90]]\n\n"
         << "CRITICAL: No text, no markdown, no explanation. Only the JSON array.";

    return text;
}

// Each block ends without a line feed; buildUserPrompt adds it. An empty result also tells
// buildUserPrompt to leave out the style reminder.
juce::String buildGenreStyleHint (const AIPromptRequest& request)
{
    const auto& genre = request.genre;

    if (genre == "House")
        return "STYLE: HOUSE\nRHYTHM: 4/4, off-beat emphasis (beats 2 & 4), 16th anticipations\n"
               "HARMONY: Pentatonic-based, 4ths and 5ths, simple but groovy\nPHRASING: 4-8 bar loops, call-and-response, repetitive hooks";

    if (genre == "Techno")
        return "STYLE: TECHNO\nRHYTHM: Driving, repetitive, mechanical precision, strict 4/4\n"
               "HARMONY: Minimal - hypnotic single-note patterns, simple intervals\nPHRASING: 4-8 bar loops with subtle variation, build tension";

    if (genre == "Hip-Hop")
        return "STYLE: HIP-HOP\nRHYTHM: Laid-back, syncopated, space between notes, emphasize 2 & 4\n"
               "HARMONY: Pentatonic, minor keys, simple memorable hooks\nPHRASING: Short phrases with breaks, repetition, 808-style bass";

    if (genre == "Pop")
        return "STYLE: POP\nRHYTHM: Clear, accessible, repetitive patterns, steady pulse\n"
               "HARMONY: Diatonic, I-IV-V-vi progressions, singable intervals\nPHRASING: Clear verse/chorus, 4-bar phrases, memorable hooks";

    if (genre == "R&B")
        return "STYLE: R&B / NEO-SOUL\nRHYTHM: Smooth, laid-back groove, subtle syncopation\n"
               "HARMONY: Extended chords (9ths, 11ths, 13ths), smooth voice leading\nPHRASING: Soulful melodic lines, melismatic embellishments";

    if (genre == "Trance")
        return "STYLE: TRANCE\nRHYTHM: Driving 4/4, steady build, energetic 16th arpeggios\n"
               "HARMONY: Arpeggiated patterns, euphoric progressions, minor to major\nPHRASING: 8-16 bar builds, breakdowns, anthem-style melodies";

    return {};
}

juce::String buildUserPrompt (const AIPromptRequest& request, const juce::MidiBuffer& inputBuffer,
                              double sampleRate, double tempo, const juce::String& promptText, int targetTicks)
{
    // The context is built from the whole buffer while the note list stops at maxInputNotes, so
    // with a long input the stated duration can reach past the last listed note.
    const auto context = buildMusicContext (inputBuffer, sampleRate, tempo);
    const auto inputNotes = MidiProcessor::midiToJson (inputBuffer, sampleRate, tempo, maxInputNotes);

    // Must run before the length is turned into text and before chordLine, which both use the
    // settled value.
    if (targetTicks <= 0)
        targetTicks = ticksForDuration (tempo, context.durationSeconds);

    const auto styleHint = buildGenreStyleHint (request);
    // One string serves the context line, the duration constraint and the end tick, so the three
    // places can't disagree.
    const juce::String ticks (targetTicks);

    juce::String text;
    text << "TASK: Take the INPUT NOTES and transform them into a reasonable musical output according to this prompt:\n"
         << wishLine (promptText)
         << "\n"
         << "Do your best to create a number 1 hit phrase that pleases the user.\n";

    if (styleHint.isNotEmpty())
        text << styleHint << "\n";

    // The tempo goes through formatTempo so that a decimal comma can't be mistaken for the comma
    // between the fields of this line.
    text << "\n"
         << "CONTEXT: "
         << "Key=" << context.key << ", Tempo=" << formatTempo (tempo) << "BPM"
         << ", Duration=" << ticks << " ticks"
         << ", PPQ=480\n"
         << chordLine (request, inputNotes, targetTicks)
         << "\n"
         << "INPUT NOTES: " << inputNotes << "\n\n";

    // The genre name appears only when a style block was written above, so an unknown name never
    // reaches the model.
    if (styleHint.isNotEmpty() && request.genre != naturalGenre)
        text << "STYLE REMINDER: Apply " << request.genre << " conventions.\n\n";

    // The bar count is rounded to one decimal and only illustrates the exact tick count: 7680
    // ticks read "4.0", 2880 read "1.5" and 3000 (1.5625 bars) read "1.6".
    text << "CONSTRAINTS:\n"
         << "- Duration: EXACTLY " << ticks << " ticks (" << juce::String ((float) targetTicks / (float) ticksPerBar, 1)
         << " bars). Last note must END at tick " << ticks << "\n"
         << "- Key: " << context.key << "\n"
         << "- Format: JSON array [[pitch,start,duration,velocity],...]\n\n"
         << "OUTPUT: Return ONLY the JSON array, no text.";

    return text;
}

float creativityToTemperature (float boldness)
{
    // NaN is handled before the clamp, because std::clamp's comparisons are all false for it and
    // would hand it back unchanged.
    const auto held = std::isnan (boldness) ? 0.0f : std::clamp (boldness, 0.0f, 100.0f);
    // A straight line from 0.3 to 1.2; a boldness of 25 gives 0.25 * 0.9 + 0.3 = 0.525.
    return held / 100.0f * 0.9f + 0.3f;
}
