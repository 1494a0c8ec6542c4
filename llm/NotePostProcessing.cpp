#include "llm/NotePostProcessing.h"

#include "core/MidiProcessor.h"
#include "core/PluginLogger.h"
#include "llm/NoteListCodec.h"

#include <algorithm>
#include <limits>

namespace
{
    using int64 = juce::int64;

    // Steps compute in 64 bits and store back saturated: a reply may hold any 32-bit value.
    std::int32_t saturate (int64 value) noexcept
    {
        return static_cast<std::int32_t> (std::clamp<int64> (value, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
    }

    // (value + g/2) rounded down to the grid, with remainders truncating toward zero.
    int64 roundToGrid (int64 value, int64 grid) noexcept
    {
        const auto shifted = value + grid / 2;
        return shifted - shifted % grid;
    }

    int64 ceilDiv (int64 numerator, int64 denominator) noexcept   // denominator > 0, numerator >= 0
    {
        return (numerator + denominator - 1) / denominator;
    }

    int64 floorDiv (int64 numerator, int64 denominator) noexcept   // denominator > 0
    {
        const auto quotient = numerator / denominator;
        return (numerator % denominator != 0 && numerator < 0) ? quotient - 1 : quotient;
    }

    // Octaves up while below the range (staying within 127), then octaves down while above it
    // (staying at or above 0), then a clamp. Computed in closed form: a stepwise fold of a pitch
    // near the 32-bit ends would take hundreds of millions of steps. An inverted range is read
    // as its sorted self rather than handed to std::clamp, which requires low <= high.
    std::int32_t foldIntoRange (std::int32_t pitch, std::int32_t minPitch, std::int32_t maxPitch) noexcept
    {
        int64 p = pitch;
        const int64 low = std::min (minPitch, maxPitch);
        const int64 high = std::max (minPitch, maxPitch);

        if (p < low && p + 12 <= 127)
            p += 12 * std::min (ceilDiv (low - p, 12), floorDiv (127 - p, 12));

        if (p > high && p - 12 >= 0)
            p -= 12 * std::min (ceilDiv (p - high, 12), p / 12);

        return saturate (std::clamp (p, low, high));
    }

    void quantise (LLMNoteList& notes, std::int32_t gridTicks)
    {
        for (auto& note : notes)
        {
            note.startTick = saturate (roundToGrid (note.startTick, gridTicks));
            note.durationTicks = saturate (std::max<int64> (gridTicks, roundToGrid (note.durationTicks, gridTicks)));
        }
    }

    void foldPitches (LLMNoteList& notes, const PostProcessOptions& options)
    {
        for (auto& note : notes)
            note.pitch = foldIntoRange (note.pitch, options.minPitch, options.maxPitch);
    }

    void snapToKey (LLMNoteList& notes, const juce::String& key)
    {
        const auto classes = keyPitchClasses (key);

        for (auto& note : notes)
            note.pitch = nearestPitchInClasses (note.pitch, classes);
    }

    void limitNotesPerOnset (LLMNoteList& notes, std::int32_t maxNotesPerOnset)
    {
        // Sorting by start, then pitch, puts each onset's lowest notes first.
        std::stable_sort (notes.begin(), notes.end(), [] (const LLMNote& a, const LLMNote& b) {
            return a.startTick != b.startTick ? a.startTick < b.startTick : a.pitch < b.pitch;
        });

        const auto keep = (size_t) std::max (0, maxNotesPerOnset);
        LLMNoteList kept;
        kept.reserve (notes.size());

        for (size_t groupStart = 0; groupStart < notes.size();)
        {
            auto groupEnd = groupStart;

            while (groupEnd < notes.size() && notes[groupEnd].startTick == notes[groupStart].startTick)
                ++groupEnd;

            kept.insert (kept.end(), notes.begin() + (std::ptrdiff_t) groupStart,
                         notes.begin() + (std::ptrdiff_t) std::min (groupEnd, groupStart + keep));
            groupStart = groupEnd;
        }

        notes = std::move (kept);
    }

    void lengthenShortNotes (LLMNoteList& notes, std::int32_t gridTicks, std::int32_t minDurationTicks)
    {
        for (auto& note : notes)
        {
            const auto wanted = std::max (note.durationTicks, minDurationTicks);

            note.durationTicks = gridTicks > 0
                                     ? saturate (std::max<int64> (gridTicks, roundToGrid (wanted, gridTicks)))
                                     : wanted;
        }
    }

    int64 endTick (const LLMNote& note) noexcept
    {
        return (int64) note.startTick + note.durationTicks;
    }

    void trimToLength (LLMNoteList& notes, std::int32_t lengthTicks)
    {
        notes.erase (std::remove_if (notes.begin(), notes.end(),
                                     [lengthTicks] (const LLMNote& n) { return n.startTick >= lengthTicks; }),
                     notes.end());

        for (auto& note : notes)
            if (endTick (note) > lengthTicks)
                note.durationTicks = saturate ((int64) lengthTicks - note.startTick);

        if (notes.empty())
            return;

        // A phrase that stops short of the target gets its last note held until the target.
        // Lengthening that note by the shortfall alone would not do when another note ends
        // later than it.
        auto phraseEnd = endTick (notes.front());

        for (const auto& note : notes)
            phraseEnd = std::max (phraseEnd, endTick (note));

        if (phraseEnd < lengthTicks)
            notes.back().durationTicks = saturate ((int64) lengthTicks - notes.back().startTick);
    }

    void dropInvalidNotes (LLMNoteList& notes)
    {
        notes.erase (std::remove_if (notes.begin(), notes.end(), [] (const LLMNote& n) {
                         return n.durationTicks <= 0 || n.pitch < 0 || n.pitch > 127;
                     }),
                     notes.end());
    }

    //==============================================================================
    // Pitch class of a root written as a letter with an optional sharp or flat; -1 when the
    // text does not start with a note letter.
    int rootPitchClass (const juce::String& root)
    {
        static constexpr int letterClasses[] = { 9, 11, 0, 2, 4, 5, 7 };   // a b c d e f g

        const auto letter = juce::CharacterFunctions::toLowerCase (root[0]);

        if (letter < 'a' || letter > 'g')
            return -1;

        auto pitchClass = letterClasses[letter - 'a'];
        const auto accidental = root[1];

        if (accidental == '#')
            ++pitchClass;
        else if (accidental == 'b' || accidental == 'B')
            --pitchClass;

        return (pitchClass + 12) % 12;
    }
}

//==============================================================================
std::vector<int> keyPitchClasses (const juce::String& key)
{
    static constexpr int majorIntervals[] = { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr int minorIntervals[] = { 0, 2, 3, 5, 7, 8, 10 };

    const auto text = key.trim();
    const auto lowerText = text.toLowerCase();
    const bool isMinor = lowerText.contains ("minor") && ! lowerText.contains ("major");
    const auto root = std::max (0, rootPitchClass (text.upToFirstOccurrenceOf (" ", false, false).trim()));

    std::vector<int> classes;

    for (auto interval : isMinor ? minorIntervals : majorIntervals)
        classes.push_back ((root + interval) % 12);

    return classes;
}

LLMNoteList postProcessNotes (const LLMNoteList& input, const PostProcessOptions& options)
{
    if (input.empty())
        return input;

    auto notes = input;

    if (options.quantize && options.gridTicks > 0)
        quantise (notes, options.gridTicks);

    if (options.clampPitch)
        foldPitches (notes, options);

    if (options.enforceKey && options.key.isNotEmpty())
    {
        snapToKey (notes, options.key);

        if (options.clampPitch)
            foldPitches (notes, options);
    }

    if (options.limitPolyphony && (juce::int64) options.maxNotesPerOnset < (juce::int64) notes.size())
        limitNotesPerOnset (notes, options.maxNotesPerOnset);

    if (options.clampDuration)
        lengthenShortNotes (notes, options.gridTicks, options.minDurationTicks);

    if (options.trimToLength && options.targetLengthTicks > 0)
        trimToLength (notes, options.targetLengthTicks);

    dropInvalidNotes (notes);

    PluginLogger::getInstance().info ("Post-process: " + juce::String ((int) input.size()) + " -> "
                                      + juce::String ((int) notes.size()) + " notes, key=" + options.key);
    return notes;
}

juce::MidiBuffer parseAiNotesToMidi (const juce::String& replyText, double sampleRate, double tempo,
                                     const PostProcessOptions& options)
{
    const auto notes = parseNoteListReply (replyText);

    if (notes.empty())
        return {};

    const auto repaired = postProcessNotes (notes, options);

    if (repaired.empty())
        return {};

    return MidiProcessor::jsonToMidi (noteListToJson (repaired), sampleRate, tempo);
}
