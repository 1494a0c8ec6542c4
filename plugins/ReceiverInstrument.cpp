/*
 * Gives receiver windows a factory for their look-and-feel, then hands JUCE's wrapper a new
 * receiver processor in the instrument variant.
 */
#include "receiver/MelvantaReceiverEditor.h"
#include "receiver/MelvantaReceiverProcessor.h"
#include "ui/common/MelvantaLookAndFeel.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    MelvantaReceiverEditor::setLookFactory ([]() -> std::unique_ptr<juce::LookAndFeel> { return std::make_unique<MelvantaLookAndFeel>(); });
    return new MelvantaReceiverProcessor (PluginVariant::instrument);
}
