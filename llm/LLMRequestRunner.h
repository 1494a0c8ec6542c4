#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/** Runs language-model requests: one background thread per request, each of which POSTs once,
    reads the reply and hands exactly one result to the message thread.

    A request owns copies of everything it needs (address, body, headers, the reply reader, both
    callbacks) and knows nothing of the provider that started it, so a provider may be deleted as
    soon as it has started a request.

    The runner owns its threads. Its destructor cancels every open connection and joins every
    thread before it returns, so no thread outlives the code and data it runs on; a result that
    was not yet posted by then is dropped. The process-wide instance is deleted with JUCE's
    other DeletedAtShutdown objects, before the message manager goes away.

    `start` and the destructor: message thread. The reply reader: the request's own thread.
    Callbacks: message thread, through juce::MessageManager::callAsync.
*/
class LLMRequestRunner : private juce::DeletedAtShutdown
{
public:
    using Callback = std::function<void (const juce::String&)>;

    struct Request
    {
        juce::String url;   // sent as it stands; may carry a key, so never logged
        juce::String body;
        juce::String extraHeaders;
        int connectionTimeoutMs = 30000;
        int numRedirectsToFollow = 5;
    };

    /** What a reply reader decides: which callback runs, with which text. */
    struct Outcome
    {
        bool succeeded = false;
        juce::String text;
    };

    /** Turns the reply body (nothing when no connection could be made) into an outcome. Runs on
        the request's thread; it must touch only what it owns. */
    using ReplyReader = std::function<Outcome (const std::optional<juce::String>& body)>;

    LLMRequestRunner() = default;
    ~LLMRequestRunner() override;

    /** Starts one thread for the request and returns at once. */
    void start (Request request, ReplyReader readReply, Callback onSuccess, Callback onError);

    /** Requests whose thread has not finished yet. */
    int getNumRunningRequests() const;

    /** The instance the providers use: getInstance(). */
    JUCE_DECLARE_SINGLETON (LLMRequestRunner, false)

private:
    struct Worker
    {
        std::thread thread;
        std::atomic<bool> finished { false };
        juce::WebInputStream* openStream = nullptr;   // guarded by the runner's mutex
    };

    void run (Worker& worker, const Request& request, const ReplyReader& readReply,
              Callback onSuccess, Callback onError);
    std::optional<juce::String> fetch (Worker& worker, const Request& request);
    void joinFinishedWorkers();

    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Worker>> workers;
    bool shuttingDown = false;

    JUCE_DECLARE_NON_COPYABLE (LLMRequestRunner)
};
