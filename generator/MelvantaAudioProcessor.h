#pragma once

#include "core/PluginVariant.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The generator plug-in's processor, in its effect or instrument build.

    Neither build makes sound: the effect build passes its audio input through (a mono input is
    copied to the second channel) and the instrument build outputs silence. Host MIDI passes
    through to the output unchanged.

    Created and destroyed on the message thread; processBlock runs on the audio thread and neither
    allocates nor locks.
*/
class MelvantaAudioProcessor : public juce::AudioProcessor
{
public:
    explicit MelvantaAudioProcessor (PluginVariant variant);
    ~MelvantaAudioProcessor() override;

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
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The layout rule of each build, without an instance (any thread). */
    static bool isLayoutSupportedFor (PluginVariant variant, const BusesLayout& layouts);

private:
    static BusesProperties makeBuses (PluginVariant variant);
    void logBanner();

    const PluginVariant variant;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelvantaAudioProcessor)
};
