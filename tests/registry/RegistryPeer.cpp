// A second process for the registry tests: a receiver that holds a slot, or a generator that
// writes stress traffic into one. Its data root comes from the command line.
//
//   melvanta_registry_peer hold <dataRoot> <name> <uuid>
//       claims a slot and keeps it alive (heartbeat every 100 ms) until killed, at most 60 s
//   melvanta_registry_peer write <dataRoot> <uuid> <durationMs> <seed>
//       writes numbered bursts into the slot of <uuid>; prints the writer's counts on stdout
#include "StressTraffic.h"
#include "platform/ProductFolders.h"
#include "registry/SharedRegistry.h"

#include <iostream>

namespace
{
    int hold (const juce::String& name, const juce::String& uuid)
    {
        SharedRegistry registry;
        const auto slot = registry.registerSlot (name, uuid, false);
        if (slot < 0)
            return 2;

        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (juce::Time::getMillisecondCounter() < end)
        {
            registry.heartbeat (slot, uuid);
            juce::Thread::sleep (100);
        }
        return 0;
    }

    int write (const juce::String& uuid, int durationMs, juce::int64 seed)
    {
        SharedRegistry registry;

        int slot = -1;
        for (int attempt = 0; attempt < 500 && slot < 0; ++attempt)
        {
            slot = registry.findSlotByUuid (uuid);
            if (slot < 0)
                juce::Thread::sleep (10);
        }
        if (slot < 0)
            return 2;

        const auto result = stress::runWriter (registry, slot, durationMs, seed);
        registry.releaseWriter (slot);
        std::cout << result.toString() << std::endl;
        return 0;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() < 2)
        return 1;

    platform::setUserDataRootForTesting (juce::File (args[1]));

    if (args[0] == "hold" && args.size() == 4)
        return hold (args[2], args[3]);

    if (args[0] == "write" && args.size() == 5)
        return write (args[2], args[3].getIntValue(), args[4].getLargeIntValue());

    return 1;
}
