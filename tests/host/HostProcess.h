#pragma once

#include "HostScratchFolder.h"

#include <future>
#include <memory>

/** What one host process did: its exit code, stdout and stderr, and stdout parsed as JSON. */
struct HostOutcome
{
    int exitCode = -1;
    bool timedOut = false;
    juce::String out;
    juce::String err;
    juce::var json;   // void when stdout was not JSON

    /** A line for assertion messages. */
    juce::String describe() const;
};

/** Runs melvanta-host as a child process, with HOME and MELVANTA_DATA_ROOT pointed into a
    scratch folder and DISPLAY removed (or under xvfb-run, for the screenshot).

    stdout is read on a thread of its own from the moment the process starts, so two processes
    can run side by side without either blocking on a full pipe; stderr goes to a file in the
    scratch folder. Test thread.
*/
class HostProcess
{
public:
    enum class Display
    {
        none,
        xvfb,
        xvfbInKeyringSession,   // under xvfb-run inside a private D-Bus session with a throw-away keyring
        xvfbWithWindowManager   // under xvfb-run with openbox managing the windows, started before the host
    };

    explicit HostProcess (const HostScratchFolder& scratch, Display display = Display::none);
    ~HostProcess();

    /** Starts the host with these arguments (the command first). */
    bool start (const juce::StringArray& hostArgs);

    /** Starts another program of the build in the same environment. */
    bool start (const juce::File& program, const juce::StringArray& args);

    /** Ends the process at once (SIGKILL), as a crash would; finish() then reaps it. */
    void kill();

    /** Waits for the process to end; kills it when it runs past the timeout. */
    HostOutcome finish (int timeoutMs = 120000);

    /** start() and finish() in one. */
    static HostOutcome run (const HostScratchFolder& scratch, const juce::StringArray& hostArgs,
                            Display display = Display::none, int timeoutMs = 120000);

    /** True when xvfb-run is on PATH. */
    static bool isXvfbAvailable();

private:
    const HostScratchFolder& scratch;
    const Display display;
    juce::File errFile;
    juce::ChildProcess process;
    std::future<juce::String> output;
    bool isStarted = false;

    JUCE_DECLARE_NON_COPYABLE (HostProcess)
};
