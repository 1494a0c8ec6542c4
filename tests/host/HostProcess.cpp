/*
 * Builds a shell command line that wraps the host in its environment, runs it and gathers what it
 * leaves behind. A successful start() launches a reader thread for stdout and sets isStarted;
 * finish() joins that reader, reaps the process and clears the flag. Stderr travels through a file
 * instead, which finish() loads after the process has ended.
 */
#include "HostProcess.h"

#include "BuiltBundles.h"

juce::String HostOutcome::describe() const
{
    // Each stream is cut to its first 4000 characters to keep assertion messages readable.
    return "exit code " + juce::String (exitCode) + (timedOut ? " (timed out)" : "")
           + "\nstdout:\n" + out.substring (0, 4000) + "\nstderr:\n" + err.substring (0, 4000);
}

HostProcess::HostProcess (const HostScratchFolder& s, Display d)
    : scratch (s), display (d)
{
}

HostProcess::~HostProcess()
{
    // Reached when finish() was never called. The kill comes first because the reader returns only
    // once stdout closes; waiting first would last as long as the host runs.
    if (isStarted && output.valid())
    {
        process.kill();
        output.wait();
    }
}

bool HostProcess::isXvfbAvailable()
{
    juce::ChildProcess which;
    return which.start (juce::StringArray { "sh", "-c", "command -v xvfb-run" }, juce::ChildProcess::wantStdOut)
           && which.readAllProcessOutput().trim().isNotEmpty();
}

bool HostProcess::start (const juce::StringArray& hostArgs)
{
    return start (getHostProgram(), hostArgs);
}

void HostProcess::kill()
{
    if (isStarted)
        process.kill();
}

bool HostProcess::start (const juce::File& program, const juce::StringArray& hostArgs)
{
    jassert (! isStarted);
    errFile = scratch.get().getNonexistentChildFile ("host-stderr", ".txt", false);

    // sh sends stderr to the file, then becomes the rest of the command line.
    juce::StringArray command { "/bin/sh", "-c", "exec 2>\"$1\"; shift; exec \"$@\"", "sh", errFile.getFullPathName() };

    // The runner goes in front of xvfb-run, so the display and the host both live inside its
    // session.
    if (display == Display::xvfbInKeyringSession)
        command.add (MELVANTA_KEYRING_RUNNER);
    // The wait is bounded: 200 polls of 0.05 s, about 10 s.
    if (display == Display::xvfbWithWindowManager)
        // openbox runs its startup command once it manages the screen; the host waits for that.
        command.addArray (juce::StringArray { "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "/bin/sh", "-c",
                                              "m=$(mktemp -u); openbox --sm-disable --startup \"touch $m\" >/dev/null 2>&1 & "
                                              "for i in $(seq 200); do [ -e \"$m\" ] && break; sleep 0.05; done; "
                                              "rm -f \"$m\"; exec env \"$@\"",
                                              "sh" });
    else if (display != Display::none)
        command.addArray (juce::StringArray { "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "env" });
    else
        command.addArray (juce::StringArray { "env", "-u", "DISPLAY" });

    // Each branch above ends in env, which takes NAME=value words up to the first other word. The
    // assignments must therefore precede the program.
    command.add ("HOME=" + scratch.getHome().getFullPathName());
    command.add ("MELVANTA_DATA_ROOT=" + scratch.getDataRoot().getFullPathName());
    command.add (program.getFullPathName());
    command.addArray (hostArgs);

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return false;

    isStarted = true;
    output = std::async (std::launch::async, [this] { return process.readAllProcessOutput(); });
    return true;
}

HostOutcome HostProcess::finish (int timeoutMs)
{
    HostOutcome outcome;
    if (! isStarted)
    {
        outcome.err = "the host process did not start";
        return outcome;
    }

    if (output.wait_for (std::chrono::milliseconds (timeoutMs)) != std::future_status::ready)
    {
        outcome.timedOut = true;
        process.kill();
    }

    // Blocks until stdout closes, so a timed-out process has to be killed before this. It also
    // empties the future, which tells the destructor that nothing is left to wait for.
    outcome.out = output.get();
    process.waitForProcessToFinish (10000);
    outcome.exitCode = (int) process.getExitCode();
    outcome.err = errFile.loadFileAsString();
    outcome.json = juce::JSON::parse (outcome.out);
    isStarted = false;
    return outcome;
}

HostOutcome HostProcess::run (const HostScratchFolder& scratch, const juce::StringArray& hostArgs, Display display, int timeoutMs)
{
    HostProcess host (scratch, display);
    // A failed start gives the default outcome, with exit code -1.
    if (! host.start (hostArgs))
        return {};
    return host.finish (timeoutMs);
}
