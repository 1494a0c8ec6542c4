/*
 * Hands JUCE's plug-in wrapper a new generator processor in its effect variant.
 */
#include "generator/MelvantaAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MelvantaAudioProcessor (PluginVariant::effect);
}
