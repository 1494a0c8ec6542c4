/*
 * Creates a new editor window for the processor on each call.
 */
#include "ui/editor/CreateMelvantaEditor.h"

#include "ui/editor/MelvantaAudioProcessorEditor.h"

juce::AudioProcessorEditor* createMelvantaEditor (MelvantaAudioProcessor& processor)
{
    return new MelvantaAudioProcessorEditor (processor);
}
