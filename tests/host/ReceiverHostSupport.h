#pragma once

#include "HostScratchFolder.h"

#include <vector>

/** What the receiver host tests share: the command line of a paced receiver run, where the host
    processes keep the registry, and what the receivers' log lines say about their construction.
    Test thread. */
namespace ReceiverHostSupport
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** `run` of the receiver bundle paced to the wall clock for about `seconds`. */
    juce::StringArray receiverRun (double seconds, const juce::StringArray& extra = {});

    juce::File productFolder (const HostScratchFolder& scratch);
    juce::File registryFile (const HostScratchFolder& scratch);
    juce::File pidFile (const HostScratchFolder& scratch, int slot);

    /** One "[MelvantaReceiver] ctor register" line: the slot it got (-1 for none), its name, its id. */
    struct Construction
    {
        int slot = -1;
        juce::String name, uuid;
    };

    /** Every receiver construction logged so far, oldest first. A host process constructs the
        plug-in twice: once for the scan of the bundle, once for the instance that runs. */
    std::vector<Construction> readConstructions (const HostScratchFolder& scratch);

    /** Waits until `numConstructions` receivers were constructed and the last of them owns a slot
        (the running instance of the newest host process, not its scan). Its id, or "" on timeout. */
    juce::String waitForRunningReceiver (const HostScratchFolder& scratch, size_t numConstructions, int timeoutMs = 20000);

    /** A state file for the receiver bundle's `--state-in` that names it `name` (it keeps the id
        it makes itself), kept in the scratch folder. */
    juce::File writeNamedState (const HostScratchFolder& scratch, const juce::String& name);

    /** Points this process's registry clients at the host processes' data root while it lives. */
    struct ScopedHostDataRoot
    {
        explicit ScopedHostDataRoot (const HostScratchFolder& scratch);
        ~ScopedHostDataRoot();
    };
}
