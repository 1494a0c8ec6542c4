/*
 * Translates between buffers of timed MIDI events and note-list text, summarises buffers for the
 * log and snaps pitches onto given pitch classes. Writing pairs each note-off with the open note
 * of its number and turns sample positions into seconds, then ticks. Reading runs the same chain
 * backwards, after the text has passed through OutsideJson::parse and every number through
 * readItem. The helpers at the top saturate or substitute defaults, so odd rates, tempos and items
 * cannot cause an undefined conversion. The writer and the log summary share classify, so they
 * agree on what counts as a note.
 */
#include "core/MidiProcessor.h"

#include "core/OutsideJson.h"
#include "core/PluginLogger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace
{
    bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    constexpr double defaultSampleRate = 44100.0;
    constexpr double defaultTempo = 120.0;

    // NaN and infinity are as unusable as zero, so they get the defaults too.
    double usableOr (double value, double fallback) noexcept
    {
        return (value > 0.0 && std::isfinite (value)) ? value : fallback;
    }

    enum class NoteEvent
    {
        on,
        off,
        other
    };

    // A note-on with velocity 0 counts as a note-off, the usual MIDI convention, so callers never
    // open a note with velocity 0.
    NoteEvent classify (const juce::MidiMessageMetadata& event) noexcept
    {
        // Note messages have three bytes; this check also makes the reads of data[1] and data[2]
        // valid, here and in callers that have seen on or off.
        if (event.numBytes < 3)
            return NoteEvent::other;

        const auto kind = event.data[0] & 0xf0;

        if (kind == 0x90)
            return event.data[2] > 0 ? NoteEvent::on : NoteEvent::off;

        return kind == 0x80 ? NoteEvent::off : NoteEvent::other;
    }

    // Nearest integer, ties to even, saturating instead of overflowing; NaN gives 0.
    juce::int64 roundToInt64Saturating (double value) noexcept
    {
        // std::clamp lets NaN through, and casting NaN to an integer is undefined.
        if (std::isnan (value))
            return 0;

        constexpr double limit = 4.0e18;   // inside the int64 range, so the cast below is defined
        return static_cast<juce::int64> (std::nearbyint (std::clamp (value, -limit, limit)));
    }

    int clampToInt (juce::int64 value, int lowest, int highest) noexcept
    {
        // The clamping happens in 64 bits, so the narrowing cast cannot change the value as long
        // as both bounds are ints.
        return static_cast<int> (std::clamp (value, static_cast<juce::int64> (lowest), static_cast<juce::int64> (highest)));
    }

    // At 120 BPM, 0.5 seconds is one beat: 0.5 * 120 / 60 * 480 = 480 ticks.
    int secondsToTicks (double seconds, double tempo) noexcept
    {
        return clampToInt (roundToInt64Saturating (seconds * tempo / 60.0 * MidiProcessor::ticksPerQuarterNote),
                           std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }

    //==============================================================================
    // Items far outside every accepted range are held at this size so no arithmetic overflows.
    constexpr juce::int64 itemLimit = (juce::int64) 1 << 40;

    // JUCE's String::getIntValue (leading whitespace, optional '-', digits), saturating instead
    // of overflowing.
    juce::int64 leadingInteger (const juce::String& text) noexcept
    {
        // Reading stops at the first character that is not a digit, so " 96.5" gives 96, and text
        // without leading digits gives 0.
        auto p = text.getCharPointer().findEndOfWhitespace();
        const bool isNegative = *p == '-';

        if (isNegative)
            ++p;

        juce::int64 value = 0;

        // Holding the value at itemLimit after every digit keeps the next multiplication by ten
        // far inside the int64 range, however many digits follow.
        for (; isAsciiDigit (*p); ++p)
            value = std::min (itemLimit, value * 10 + (juce::int64) (*p - '0'));

        return isNegative ? -value : value;
    }

    // An item read as JUCE's var converts it to int (numbers truncated toward zero), without the
    // undefined conversions of huge doubles and the wrap of long digit strings.
    std::optional<juce::int64> readItem (const juce::var& item)
    {
        if (item.isInt())
            return static_cast<int> (item);

        if (item.isInt64())
            return std::clamp (static_cast<juce::int64> (item), -itemLimit, itemLimit);

        if (item.isDouble())
        {
            const auto value = static_cast<double> (item);

            // An empty result makes jsonToMidi drop the whole note, unlike null or nested items,
            // which read as 0.
            if (std::isnan (value))
                return std::nullopt;

            // Clamping comes before the cast, so infinities and huge doubles end at the limit;
            // 96.9 becomes 96 and -3.7 becomes -3.
            const auto limit = static_cast<double> (itemLimit);
            return static_cast<juce::int64> (std::trunc (std::clamp (value, -limit, limit)));
        }

        if (item.isBool())
            return static_cast<bool> (item) ? 1 : 0;

        if (item.isString())
            return leadingInteger (item.toString());

        return 0;   // null, arrays and objects read as 0
    }
}

//==============================================================================
juce::String MidiProcessor::midiToJson (const juce::MidiBuffer& buffer, double sampleRate, double tempo, int maxNotes)
{
    const auto rate = usableOr (sampleRate, defaultSampleRate);
    const auto bpm = usableOr (tempo, defaultTempo);

    struct OpenNote
    {
        double startSeconds = 0.0;
        int velocity = 0;
    };

    // Keyed by note number alone, so there is at most one open note per number across all
    // channels.
    std::map<int, OpenNote> openNotes;
    juce::Array<juce::var> notes;

    for (const auto event : buffer)
    {
        const auto kind = classify (event);

        if (kind == NoteEvent::other)
            continue;

        const int noteNumber = event.data[1];
        const auto seconds = event.samplePosition / rate;

        if (kind == NoteEvent::on)
        {
            // Assignment rather than insertion: a repeated note-on overwrites start and velocity,
            // and the earlier note is never listed.
            openNotes[noteNumber] = { seconds, (int) event.data[2] };
            continue;
        }

        const auto open = openNotes.find (noteNumber);

        // A note-off without an open note has no start to measure from and is ignored.
        if (open == openNotes.end())
            continue;

        const auto startSeconds = open->second.startSeconds;
        const auto startTick = secondsToTicks (startSeconds, bpm);
        // The duration is rounded from the difference in seconds, not taken between two rounded
        // ticks, and lasts at least one tick. At 44100 Hz and 120 BPM, note 60 with velocity 100
        // from sample 22050 to 44100 becomes [60, 480, 480, 100].
        const auto durationTicks = std::max (1, secondsToTicks (std::max (0.0, seconds - startSeconds), bpm));
        notes.add (juce::Array<juce::var> { noteNumber, startTick, durationTicks, open->second.velocity });
        openNotes.erase (open);

        // A maxNotes of 0 or less means no limit.
        if (maxNotes > 0 && notes.size() >= maxNotes)
            break;
    }

    auto& logger = PluginLogger::getInstance();

    if (maxNotes > 0 && notes.size() >= maxNotes)
        logger.info ("midiToJson: limited to " + juce::String (maxNotes) + " notes (input had more)");

    // JUCE's writer already ends its lines with CR LF and writes an empty array as "[]".
    const auto text = juce::JSON::toString (juce::var (notes));

    // The level is tested first because describeMidiBuffer walks the whole buffer just to build
    // the message.
    if (logger.isDebugEnabled())
        logger.debug ("MidiProcessor::midiToJson input=" + describeMidiBuffer (buffer)
                      + ", sampleRate=" + juce::String (sampleRate) + ", tempo=" + juce::String (tempo));

    return text;
}

juce::MidiBuffer MidiProcessor::jsonToMidi (const juce::String& text, double sampleRate, double tempo)
{
    auto& logger = PluginLogger::getInstance();
    auto parsed = OutsideJson::parse (text, OutsideJson::Extent::wholeText);

    if (! parsed.isArray())
    {
        logger.info ("MidiProcessor::jsonToMidi() - Initial parse failed. Trying with compressed JSON...");
        // The second attempt strips line ends, tabs and blanks everywhere, inside strings too;
        // that matters little here because only numbers are taken from the result.
        parsed = OutsideJson::parse (text.removeCharacters ("\n\r\t "), OutsideJson::Extent::wholeText);
    }

    if (! parsed.isArray())
    {
        const auto* type = parsed.isVoid() ? "void" : (parsed.isObject() ? "object" : "other");
        logger.info ("MidiProcessor::jsonToMidi() - JSON parse failed or not an array. Parsed type: " + juce::String (type));
        return {};
    }

    const auto rate = usableOr (sampleRate, defaultSampleRate);
    const auto secondsPerBeat = 60.0 / usableOr (tempo, defaultTempo);
    // This refers to the array held by parsed, so parsed must not be reassigned while the loop
    // runs.
    const auto& elements = *parsed.getArray();

    juce::MidiBuffer result;
    // Room for two events per element, each with a 4-byte position, a 2-byte size and 3 message
    // bytes: 18 bytes per note. Skipped elements merely leave some of it unused.
    result.ensureSize ((size_t) elements.size() * 2 * (sizeof (juce::int32) + sizeof (juce::uint16) + 3));

    for (const auto& element : elements)
    {
        const auto* items = element.getArray();

        // Elements that are not arrays or are too short are passed over; items after the fourth
        // are ignored.
        if (items == nullptr || items->size() < 4)
            continue;

        const auto pitch = readItem (items->getReference (0));
        const auto startTick = readItem (items->getReference (1));
        const auto durationTicks = readItem (items->getReference (2));
        const auto velocity = readItem (items->getReference (3));

        if (! (pitch && startTick && durationTicks && velocity))
            continue;

        // Masking the pitch or wrapping the velocity would turn a broken note into a plausible
        // wrong one (velocity 0 would even make the note-on a note-off), so such notes are dropped
        // or clamped instead.
        if (*pitch < 0 || *pitch > 127 || *startTick < 0 || *startTick > maxStartTicks || *durationTicks < 0)
            continue;

        const auto noteNumber = static_cast<int> (*pitch);
        // Clamping before the narrowing matters: 256 cast directly to eight bits would become 0,
        // while here it becomes 127.
        const auto noteVelocity = static_cast<juce::uint8> (std::clamp<juce::int64> (*velocity, 1, 127));

        // With [60, 480, 240, 100] at 120 BPM and 44100 Hz, the start is 0.5 s and the duration
        // 0.25 s, so the events land on samples 22050 and 33075.
        const auto startSeconds = (double) *startTick / ticksPerQuarterNote * secondsPerBeat;
        const auto durationSeconds = (double) *durationTicks / ticksPerQuarterNote * secondsPerBeat;
        // The upper bound stops one short of the int maximum so that onSample + 1 below cannot
        // overflow.
        const auto onSample = clampToInt (roundToInt64Saturating (startSeconds * rate), 0, std::numeric_limits<int>::max() - 1);
        auto offSample = clampToInt (roundToInt64Saturating ((durationSeconds + startSeconds) * rate), 0, std::numeric_limits<int>::max());

        // A duration of 0, or one that rounds to less than a sample, would otherwise put both
        // events on the same position.
        if (offSample <= onSample)
            offSample = onSample + 1;

        // addEvent inserts by sample position, so the notes of the text need not be in time order.
        result.addEvent (juce::MidiMessage::noteOn (1, noteNumber, noteVelocity), onSample);
        result.addEvent (juce::MidiMessage::noteOff (1, noteNumber, (juce::uint8) 0), offSample);
    }

    return result;
}

//==============================================================================
juce::String describeMidiBuffer (const juce::MidiBuffer& buffer)
{
    // Returning here also keeps the int maximum that firstSample starts with out of the text.
    if (buffer.isEmpty())
        return "events=0";

    int numEvents = 0, numNoteOns = 0, numNoteOffs = 0, numOthers = 0;
    int firstSample = std::numeric_limits<int>::max();
    int lastSample = 0;
    juce::StringArray firstNotes;

    for (const auto event : buffer)
    {
        ++numEvents;
        firstSample = std::min (firstSample, event.samplePosition);
        lastSample = std::max (lastSample, event.samplePosition);

        switch (classify (event))
        {
            case NoteEvent::on:
                ++numNoteOns;

                if (firstNotes.size() < 8)
                    firstNotes.add ("note " + juce::String ((int) event.data[1]) + " vel " + juce::String ((int) event.data[2])
                                    + " samp " + juce::String (event.samplePosition));
                break;

            case NoteEvent::off: ++numNoteOffs; break;
            case NoteEvent::other: ++numOthers; break;
        }
    }

    juce::String text;
    text << "events=" << numEvents << ", noteOn=" << numNoteOns << ", noteOff=" << numNoteOffs
         << ", other=" << numOthers << ", sampleRange=" << firstSample << "-" << lastSample;

    if (numNoteOns > 0)
        text << ", firstNotes=[" << firstNotes.joinIntoString (", ") << "]";

    return text;
}

// Each listed class is turned into a signed offset from the pitch's own class, and the smallest
// one wins. For pitch 61 and classes 0, 4, 7 the offsets are -1, 3 and -6, so the result is 60.
int nearestPitchInClasses (int pitch, const std::vector<int>& classes)
{
    if (classes.empty())
        return pitch;

    // C++'s % keeps the sign of the dividend, so 12 is added before the second %: -1 gives class
    // 11.
    const auto classOf = [] (juce::int64 value) { return static_cast<int> (((value % 12) + 12) % 12); };
    const auto pitchClass = classOf (pitch);
    std::array<bool, 12> isListed {};
    std::optional<int> bestOffset;

    for (const auto element : classes)
    {
        const auto elementClass = classOf (element);
        isListed[(size_t) elementClass] = true;

        auto offset = (elementClass - pitchClass + 12) % 12;

        // Offsets 6 to 11 are shorter, or for 6 equally long, when taken downwards: 11 becomes -1
        // and 6 becomes -6.
        if (offset >= 6)
            offset -= 12;

        // The strict comparison keeps the earlier element on a tie: pitch 60 with classes 2, 10
        // goes to 62, with 10, 2 to 58.
        if (! bestOffset || std::abs (offset) < std::abs (*bestOffset))
            bestOffset = offset;
    }

    // Added in 64 bits because pitch may be any int, even one next to the limits.
    const auto target = static_cast<juce::int64> (pitch) + *bestOffset;

    if (target >= 0 && target <= 127)
        return static_cast<int> (target);

    if (target > 127)
    {
        // Scanning down from the top finds the highest listed pitch: 127 with only class 11 aims
        // at 131 and ends at 119. The scan below mirrors this, so 0 with class 11 aims at -1 and
        // ends at 11.
        for (int candidate = 127; candidate >= 0; --candidate)
            if (isListed[(size_t) classOf (candidate)])
                return candidate;
    }
    else
    {
        for (int candidate = 0; candidate <= 127; ++candidate)
            if (isListed[(size_t) classOf (candidate)])
                return candidate;
    }

    return pitch;   // not reached: every pitch class occurs in 0..127
}
