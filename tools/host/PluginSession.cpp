/*
 * Drives one plug-in instance through layout trials, state transfer and a run of audio blocks. A
 * run fills one buffer with the input signal, cuts the block into parts if asked, and processes
 * each part in place with its own MIDI and play head position. It then gathers MIDI output, peaks
 * and non-finite samples into the result. Channel counts are read when the run starts, so the
 * layout has to be set before it.
 */
#include "PluginSession.h"

#include "HostPlayHead.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The messages JUCE's VST3 hosting turns into parameter changes through the plug-in's MIDI mapping.
    bool isDeliveredAsParameter (const juce::MidiMessage& message)
    {
        return message.isController() || message.isPitchWheel() || message.isChannelPressure();
    }

    // A device asks for a block once the previous one has played; sleeping in short steps keeps
    // the pace within a millisecond or two without spinning.
    void waitUntil (double targetMs)
    {
        for (;;)
        {
            const auto leftMs = targetMs - juce::Time::getMillisecondCounterHiRes();
            if (leftMs <= 0.0)
                return;
            // The wait is cut to whole milliseconds and held between 1 and 10: 25.7 ms left sleeps
            // 10 and looks again, while 0.4 ms left still sleeps 1 instead of spinning on zero.
            juce::Thread::sleep (juce::jlimit (1, 10, (int) leftMs));
        }
    }

    void fillInput (juce::AudioBuffer<float>& buffer, int numInputChannels, InputSignal signal, double sampleRate, juce::int64 blockStartSample)
    {
        // Clears the channels beyond the inputs too, so output-only channels don't carry the
        // previous block's audio into the plug-in.
        buffer.clear();

        for (int channel = 0; channel < numInputChannels; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                switch (signal)
                {
                    case InputSignal::silence:
                        samples[i] = 0.0f;
                        break;
                    case InputSignal::sine:
                        // The phase comes from the absolute sample position, so the sine runs on
                        // without a jump from one block to the next.
                        samples[i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) (blockStartSample + i) / sampleRate);
                        break;
                    case InputSignal::dc:
                        // A different level per channel shows whether channels are copied or swapped.
                        samples[i] = 0.25f * (float) (channel + 1);
                        break;
                }
            }
        }
    }
}

PluginSession::PluginSession (std::unique_ptr<juce::AudioPluginInstance> newInstance)
    : instance (std::move (newInstance))
{
    // The instance must not be null: the methods below and the destructor use it unchecked.
    jassert (instance != nullptr);
}

PluginSession::~PluginSession()
{
    instance->setPlayHead (nullptr);
}

PluginSession::LayoutTrial PluginSession::tryLayout (const juce::AudioProcessor::BusesLayout& layout)
{
    const auto previous = instance->getBusesLayout();

    LayoutTrial trial;
    trial.isSupported = instance->checkBusesLayoutSupported (layout);
    // Success alone is not enough; the layout is read back to catch an instance that settled on a
    // different one.
    trial.wasApplied = instance->setBusesLayout (layout) && instance->getBusesLayout() == layout;

    instance->setBusesLayout (previous);
    return trial;
}

juce::Result PluginSession::setMainLayout (std::optional<juce::AudioChannelSet> input, std::optional<juce::AudioChannelSet> output)
{
    auto layout = instance->getBusesLayout();

    if (input)
    {
        if (layout.inputBuses.isEmpty())
            return juce::Result::fail ("--input given, but the plug-in has no audio input bus");
        layout.inputBuses.getReference (0) = *input;
    }

    if (output)
    {
        if (layout.outputBuses.isEmpty())
            return juce::Result::fail ("--output given, but the plug-in has no audio output bus");
        layout.outputBuses.getReference (0) = *output;
    }

    // Covers both values being absent or already in place: the instance is then not asked to
    // change its layout at all.
    if (layout == instance->getBusesLayout())
        return juce::Result::ok();

    if (! instance->setBusesLayout (layout) || instance->getBusesLayout() != layout)
        return juce::Result::fail ("the plug-in refuses the bus layout (input "
                                   + (input ? input->getDescription() : juce::String ("unchanged")) + ", output "
                                   + (output ? output->getDescription() : juce::String ("unchanged")) + ")");

    return juce::Result::ok();
}

juce::Result PluginSession::loadState (const juce::File& file, size_t& numBytes)
{
    juce::MemoryBlock state;
    if (! file.existsAsFile() || ! file.loadFileAsData (state))
        return juce::Result::fail ("cannot read state file: " + file.getFullPathName());

    // Set only after the file was read, so a failed load leaves the caller's count alone.
    numBytes = state.getSize();
    // This call returns nothing, so an ok result means that the bytes were handed over, not that
    // the plug-in accepted them.
    instance->setStateInformation (state.getData(), (int) state.getSize());
    return juce::Result::ok();
}

juce::Result PluginSession::saveState (const juce::File& file, size_t& numBytes)
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    // Unlike in loadState(), the count is set before the file access and so holds the state's size
    // even if writing fails.
    numBytes = state.getSize();

    if (! file.replaceWithData (state.getData(), state.getSize()))
        return juce::Result::fail ("cannot write state file: " + file.getFullPathName());

    return juce::Result::ok();
}

PluginSession::RunResult PluginSession::run (const HostOptions& options, const std::vector<TimedMidiMessage>& input)
{
    RunResult result;
    result.numInputChannels = instance->getTotalNumInputChannels();
    result.numOutputChannels = instance->getTotalNumOutputChannels();
    result.peaks.assign ((size_t) result.numOutputChannels, 0.0f);

    const auto blockSize = options.blockSizeSamples;

    HostPlayHead playHead (options.sampleRate, options.tempoBpm, options.isPlaying, options.ppqStart, options.timeStartSamples);
    // The play head lives on this function's stack, so the instance must let go of it before the
    // function returns.
    instance->setPlayHead (&playHead);
    instance->setNonRealtime (false);
    instance->setRateAndBufferSizeDetails (options.sampleRate, blockSize);
    instance->prepareToPlay (options.sampleRate, blockSize);

    // Inputs and outputs share the buffer, so it takes the larger count; at least one channel is
    // kept for plug-ins without audio buses.
    juce::AudioBuffer<float> buffer (juce::jmax (1, result.numInputChannels, result.numOutputChannels), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    size_t nextEvent = 0;
    std::vector<int> cutsSamples;
    cutsSamples.reserve (64);

    const auto runStartMs = juce::Time::getMillisecondCounterHiRes();

    for (int block = 0; block < options.numBlocks; ++block)
    {
        // Widened before multiplying, so that a long run does not overflow int.
        const auto blockStart = (juce::int64) block * blockSize;
        const auto blockEnd = blockStart + blockSize;

        // Each deadline counts from the start of the run, not from the previous block, so sleep
        // errors don't add up. Block 100 of 480 samples at 48 kHz is due 1000 ms after the start.
        if (options.isRealtime)
            waitUntil (runStartMs + 1000.0 * (double) blockStart / options.sampleRate);

        // A block named in both lists is stopped first and then started.
        if (std::find (options.stopAtBlocks.begin(), options.stopAtBlocks.end(), block) != options.stopAtBlocks.end())
            playHead.stopAt (blockStart);
        if (std::find (options.startAtBlocks.begin(), options.startAtBlocks.end(), block) != options.startAtBlocks.end())
            playHead.startAt (blockStart);

        fillInput (buffer, result.numInputChannels, options.inputSignal, options.sampleRate, blockStart);

        // Events from nextEvent up to endEvent belong to this block. An event exactly on blockEnd
        // is left for the next one. This single forward pass relies on the sorted input.
        auto endEvent = nextEvent;
        while (endEvent < input.size() && input[endEvent].sample < blockEnd)
            ++endEvent;

        cutsSamples.clear();
        cutsSamples.push_back (0);

        // Each cut puts a controller at offset 0 of its own part. In a 512-sample block starting
        // at 1024, controllers at 1124, 1124 and 1324 give the cuts 0, 100, 300, 512 and so parts
        // of 100, 200 and 212 samples.
        if (options.splitBlocksAtControllers)
            for (auto i = nextEvent; i < endEvent; ++i)
                if (isDeliveredAsParameter (input[i].message))
                    cutsSamples.push_back ((int) (input[i].sample - blockStart));

        cutsSamples.push_back (blockSize);
        std::sort (cutsSamples.begin(), cutsSamples.end());
        // Removing duplicates rules out empty parts, as when two controllers share a sample or one
        // falls on the block start.
        cutsSamples.erase (std::unique (cutsSamples.begin(), cutsSamples.end()), cutsSamples.end());

        for (size_t part = 0; part + 1 < cutsSamples.size(); ++part)
        {
            const auto partStart = blockStart + cutsSamples[part];
            const auto partLength = cutsSamples[part + 1] - cutsSamples[part];

            playHead.advanceTo (partStart);

            // After the previous call the buffer holds what the plug-in left in it, which must not
            // be fed back as input.
            midi.clear();
            while (nextEvent < endEvent && input[nextEvent].sample < partStart + partLength)
            {
                const auto& event = input[nextEvent++];
                // Offsets count from the part, not the block: an event at 1324 in a part that
                // starts at 1324 gets offset 0.
                midi.addEvent (event.message, (int) (event.sample - partStart));
            }

            // This refers to a section of the block's own memory without copying, so the output
            // lands in the right place in the full buffer.
            juce::AudioBuffer<float> partBuffer (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                                 cutsSamples[part], partLength);
            instance->processBlock (partBuffer, midi);
            ++result.numProcessCalls;

            for (const auto metadata : midi)
            {
                TimedMidiMessage event;
                // Turns the offset within the part back into a sample position on the run's clock.
                event.sample = partStart + metadata.samplePosition;
                event.message = metadata.getMessage();
                result.midiOut.push_back (event);
            }
        }

        for (int channel = 0; channel < result.numOutputChannels; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            auto& peak = result.peaks[(size_t) channel];

            for (int i = 0; i < blockSize; ++i)
            {
                // NaN and infinity are counted apart, so that one bad sample does not hide the
                // real peak.
                if (! std::isfinite (samples[i]))
                    ++result.numNonFiniteSamples;
                else
                    peak = juce::jmax (peak, std::abs (samples[i]));
            }
        }
    }

    // With 10 blocks of 512 samples, events at sample 5120 or later are left over.
    result.numUnsentEvents = (int) (input.size() - nextEvent);

    instance->releaseResources();
    instance->setPlayHead (nullptr);
    return result;
}
