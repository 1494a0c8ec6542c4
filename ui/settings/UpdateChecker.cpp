#include "ui/settings/UpdateChecker.h"

#include "core/OutsideJson.h"
#include "core/OutsideText.h"
#include "core/PluginLogger.h"
#include "core/SettingsManager.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#ifndef MELVANTA_VERSION_TAG
#define MELVANTA_VERSION_TAG "1.1.6"
#endif

const char* const UpdateChecker::couldNotConnect = "Could not connect to update server";
const char* const UpdateChecker::emptyResponse = "Empty response from update server";
const char* const UpdateChecker::invalidResponse = "Invalid response from update server";
const char* const UpdateChecker::invalidVersion = "Invalid version in server response";

/** What the checks of this module share: their count and their requests. Each check thread holds
    it, so it lives until the last of them has left, also one still running after the wait at
    shutdown (a name lookup cannot be cancelled). */
struct UpdateChecker::RunningState
{
    /** False once closed: no new check may start. */
    bool enter()
    {
        std::lock_guard<std::mutex> guard (mutex);
        if (closing)
            return false;
        ++count;
        return true;
    }

    void leave()
    {
        std::lock_guard<std::mutex> guard (mutex);
        --count;
        changed.notify_all();
    }

    /** Registers the request that may have to be cancelled; false once closed. */
    bool track (juce::WebInputStream* stream)
    {
        std::lock_guard<std::mutex> guard (mutex);
        if (stream != nullptr)
            streams.insert (stream);
        return ! closing;
    }

    void untrack (juce::WebInputStream* stream)
    {
        std::lock_guard<std::mutex> guard (mutex);
        streams.erase (stream);
    }

    bool isClosing()
    {
        std::lock_guard<std::mutex> guard (mutex);
        return closing;
    }

    /** Cancels the running requests and waits at most `wait` for their threads to leave. */
    void close (std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock (mutex);
        closing = true;
        for (auto* stream : streams)
            stream->cancel();
        changed.wait_for (lock, wait, [this] { return count == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::set<juce::WebInputStream*> streams;
    int count = 0;
    bool closing = false;
};

namespace
{
    std::atomic<bool> threadStartsFail { false };
    std::atomic<int> stopWaitMs { 12000 };

    /** The checks started since JUCE last started in this module. A check thread runs the
        module's code, so the module must not go while one runs: when JUCE shuts down (the
        module's last editor and processor are gone) this cancels their requests and waits for
        the threads to end. */
    class RunningChecks : private juce::DeletedAtShutdown
    {
    public:
        static std::shared_ptr<UpdateChecker::RunningState> get()
        {
            std::lock_guard<std::mutex> guard (creation());
            if (instance == nullptr)
                instance = new RunningChecks();
            return instance->state;
        }

    private:
        RunningChecks() = default;

        ~RunningChecks() override
        {
            state->close (std::chrono::milliseconds (stopWaitMs.load()));
            std::lock_guard<std::mutex> guard (creation());
            instance = nullptr;
        }

        static std::mutex& creation()
        {
            static std::mutex mutex;
            return mutex;
        }

        static inline RunningChecks* instance = nullptr;
        const std::shared_ptr<UpdateChecker::RunningState> state = std::make_shared<UpdateChecker::RunningState>();
    };

    struct Triple
    {
        long major = 0, minor = 0, patch = 0;
        bool valid = false;
    };

    // Parts split at every full stop, empty ones included; each read as atol reads it.
    Triple readVersion (const juce::String& text)
    {
        juce::StringArray parts;
        int start = 0;
        for (;;)
        {
            const auto dot = text.indexOfChar (start, '.');
            parts.add (text.substring (start, dot < 0 ? text.length() : dot));
            if (dot < 0)
                break;
            start = dot + 1;
        }

        Triple t;
        if (parts.size() < 2)
            return t;
        const auto number = [] (const juce::String& part) { return std::atol (part.toRawUTF8()); };
        t.major = number (parts[0]);
        t.minor = number (parts[1]);
        t.patch = parts.size() >= 3 ? number (parts[2]) : 0;
        t.valid = true;
        return t;
    }

    juce::String serverBase()
    {
        return SettingsManager::getInstance().getUpdateServerUrl().trimCharactersAtEnd ("/");
    }
}

UpdateChecker::UpdateChecker() : cancelFlag (std::make_shared<std::atomic<bool>> (false)) {}

UpdateChecker::~UpdateChecker()
{
    cancel();
}

juce::String UpdateChecker::getCurrentVersion() { return MELVANTA_VERSION_TAG; }
juce::String UpdateChecker::getVersionDocumentUrl() { return serverBase() + "/downloads/version.json"; }
juce::String UpdateChecker::getChangelogUrl() { return serverBase() + "/downloads/changelog.txt"; }
juce::String UpdateChecker::getDownloadUrl() { return serverBase() + "/downloads/Melvanta.exe"; }

bool UpdateChecker::isNewerThanCurrent (const juce::String& version)
{
    const auto v = readVersion (version);
    const auto current = readVersion (getCurrentVersion());
    if (! v.valid)
        return false;
    if (v.major != current.major)
        return v.major > current.major;
    if (v.minor != current.minor)
        return v.minor > current.minor;
    return v.patch > current.patch;
}

void UpdateChecker::setThreadStartsFailForTesting (bool shouldFail)
{
    threadStartsFail = shouldFail;
}

void UpdateChecker::setStopWaitForTesting (int milliseconds)
{
    stopWaitMs = milliseconds;
}

void UpdateChecker::checkAsync (Callback onResult)
{
    auto job = std::make_unique<UpdateCheckJob>();
    job->onResult = std::move (onResult);
    job->cancelled = cancelFlag;
    job->address = getVersionDocumentUrl();
    job->running = RunningChecks::get();

    try
    {
        if (threadStartsFail || ! job->running->enter())
            throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));

        try
        {
            std::thread ([j = job.get(), running = job->running] {
                {
                    std::unique_ptr<UpdateCheckJob> owned (j);
                    performCheck (*owned);
                }
                running->leave();
            })
                .detach();
            job.release();
        }
        catch (const std::system_error&)
        {
            job->running->leave();
            throw;
        }
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the check fails as an unreachable server would, and the host lives on.
        Result result;
        result.error = couldNotConnect;
        PluginLogger::getInstance().info ("Update check failed: " + result.error + " (no thread could be started)");
        deliver (*job, result);
    }
}

void UpdateChecker::cancel()
{
    cancelFlag->store (true);
    cancelFlag = std::make_shared<std::atomic<bool>> (false);
}

UpdateChecker::Result UpdateChecker::parseVersionDocument (const juce::String& body)
{
    Result result;
    if (body.isEmpty())
    {
        result.error = emptyResponse;
        return result;
    }

    const auto parsed = body.getNumBytesAsUTF8() > (size_t) maximumBodyBytes ? juce::var() : OutsideJson::parse (body);
    auto* object = parsed.getDynamicObject();
    if (object == nullptr || parsed.isArray() || ! object->hasProperty ("version") || object->getProperty ("version").isVoid())
    {
        result.error = invalidResponse;
        return result;
    }

    // Text or a number; an object or a list would come out as its address in memory.
    const auto version = object->getProperty ("version");
    const bool scalar = version.isString() || version.isInt() || version.isInt64() || version.isDouble() || version.isBool();
    result.latestVersion = scalar ? version.toString() : juce::String();
    if (result.latestVersion.isEmpty())
    {
        result.error = invalidVersion;
        return result;
    }

    result.updateAvailable = isNewerThanCurrent (result.latestVersion);
    return result;
}

UpdateChecker::Result UpdateChecker::readReplyBody (const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() > (size_t) maximumBodyBytes)
        return { false, {}, invalidResponse };

    // Bytes that are not whole UTF-8 would be read past their end, and read one way by the
    // check before parsing and another by the parser.
    return parseVersionDocument (textFromOutsideBytes (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
}

void UpdateChecker::performCheck (UpdateCheckJob& job)
{
    const auto address = job.address + "?t=" + juce::String (juce::Time::currentTimeMillis());

    // A name under the reserved ".invalid" domain (the placeholder of a fresh settings file)
    // never resolves: no lookup is sent for it.
    const auto host = juce::URL (address).getDomain().upToFirstOccurrenceOf (":", false, false).toLowerCase();
    const bool reserved = host.endsWith (".invalid") || host == "invalid";

    juce::WebInputStream stream (juce::URL (address), false);
    stream.withConnectionTimeout (10000).withNumRedirectsToFollow (5);
    const bool connected = ! reserved && job.running->track (&stream) && stream.connect (nullptr) && ! stream.isError();

    Result result;
    if (! connected)
    {
        result.error = couldNotConnect;
    }
    else
    {
        // One byte past the limit tells a huge body from one that just fits.
        juce::MemoryBlock bytes;
        stream.readIntoMemoryBlock (bytes, maximumBodyBytes + 1);
        result = readReplyBody (bytes);
    }
    job.running->untrack (&stream);

    if (result.error.isNotEmpty())
        PluginLogger::getInstance().info ("Update check failed: " + result.error);
    else
        PluginLogger::getInstance().info ("Update check: remote=" + result.latestVersion
                                          + " available=" + (result.updateAvailable ? "yes" : "no"));
    deliver (job, result);
}

void UpdateChecker::deliver (const UpdateCheckJob& job, const Result& result)
{
    if (job.cancelled->load() || job.running->isClosing())
        return;

    juce::MessageManager::callAsync ([callback = job.onResult, result, flag = job.cancelled] {
        if (! flag->load() && callback)
            callback (result);
    });
}
