// receiver_config.json as it may be found on disk: the receiver's window loads its name presets
// from it when it opens, lays out their chips and paints them.
#include "FuzzSupport.h"

#include "receiver/MelvantaReceiverEditor.h"
#include "receiver/MelvantaReceiverProcessor.h"


extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::initialise();
    static auto* receiver = new MelvantaReceiverProcessor (PluginVariant::effect);   // lives as long as the process

    const auto file = MelvantaReceiverEditor::getReceiverConfigFile();
    file.getParentDirectory().createDirectory();
    if (! fuzzsupport::writeInput (file, data, size))
        return 0;

    MelvantaReceiverEditor editor (*receiver);
    editor.setSize (400, 300);
    juce::Image image (juce::Image::ARGB, 400, 300, true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    return 0;
}
