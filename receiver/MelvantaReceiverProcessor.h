#pragma once

#include "core/PluginVariant.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The receiver plug-in's processor, in its effect build (a MIDI effect) or instrument build.

    It has one stereo output and no input, outputs silence and lets host MIDI pass through.

    Created and destroyed on the message thread; processBlock runs on the audio thread and neither
    allocates nor locks.
*/
class MelvantaReceiverProcessor : public juce::AudioProcessor
{
public:
    explicit MelvantaReceiverProcessor (PluginVariant variant);
    ~MelvantaReceiverProcessor() override;

    PluginVariant getVariant() const noexcept { return variant; }

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return variant == PluginVariant::effect; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    const PluginVariant variant;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelvantaReceiverProcessor)
};
