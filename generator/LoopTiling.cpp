/*
 * Fills a playback window with repetitions of one loop. The bounds and rates are checked first,
 * then the events inside the loop are converted to output samples while a table counts the notes
 * still open at its end. Each pass copies those events at its own offset, with note-offs for the
 * open notes just before every pass but the first, and a final sort by position gives the order in
 * which they are appended.
 */
#include "generator/LoopTiling.h"

#include "core/MidiBufferAppend.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // The values are a sort key: at one position note-offs come first and note-ons last, so a note
    // that ends where the same key starts again doesn't silence the new one.
    constexpr int kindNoteOff = 0;
    constexpr int kindOther = 1;
    constexpr int kindNoteOn = 2;

    int kindOf (const juce::uint8* d, int numBytes) noexcept
    {
        // A note-on with velocity 0 is a note-off in MIDI; counted as a start it would leave its
        // key open for good.
        if (numBytes >= 3 && (d[0] & 0xf0) == 0x90)
            return d[2] > 0 ? kindNoteOn : kindNoteOff;

        if (numBytes >= 3 && (d[0] & 0xf0) == 0x80)
            return kindNoteOff;

        return kindOther;
    }

    TileResult failure (const char* error)
    {
        TileResult result;
        result.error = error;
        return result;
    }

    // Borrows messages from the kept events and the boundary note-offs, so neither vector may grow
    // or be reordered once output is being filled.
    struct OutputEvent
    {
        int position;
        const juce::MidiMessage* message;
    };
}

TileResult tileLoopForPlayback (const juce::MidiBuffer& midi, double sourceSampleRate, double loopStartSeconds,
                                double loopEndSeconds, double targetSampleRate, double windowSeconds, int maxRepeats)
{
    if (! std::isfinite (sourceSampleRate) || sourceSampleRate <= 0.0)
        return failure ("invalid sourceSampleRate");

    if (! std::isfinite (targetSampleRate) || targetSampleRate <= 0.0)
        return failure ("invalid targetSampleRate");

    if (! std::isfinite (loopStartSeconds) || ! std::isfinite (loopEndSeconds))
        return failure ("non-finite loop bounds");

    // Also rejects an end that lies before the start, as the difference is then negative.
    if (loopEndSeconds - loopStartSeconds < 0.05)
        return failure ("loop too short to tile");

    if (! std::isfinite (windowSeconds) || windowSeconds <= 0.0)
        return failure ("invalid windowSeconds");

    TileResult result;
    result.loopSamples = (int) std::llround ((loopEndSeconds - loopStartSeconds) * targetSampleRate);
    result.windowSamples = (int) std::llround (targetSampleRate * windowSeconds);

    // Very short lengths or low rates can round to 0, and the division below needs a loop of at
    // least one sample.
    if (result.loopSamples < 1 || result.windowSamples < 1)
    {
        result.error = "computed zero samples";
        return result;
    }

    // At 48000 Hz a 2 s loop has 96000 samples and a 5 s window 240000, so 2.5 rounds up to 3
    // passes, the last cut at the window's end.
    result.repeats = (int) std::ceil ((double) result.windowSamples / (double) result.loopSamples);

    if (result.repeats > maxRepeats)
    {
        result.error = "repeats exceed cap";
        return result;
    }

    const auto s = std::llround (loopStartSeconds * sourceSampleRate);
    const auto e = std::llround (sourceSampleRate * loopEndSeconds);

    std::vector<TiledEvent> kept;
    kept.reserve ((size_t) midi.getNumEvents());
    int openCounts[16][128] = {};
    int order = 0;

    for (const auto metadata : midi)
    {
        const auto number = order++;
        const auto sourcePosition = (long long) metadata.samplePosition;
        const auto kind = kindOf (metadata.data, metadata.numBytes);

        // Notes that begin at the loop's end belong to the next pass; what ends there stays.
        if (sourcePosition < s || (kind == kindNoteOn && sourcePosition >= e) || (kind != kindNoteOn && sourcePosition > e))
            continue;

        const auto position = std::llround (((double) sourcePosition / sourceSampleRate - loopStartSeconds)
                                            * targetSampleRate);
        // The bounds were rounded to source samples, so an event at the edge can convert to just
        // outside the loop. With a start at source sample 0.4 and a doubled rate, an event at
        // sample 0 gives -0.8, rounds to -1 and is held at 0.
        kept.push_back ({ metadata.getMessage(), (int) juce::jlimit (0LL, (long long) result.loopSamples, position),
                          number, kind });

        if (kind != kindOther)
        {
            auto& count = openCounts[metadata.data[0] & 0x0f][metadata.data[1] & 0x7f];
            // A note-off whose note began before the loop must not push the count below zero, or
            // it would cancel the next note-on of that key and leave it without a boundary
            // note-off.
            count = kind == kindNoteOn ? count + 1 : juce::jmax (0, count - 1);
        }
    }

    std::stable_sort (kept.begin(), kept.end(), [] (const TiledEvent& a, const TiledEvent& b) {
        return a.position != b.position ? a.position < b.position : a.kind < b.kind;
    });

    std::vector<juce::MidiMessage> boundaryNoteOffs;

    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            for (int i = 0; i < openCounts[channel][note]; ++i)
                boundaryNoteOffs.push_back (juce::MidiMessage::noteOff (channel + 1, note, (juce::uint8) 0));

    // Collected in the order addEvent would be called, then placed stably by position: the same
    // buffer addEvent builds, without its walk from the first event for every insertion.
    std::vector<OutputEvent> output;
    output.reserve ((size_t) result.repeats * (kept.size() + boundaryNoteOffs.size()));

    for (int r = 0; r < result.repeats; ++r)
    {
        const auto offset = r * result.loopSamples;

        if (offset >= result.windowSamples)
            break;

        // Placed one sample early, at 95999 for a pass starting at 96000, so the old note closes
        // before the new pass can start the same key.
        if (r > 0 && ! boundaryNoteOffs.empty() && offset - 1 >= 0 && offset - 1 < result.windowSamples)
        {
            for (const auto& noteOff : boundaryNoteOffs)
            {
                output.push_back ({ offset - 1, &noteOff });
                ++result.boundaryNoteOffs;
            }
        }

        for (const auto& event : kept)
        {
            if (event.position + offset < result.windowSamples)
            {
                output.push_back ({ event.position + offset, &event.message });
                ++result.eventsCopied;
            }
        }
    }

    // Stability matters: a note-off at the loop's very end shares its sample with the next pass's
    // first events, and stays ahead of them because its pass was collected earlier.
    std::stable_sort (output.begin(), output.end(), [] (const OutputEvent& a, const OutputEvent& b) {
        return a.position < b.position;
    });

    // Summing the sizes first lets the buffer be allocated once before the events are appended.
    size_t bytes = 0;
    for (const auto& event : output)
        bytes += (size_t) midiBufferBytesForEvent (event.message->getRawDataSize());

    result.midi.ensureSize (bytes);

    for (const auto& event : output)
        appendMidiEventInOrder (result.midi, event.message->getRawData(), event.message->getRawDataSize(), event.position);

    result.ok = true;
    return result;
}
