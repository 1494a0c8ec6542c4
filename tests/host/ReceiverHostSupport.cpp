/*
 * Starts receivers from the command line and finds out what became of them from two files under
 * the scratch folder. The log tells which ids were constructed, the registry file which ids hold a
 * slot, and waitForRunningReceiver needs both to agree. Host processes that share a scratch folder
 * share its log, so construction counts run across all of them.
 */
#include "ReceiverHostSupport.h"

#include "BuiltBundles.h"
#include "RegistryFileSnapshot.h"
#include "WrappedState.h"

#include "platform/ProductFolders.h"

#include <cmath>
#include <regex>

namespace ReceiverHostSupport
{
    juce::StringArray receiverRun (double seconds, const juce::StringArray& extra)
    {
        // Rounds up so that the run is never shorter than asked: 9 s is 843.75 blocks, which gives
        // 844.
        const auto blocks = (int) std::ceil (seconds * sampleRate / blockSize);
        juce::StringArray args { "run", getBundle (BuiltBundle::receiver).getFullPathName(), "--realtime",
                                 "--sample-rate", juce::String ((int) sampleRate), "--block-size", juce::String (blockSize),
                                 "--blocks", juce::String (blocks) };
        args.addArray (extra);
        return args;
    }

    juce::File productFolder (const HostScratchFolder& scratch) { return scratch.getDataRoot().getChildFile ("Melvanta"); }
    juce::File registryFile (const HostScratchFolder& scratch) { return productFolder (scratch).getChildFile ("receivers.dat"); }
    juce::File pidFile (const HostScratchFolder& scratch, int slot) { return productFolder (scratch).getChildFile ("slot_" + juce::String (slot) + ".pid"); }

    std::vector<Construction> readConstructions (const HostScratchFolder& scratch)
    {
        // The id must have all 32 digits, so a line still being written does not match yet and a
        // later poll picks it up.
        static const std::regex line (R"re(\[MelvantaReceiver\] ctor register -> slot=(-?\d+), name="([^"]*)", uuid=([0-9a-f]{32}))re");
        std::vector<Construction> constructions;
        const auto text = scratch.getLogFile().loadFileAsString().toStdString();
        for (std::sregex_iterator it (text.begin(), text.end(), line), end; it != end; ++it)
            constructions.push_back ({ std::stoi ((*it)[1].str()), juce::String ((*it)[2].str()), juce::String ((*it)[3].str()) });
        return constructions;
    }

    juce::String waitForRunningReceiver (const HostScratchFolder& scratch, size_t numConstructions, int timeoutMs)
    {
        juce::String id;
        const auto snapshot = RegistryFileSnapshot::waitFor (registryFile (scratch), timeoutMs, [&] (const auto& s) {
            const auto constructions = readConstructions (scratch);
            // The count must match exactly: at 1 the id would be the scan's, and once the log
            // holds more than asked for, the wait can only time out. numConstructions must be at
            // least 1, or back() would run on an empty vector.
            id = constructions.size() == numConstructions ? constructions.back().uuid : juce::String();
            return id.isNotEmpty() && s.findSlot (id) >= 0;
        });
        // waitFor also returns on timeout, when id may be set but own no slot, so the slot is
        // looked up again.
        return snapshot.findSlot (id) >= 0 ? id : juce::String();
    }

    juce::File writeNamedState (const HostScratchFolder& scratch, const juce::String& name)
    {
        // The receiver's own state: its name and its id, each followed by a 0 byte; no id keeps its own.
        juce::MemoryBlock state (name.toRawUTF8(), name.getNumBytesAsUTF8() + 1);
        const auto file = scratch / ("receiver-" + name.replaceCharacter (' ', '-') + ".state");
        return WrappedState::writeRaw (state, file) ? file : juce::File();
    }

    // The root is one setting for the whole process, and the destructor clears it instead of
    // restoring an earlier one, so two of these must not overlap.
    ScopedHostDataRoot::ScopedHostDataRoot (const HostScratchFolder& scratch) { platform::setUserDataRootForTesting (scratch.getDataRoot()); }
    ScopedHostDataRoot::~ScopedHostDataRoot() { platform::setUserDataRootForTesting ({}); }
}
