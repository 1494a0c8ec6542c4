/*
 * Reports where playback stands and whether it is active, asking the GEN engine first and then
 * slots -1 to 4.
 */
#include "ui/generations/GenerationPlayhead.h"

#include "generator/MelvantaAudioProcessor.h"

namespace
{
    constexpr int firstSlot = -1;   // the generator's own output
    constexpr int lastSlot = 4;
}

float getGenerationPlayheadPosition (MelvantaAudioProcessor& processor)
{
    auto& gen = processor.getGenEngine();
    if (gen.playing.load())
        return gen.getProgress ((int) processor.getTargetReceiverLagBlocks());

    for (int slot = firstSlot; slot <= lastSlot; ++slot)
    {
        auto* engine = processor.findSlotEngine (slot);
        if (engine == nullptr || ! engine->playing.load())
            continue;

        // The lowest playing slot decides: with slots 0 and 2 playing, slot 0 gives the position.
        return engine->getProgress (slot < 0 ? 0 : (int) processor.getReceiverLagBlocks (slot));
    }

    return -1.0f;
}

bool isGenerationPlaybackActive (MelvantaAudioProcessor& processor)
{
    if (processor.getGenEngine().playing.load())
        return true;

    // An engine counts here by being present, without a look at its playing flag, so this can be
    // true while the position is -1.
    for (int slot = firstSlot; slot <= lastSlot; ++slot)
        if (processor.findSlotEngine (slot) != nullptr)
            return true;

    return false;
}
