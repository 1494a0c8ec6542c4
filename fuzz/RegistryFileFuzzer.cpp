// receivers.dat as another process may have left it: any bytes, any length. Two clients map it
// (a generator and a receiver, as two plug-ins do) and run what each does with it: the views'
// reads, clean-up and repair, registration, heartbeats, and the MIDI path of every slot.
#include "FuzzSupport.h"

#include "registry/SharedRegistry.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::initialise();
    const auto file = SharedRegistry::getRegistryFile();
    file.getParentDirectory().createDirectory();
    if (! fuzzsupport::writeInput (file, data, size))
        return 0;

    SharedRegistry generator, receiver;
    generator.getReceivers();
    generator.describe();
    generator.describeActiveSlots();
    generator.getVersion();
    generator.getActiveCount();
    receiver.findSlotByUuid ("0123456789abcdef0123456789abcdef");

    juce::MidiBuffer events, out;
    events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    events.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
    out.ensureSize (8192);

    for (int slot = -1; slot <= SharedRegistry::numSlots; ++slot)
    {
        receiver.getHeartbeatMs (slot);
        receiver.takeResetRequest (slot);
        out.clear();
        receiver.ReadMidi (slot, out);
        generator.WriteMidi (slot, events, 1);
        out.clear();
        receiver.ReadMidi (slot, out);
        generator.releaseWriter (slot);
    }

    receiver.cleanupGhostSlots();
    const auto id = juce::String ("fuzz0000fuzz0000fuzz0000fuzz0000");
    const auto slot = receiver.registerSlot ("Fuzz", id, true);
    if (slot >= 0)
    {
        receiver.heartbeat (slot, id);
        receiver.setSlotName (slot, "Fuzzed");
        receiver.unregisterSlot (slot, id);
    }

    generator.hardReset ("fuzz");
    generator.flushDeferredLog();
    receiver.flushDeferredLog();
    return 0;
}
