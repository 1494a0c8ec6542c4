/*
 * Hands JUCE's plug-in wrapper a new receiver processor in its effect variant.
 */
#include "receiver/MelvantaReceiverProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MelvantaReceiverProcessor (PluginVariant::effect);
}
