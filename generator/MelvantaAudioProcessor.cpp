#include "generator/MelvantaAudioProcessor.h"

#include "algorithms/AlgorithmManager.h"
#include "core/PluginLogger.h"
#include "core/StandInEditor.h"

MelvantaAudioProcessor::MelvantaAudioProcessor (PluginVariant v)
    : juce::AudioProcessor (makeBuses (v)), variant (v)
{
    logBanner();
    algorithmManager = std::make_unique<AlgorithmManager>();
}

MelvantaAudioProcessor::~MelvantaAudioProcessor()
{
    // Workers read the members below; none may outlive them.
    waitForRunsToEnd();
}

void MelvantaAudioProcessor::waitForRunsToEnd()
{
    runTracker->processorDestroyed.store (true);
    std::unique_lock<std::mutex> lock (runTracker->mutex);
    runTracker->allEnded.wait (lock, [this] { return runTracker->activeRuns == 0; });
}

void MelvantaAudioProcessor::replaceAlgorithmManagerForTesting (std::unique_ptr<AlgorithmManager> manager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    algorithmManager = std::move (manager);
}

juce::AudioProcessor::BusesProperties MelvantaAudioProcessor::makeBuses (PluginVariant v)
{
    auto buses = BusesProperties();
    if (v == PluginVariant::effect)
        buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true);
    return buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

void MelvantaAudioProcessor::logBanner()
{
    auto& log = PluginLogger::getInstance();
    log.info (getName() + " v" + melvantaVersionString + " (" + __DATE__ + ") | "
              + juce::PluginHostType().getHostDescription() + " | "
              + juce::AudioProcessor::getWrapperTypeDescription (wrapperType)
              + " | JUCE " + juce::SystemStats::getJUCEVersion().fromFirstOccurrenceOf ("JUCE v", false, false));
    log.info ("System: " + juce::SystemStats::getOperatingSystemName() + " | "
              + juce::SystemStats::getCpuModel() + " (" + juce::String (juce::SystemStats::getNumCpus()) + " cores)"
              + " | " + juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " MB RAM"
              + " | x86_64");
}

const juce::String MelvantaAudioProcessor::getName() const
{
    return variant == PluginVariant::effect ? "Melvanta Master" : "Melvanta Master Instrument";
}

void MelvantaAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate.store (newSampleRate > 0.0 ? newSampleRate : 44100.0);
}

void MelvantaAudioProcessor::releaseResources()
{
}

bool MelvantaAudioProcessor::isLayoutSupportedFor (PluginVariant v, const BusesLayout& layouts)
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    if (v == PluginVariant::instrument)
        return input.isDisabled();

    return input.isDisabled() || input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
}

bool MelvantaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isLayoutSupportedFor (variant, layouts);
}

void MelvantaAudioProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = juce::jmin (getTotalNumOutputChannels(), audio.getNumChannels());
    const auto numSamples = audio.getNumSamples();

    // The audio input passes through; a mono input feeds both sides of the stereo output. Output
    // channels without an input hold whatever the host left there, so they are cleared.
    for (int channel = numInputs; channel < numOutputs; ++channel)
    {
        if (numInputs == 1)
            audio.copyFrom (channel, 0, audio, 0, 0, numSamples);
        else
            audio.clear (channel, 0, numSamples);
    }

    // Host MIDI stays in the buffer and so passes through to the output.
}

juce::AudioProcessorEditor* MelvantaAudioProcessor::createEditor()
{
    return new StandInEditor (*this);
}

void MelvantaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
}

void MelvantaAudioProcessor::setStateInformation (const void*, int)
{
}
