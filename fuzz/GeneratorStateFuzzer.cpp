// The generator's state as a host project hands it back: any bytes, and the seeds' real states
// mutated. The processor takes it in, and gives its own state back out.
#include "FuzzSupport.h"

#include "generator/MelvantaAudioProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::initialise();
    static auto* processor = [] {
        auto* p = new MelvantaAudioProcessor (PluginVariant::effect);   // lives as long as the process
        p->setRateAndBufferSizeDetails (48000.0, 512);
        p->prepareToPlay (48000.0, 512);
        return p;
    }();

    processor->setStateInformation (data, (int) size);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    return 0;
}
