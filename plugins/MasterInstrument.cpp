/*
 * Registers the editor factory first, then hands JUCE's wrapper a new processor in the instrument
 * variant.
 */
#include "generator/MelvantaAudioProcessor.h"
#include "ui/editor/CreateMelvantaEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    MelvantaAudioProcessor::setEditorFactory (&createMelvantaEditor);
    return new MelvantaAudioProcessor (PluginVariant::instrument);
}
