#pragma once

#include "HostCommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** One hosted plug-in instance and what the host does with it: bus layouts, state, and a run of
    blocks with a play head, input MIDI and an input signal.

    The run loop calls processBlock on the calling thread, which acts as the audio thread for the
    run; everything else happens on the message thread. Nothing here is shared between threads.
*/
class PluginSession
{
public:
    explicit PluginSession (std::unique_ptr<juce::AudioPluginInstance> instance);
    ~PluginSession();

    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }

    /** The answer of the real instance to one layout; the layout it had before is restored. */
    struct LayoutTrial
    {
        bool isSupported = false;   // checkBusesLayoutSupported
        bool wasApplied = false;    // setBusesLayout succeeded and the instance reports that layout
    };

    LayoutTrial tryLayout (const juce::AudioProcessor::BusesLayout& layout);

    /** Sets the main input and output bus; an absent value keeps the bus as it is. */
    juce::Result setMainLayout (std::optional<juce::AudioChannelSet> input, std::optional<juce::AudioChannelSet> output);

    juce::Result loadState (const juce::File& file, size_t& numBytes);
    juce::Result saveState (const juce::File& file, size_t& numBytes);

    struct RunResult
    {
        std::vector<TimedMidiMessage> midiOut;
        std::vector<float> peaks;   // one per output channel
        int numNonFiniteSamples = 0;
        int numInputChannels = 0;
        int numOutputChannels = 0;
        int numUnsentEvents = 0;   // input events past the end of the run
        int numProcessCalls = 0;   // more than the blocks when blocks were cut at controllers
    };

    /** Prepares the instance, processes options.numBlocks blocks and releases it again.
        The input events must be sorted by sample. */
    RunResult run (const HostOptions& options, const std::vector<TimedMidiMessage>& input);

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;

    JUCE_DECLARE_NON_COPYABLE (PluginSession)
};
