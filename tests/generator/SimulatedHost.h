#pragma once

#include "generator/MelvantaAudioProcessor.h"

#include <functional>
#include <vector>

/** A host's transport as the processor's play head reports it. */
class SimulatedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsLooping (looping);
        if (looping)
            info.setLoopPoints (LoopPoints { loopStartPpq, loopEndPpq });
        return info;
    }

    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;
    bool looping = false;
    double loopStartPpq = 0.0, loopEndPpq = 0.0;
};

/** Drives a processor block by block like a host: the play head advances while playing, and the
    MIDI buffer comes back with the block's output. */
class SimulatedHost
{
public:
    SimulatedHost (MelvantaAudioProcessor& p, double rate, int maxBlock)
        : processor (p), sampleRate (rate), audio (2, maxBlock)
    {
        processor.setPlayHead (&head);
        processor.setRateAndBufferSizeDetails (rate, maxBlock);
        processor.prepareToPlay (rate, maxBlock);
        midi.ensureSize (64 * 1024);
    }

    ~SimulatedHost() { processor.setPlayHead (nullptr); }

    /** One block; input events are host MIDI at block positions. Returns the output events. */
    const juce::MidiBuffer& run (int numSamples, const juce::MidiBuffer& input = {})
    {
        midi.clear();
        midi.addEvents (input, 0, -1, 0);
        audio.setSize (2, numSamples, false, false, true);
        audio.clear();
        processor.processBlock (audio, midi);
        advance (numSamples);
        return midi;
    }

    /** Runs blocks until totalSamples have passed, calling onBlock with each block's output and
        the absolute sample of its start. */
    void runFor (juce::int64 totalSamples, int blockSize,
                 const std::function<void (const juce::MidiBuffer&, juce::int64)>& onBlock = {})
    {
        for (juce::int64 done = 0; done < totalSamples;)
        {
            const auto n = (int) juce::jmin<juce::int64> (blockSize, totalSamples - done);
            const auto startSample = elapsedSamples;
            const auto& out = run (n);
            if (onBlock)
                onBlock (out, startSample);
            done += n;
        }
    }

    void advance (int numSamples)
    {
        if (head.playing)
            head.ppq += (double) numSamples / sampleRate * head.bpm / 60.0;
        elapsedSamples += numSamples;
    }

    MelvantaAudioProcessor& processor;
    SimulatedPlayHead head;
    double sampleRate;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    juce::int64 elapsedSamples = 0;
};

/** The events of a buffer as (position, bytes) pairs, for comparisons. */
struct EventRecord
{
    int position = 0;
    std::vector<juce::uint8> bytes;
    bool operator== (const EventRecord& other) const { return position == other.position && bytes == other.bytes; }
};

inline std::vector<EventRecord> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<EventRecord> events;
    for (const auto e : midi)
        events.push_back ({ e.samplePosition, std::vector<juce::uint8> (e.data, e.data + e.numBytes) });
    return events;
}

inline juce::MidiBuffer oneNoteClip (int pitch, int onSample, int offSample, int channel = 1)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) 100), onSample);
    midi.addEvent (juce::MidiMessage::noteOff (channel, pitch), offSample);
    return midi;
}
