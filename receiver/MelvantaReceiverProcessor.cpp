#include "receiver/MelvantaReceiverProcessor.h"

#include "core/StandInEditor.h"

MelvantaReceiverProcessor::MelvantaReceiverProcessor (PluginVariant v)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      variant (v)
{
}

MelvantaReceiverProcessor::~MelvantaReceiverProcessor() = default;

const juce::String MelvantaReceiverProcessor::getName() const
{
    return variant == PluginVariant::effect ? "Melvanta Receiver" : "Melvanta Receiver Instrument";
}

void MelvantaReceiverProcessor::prepareToPlay (double, int)
{
}

void MelvantaReceiverProcessor::releaseResources()
{
}

bool MelvantaReceiverProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().size() == 0
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void MelvantaReceiverProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer&)
{
    // The receiver makes no sound; host MIDI passes through.
    audio.clear();
}

juce::AudioProcessorEditor* MelvantaReceiverProcessor::createEditor()
{
    return new StandInEditor (*this);
}

void MelvantaReceiverProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
}

void MelvantaReceiverProcessor::setStateInformation (const void*, int)
{
}
