#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** Finds out whether a newer release of the generator exists.

    checkAsync fetches the version document ("/downloads/version.json" on the update server of
    the settings, `services.updateServerUrl`) on a detached thread of its own, compares the
    version there with the running one and posts exactly one Result to the message thread, unless
    `cancel` came first. A check cannot be stopped, only silenced: a thread that outlives its
    checker finishes its request, logs, and delivers nothing. When no thread can be started the
    check ends at once with "Could not connect to update server". The module's code must outlive
    its check threads: when JUCE shuts down in the module (its last editor and processor are
    gone), running requests are cancelled and their threads waited for, at most 12 s; a thread
    still running after that keeps the state it shares alive until it leaves.

    checkAsync and cancel: message thread. The callback runs on the message thread; its copy is
    destroyed on the check's thread, so it may capture only what can be released from any
    thread (a safe pointer, a shared flag).
*/
class UpdateChecker
{
public:
    struct Result
    {
        bool updateAvailable = false;
        juce::String latestVersion;   // empty on failure
        juce::String error;           // empty on success
    };

    using Callback = std::function<void (Result)>;

    UpdateChecker();
    ~UpdateChecker();

    void checkAsync (Callback onResult);

    /** Suppresses the result of every check started so far, also one already posted. */
    void cancel();

    /** True when `version` (major.minor[.patch], read like atol) is newer than the running version. */
    static bool isNewerThanCurrent (const juce::String& version);

    /** The running version, as the plug-in reports it to the host. */
    static juce::String getCurrentVersion();

    /** The addresses on the update server of the settings. */
    static juce::String getVersionDocumentUrl();
    static juce::String getChangelogUrl();
    static juce::String getDownloadUrl();

    /** The result of one response body (empty text: nothing was read). For the check's thread and tests. */
    static Result parseVersionDocument (const juce::String& body);

    /** The result of the bytes the server sent, as the check reads them (at most
        maximumBodyBytes + 1 of them): too long, not text, or a version document. Any thread. */
    static Result readReplyBody (const juce::MemoryBlock& bytes);

    static const char* const couldNotConnect;
    static const char* const emptyResponse;
    static const char* const invalidResponse;
    static const char* const invalidVersion;

    /** The largest body read; a longer one is not a version document. */
    static constexpr int maximumBodyBytes = 64 * 1024;

    /** Makes every later thread start fail, as when the system has none to give. Tests only. */
    static void setThreadStartsFailForTesting (bool shouldFail);

    /** How long JUCE's shutdown in the module waits for running checks (12 s). Tests only. */
    static void setStopWaitForTesting (int milliseconds);

    struct RunningState;   // shared by the checks of this module and their threads

private:
    struct UpdateCheckJob
    {
        Callback onResult;
        std::shared_ptr<std::atomic<bool>> cancelled;
        juce::String address;
        std::shared_ptr<RunningState> running;
    };

    static void performCheck (UpdateCheckJob& job);
    static void deliver (const UpdateCheckJob& job, const Result& result);

    std::shared_ptr<std::atomic<bool>> cancelFlag;

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
