// receiver_config.json as it may be found on disk: the receiver's window loads its name presets
// from it when it opens, lays out their chips and paints them.
#include "FuzzSupport.h"

#include "receiver/MelvantaReceiverEditor.h"
#include "receiver/MelvantaReceiverProcessor.h"

#include <unordered_set>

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

    // Most inputs come out as a list painted before (the defaults, above all): painting it again
    // draws the same things, so each list is painted once.
    static std::unordered_set<juce::int64> painted;
    if (! painted.insert (editor.getPresets().joinIntoString ("\n").hashCode64()).second)
        return 0;

    // Painted at a quarter of its size into one image kept for the run: the same drawing calls
    // with a sixteenth of the pixels to fill, which is most of what an input costs.
    static juce::Image image (juce::Image::ARGB, 100, 75, true);
    image.clear (image.getBounds());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (0.25f));
    editor.paintEntireComponent (g, false);
    return 0;
}
