#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MelvantaAudioProcessor;

/** The generator's window for its processor: what the plug-ins install as the processor's editor
    factory (MelvantaAudioProcessor::setEditorFactory), so that createEditor opens it. The host
    owns and deletes the result. Message thread. */
juce::AudioProcessorEditor* createMelvantaEditor (MelvantaAudioProcessor& processor);
