/*
 * Turns the generator's saved values into XML and back. On saving, a take's events are packed as
 * records timed in seconds and a generation's as records timed in samples, and both streams travel
 * as Base64 attributes. On loading, the host's bytes are checked and parsed first, then each
 * attribute found fills one optional, so an item missing from the XML stays empty and the caller
 * can keep its current value. Encoders and decoders share one record layout (time, byte count, raw
 * MIDI bytes, little-endian), so a change to one side needs the same change on the other.
 */
#include "generator/GeneratorState.h"

#include "core/OutsideJson.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr int maxRecordBytes = 256;

    std::optional<juce::MemoryBlock> fromBase64 (const juce::String& text)
    {
        juce::MemoryOutputStream decoded;
        if (! juce::Base64::convertFromBase64 (decoded, text))
            return std::nullopt;
        return decoded.getMemoryBlock();
    }

    juce::String toBase64 (const juce::MemoryOutputStream& stream)
    {
        return juce::Base64::toBase64 (stream.getData(), stream.getDataSize());
    }

    // Reads records until the data runs out or one is malformed; readPosition reads a record's
    // time field and says whether it was complete.
    template <typename ReadPosition>
    juce::MidiBuffer readRecords (const juce::MemoryBlock& block, int positionBytes, ReadPosition readPosition)
    {
        // A three-byte note-on takes 15 bytes in a take's stream (8 time, 4 size, 3 data) and 11
        // in a generation's (4, 4, 3). Nothing marks where a record starts, so after a bad size
        // the next record can't be found; reading ends there and the events before it are
        // returned.
        juce::MidiBuffer result;
        const auto* bytes = static_cast<const juce::uint8*> (block.getData());
        const auto total = block.getSize();
        size_t at = 0;

        while (at + (size_t) positionBytes <= total)
        {
            const auto position = readPosition (bytes + at);
            at += (size_t) positionBytes;

            if (at + 4 > total)
                break;

            // The cast turns a stored size of 2^31 or more into a negative number, which the lower
            // bound below rejects before it can be used as a length.
            const auto size = (int) juce::ByteOrder::littleEndianInt (bytes + at);
            at += 4;

            if (size < 1 || size > maxRecordBytes || at + (size_t) size > total)
                break;

            result.addEvent (bytes + at, size, position);
            at += (size_t) size;
        }

        return result;
    }

    // An attribute that is present counts as true when its text starts with 1, t or y in either
    // case, and as false otherwise; the fallback applies only when it is absent.
    bool readBool (const juce::XmlElement& xml, const char* name, bool fallback)
    {
        return xml.getBoolAttribute (name, fallback);
    }
}

juce::String encodeRecordingMidi (const juce::MidiBuffer& midi, double sampleRate)
{
    juce::MemoryOutputStream stream (256);
    // Guards the division below; NaN fails the comparison too and takes the default.
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;

    for (const auto event : midi)
    {
        // Seconds make the stream independent of the rate: sample 22050 at 44100 Hz is stored as
        // 0.5 and decodes to sample 24000 at 48000 Hz.
        stream.writeDouble ((double) event.samplePosition / rate);
        stream.writeInt (event.numBytes);
        stream.write (event.data, (size_t) event.numBytes);
    }

    return toBase64 (stream);
}

std::optional<juce::MidiBuffer> decodeRecordingMidi (const juce::String& base64, double sampleRate)
{
    const auto block = fromBase64 (base64);
    if (! block)
        return std::nullopt;

    return readRecords (*block, 8, [sampleRate] (const juce::uint8* p) {
        double seconds = 0.0;
        // The time is read as a 64-bit integer to fix the byte order, then its bits are copied
        // into the double; converting the integer by value would give a different number.
        auto raw = juce::ByteOrder::littleEndianInt64 (p);
        std::memcpy (&seconds, &raw, sizeof (seconds));
        // Rounded, not truncated: pos / rate * rate can land a hair below pos, and truncating
        // would move every event one sample earlier on each save and reload.
        const auto position = std::round (sampleRate * seconds);
        // Converting a double outside int's range is undefined, so the value is limited first. NaN
        // and infinity can't be limited usefully and become position 0.
        return std::isfinite (position) ? (int) juce::jlimit (-2147483648.0, 2147483647.0, position) : 0;
    });
}

juce::String encodeGenerationMidi (const juce::MidiBuffer& midi)
{
    juce::MemoryOutputStream stream (256);

    for (const auto event : midi)
    {
        // Positions stay in samples here and mean something only with the generation's
        // sampleRateHz, which is stored as its own attribute.
        stream.writeInt (event.samplePosition);
        stream.writeInt (event.numBytes);
        stream.write (event.data, (size_t) event.numBytes);
    }

    return toBase64 (stream);
}

std::optional<juce::MidiBuffer> decodeGenerationMidi (const juce::String& base64)
{
    const auto block = fromBase64 (base64);
    if (! block)
        return std::nullopt;

    // The cast back to int restores negative positions, which were written as their 32-bit
    // pattern.
    return readRecords (*block, 4, [] (const juce::uint8* p) { return (int) juce::ByteOrder::littleEndianInt (p); });
}

std::unique_ptr<juce::XmlElement> createGeneratorStateXml (const GeneratorStateData& data)
{
    auto xml = std::make_unique<juce::XmlElement> ("MelvantaState");

    // Without a finished take all three attributes are left out, and on loading the recorder's
    // present take is then left alone.
    if (data.hasRecording)
    {
        xml->setAttribute ("recordedMidi", encodeRecordingMidi (data.recordedMidi, data.recordingSampleRate));
        xml->setAttribute ("recordingTempo", data.recordingTempo);
        xml->setAttribute ("recordingSampleRate", data.recordingSampleRate);
    }

    xml->setAttribute ("padToBar", data.padToBar ? "1" : "0");
    xml->setAttribute ("autoRecordOnPlay", data.autoRecordOnPlay ? "1" : "0");
    xml->setAttribute ("recordingDuration", data.recordingDuration);
    xml->setAttribute ("loopStart", data.loopStart);
    xml->setAttribute ("loopEnd", data.loopEnd);

    // Created even for an empty list: on loading, an empty element replaces the history with
    // nothing, while a missing one leaves it untouched.
    auto* list = xml->createNewChildElement ("Generations");

    for (const auto& g : data.generations)
    {
        auto* e = list->createNewChildElement ("Gen");
        e->setAttribute ("id", g.id);
        e->setAttribute ("filename", g.filename);
        e->setAttribute ("transformationType", g.transformationType);
        e->setAttribute ("algorithmName", g.algorithmName);
        e->setAttribute ("isFavorite", g.isFavorite ? "1" : "0");
        // Written as text because XmlElement's numeric setters take int or double, and neither
        // holds every 64-bit value exactly.
        e->setAttribute ("timestamp", juce::String (g.timestamp));
        e->setAttribute ("generationTempo", g.generationTempo);
        e->setAttribute ("sampleRateHz", g.sampleRateHz);
        e->setAttribute ("targetReceiverUuid", g.targetReceiverUuid);
        e->setAttribute ("isSelectedForPlay", g.isSelectedForPlay ? "1" : "0");
        e->setAttribute ("loopStartTime", g.loopStartTime);
        e->setAttribute ("loopEndTime", g.loopEndTime);

        if (! g.parameters.isVoid())
            e->setAttribute ("parameters", juce::JSON::toString (g.parameters, true));

        e->setAttribute ("midi", encodeGenerationMidi (g.midi));
    }

    return xml;
}

std::unique_ptr<juce::XmlElement> parseGeneratorStateBinary (const void* data, int sizeInBytes)
{
    // copyXmlToBinary's layout: "VC2!", the text's length with its terminating zero, the text.
    constexpr juce::uint32 magic = 0x21324356;
    // The first eight bytes are the header, so a block of eight or fewer has no text to read.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    // The smaller of the stated length and the bytes really present wins: 108 bytes claiming 500
    // of text give 100. A stated length too big for int turns negative and is rejected next.
    auto length = juce::jmin (sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (text - 4));
    if (length <= 0)
        return {};
    while (length > 0 && text[length - 1] == 0)
        --length;

    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (text, length))
        return {};

    const juce::String xml (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));

    // JUCE's reader loops for ever on a processing instruction inside an element followed by
    // text; a state of ours has none but the declaration in front.
    const auto declarationEnd = xml.trimStart().startsWith ("<?xml") ? xml.indexOf ("?>") : -1;
    // The search starts just behind the declaration's "?>". A declaration that never closes leaves
    // -1, so the search starts at 0, finds the declaration itself and rejects the text. Attribute
    // values can't trigger this, since the XML writer escapes their "<".
    if (xml.indexOf (declarationEnd < 0 ? 0 : declarationEnd + 2, "<?") >= 0)
        return {};

    return juce::parseXML (xml);
}

RestoredGeneratorState readGeneratorStateXml (const juce::XmlElement& xml, double currentSampleRate)
{
    RestoredGeneratorState state;

    if (xml.hasAttribute ("recordedMidi"))
    {
        // States written before the take's rate was stored laid it out at the processor's rate.
        auto rate = xml.getDoubleAttribute ("recordingSampleRate", 0.0);
        // Written as a negated comparison so that NaN is caught as well. The chosen rate both lays
        // out the events and is returned with them, so positions and rate agree whichever one is
        // used.
        if (! (rate > 0.0) || ! std::isfinite (rate))
            rate = currentSampleRate > 0.0 ? currentSampleRate : 44100.0;

        // Text that isn't Base64 yields no recording at all, whereas a stream cut short still
        // yields one with the events read so far.
        if (auto midi = decodeRecordingMidi (xml.getStringAttribute ("recordedMidi"), rate))
        {
            RestoredGeneratorState::Recording recording;
            recording.midi = std::move (*midi);
            recording.sampleRate = rate;

            // Left empty when absent, so that the processor keeps the recorder's own tempo.
            if (xml.hasAttribute ("recordingTempo"))
                recording.tempo = xml.getDoubleAttribute ("recordingTempo", 120.0);

            state.recording = std::move (recording);
        }
    }

    if (xml.hasAttribute ("padToBar"))
        state.padToBar = readBool (xml, "padToBar", true);
    if (xml.hasAttribute ("autoRecordOnPlay"))
        state.autoRecordOnPlay = readBool (xml, "autoRecordOnPlay", true);
    if (xml.hasAttribute ("recordingDuration"))
        state.recordingDuration = xml.getDoubleAttribute ("recordingDuration", 0.0);
    // One end alone says nothing about the region, so both must be present.
    if (xml.hasAttribute ("loopStart") && xml.hasAttribute ("loopEnd"))
        state.loopRegion = std::make_pair (xml.getDoubleAttribute ("loopStart"), xml.getDoubleAttribute ("loopEnd"));

    if (auto* list = xml.getChildByName ("Generations"))
    {
        juce::Array<Generation> generations;

        for (auto* e : list->getChildIterator())
        {
            Generation g;
            g.id = e->getStringAttribute ("id");
            g.filename = e->getStringAttribute ("filename");
            g.transformationType = e->getStringAttribute ("transformationType");
            g.algorithmName = e->getStringAttribute ("algorithmName");
            g.isFavorite = readBool (*e, "isFavorite", false);
            g.timestamp = e->getStringAttribute ("timestamp", "0").getLargeIntValue();
            g.generationTempo = e->getDoubleAttribute ("generationTempo", 120.0);
            g.sampleRateHz = e->getDoubleAttribute ("sampleRateHz", 44100.0);
            g.targetReceiverUuid = e->getStringAttribute ("targetReceiverUuid");
            g.isSelectedForPlay = readBool (*e, "isSelectedForPlay", false);
            g.loopStartTime = e->getDoubleAttribute ("loopStartTime", 0.0);
            g.loopEndTime = e->getDoubleAttribute ("loopEndTime", 0.0);

            const auto parameters = e->getStringAttribute ("parameters");
            if (parameters.isNotEmpty())
                g.parameters = OutsideJson::parse (parameters);

            // MIDI that can't be decoded costs the generation only its notes; the entry itself is
            // kept with its other fields and its place in the list.
            if (auto midi = decodeGenerationMidi (e->getStringAttribute ("midi")))
                g.midi = std::move (*midi);

            generations.add (std::move (g));
        }

        state.generations = std::move (generations);
    }

    return state;
}
