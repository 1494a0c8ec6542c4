#pragma once

#include <juce_core/juce_core.h>

/** The registry peer program (tests/registry/RegistryPeer.cpp) as a child process of a test: a
    receiver or a generator in a process of its own. A peer still running when this goes out of
    scope is killed and reaped. */
class PeerProcess
{
public:
    ~PeerProcess()
    {
        if (process.isRunning())
            killAndReap();
    }

    bool start (const juce::StringArray& arguments)
    {
        juce::StringArray command { MELVANTA_REGISTRY_PEER };
        command.addArray (arguments);
        return process.start (command);
    }

    /** SIGKILL, then wait until the process is gone: until it is reaped, kill (pid, 0) still
        finds it. */
    bool killAndReap()
    {
        process.kill();
        return process.waitForProcessToFinish (10000);
    }

    juce::ChildProcess process;
};
