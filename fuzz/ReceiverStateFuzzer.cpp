// The receiver's state as a host project hands it back: any bytes, and the seeds' real states
// mutated. The receiver takes it in (it may move to another slot) and gives its state back.
#include "FuzzSupport.h"

#include "receiver/MelvantaReceiverProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::initialise();
    static auto* receiver = new MelvantaReceiverProcessor (PluginVariant::effect);   // lives as long as the process

    receiver->setStateInformation (data, (int) size);
    juce::MemoryBlock state;
    receiver->getStateInformation (state);
    return 0;
}
