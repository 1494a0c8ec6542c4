/*
 * Runs each request on a thread of its own and delivers one callback on the message thread. start
 * registers a Worker and launches run, which fetches the body, lets the reader turn it into an
 * outcome and posts that. The mutex guards the worker list, the shutdown flag and the open stream
 * pointers. Finished workers are joined at the next start, the rest in the destructor, which
 * cancels open streams first.
 */
#include "llm/LLMRequestRunner.h"

JUCE_IMPLEMENT_SINGLETON (LLMRequestRunner)

LLMRequestRunner::~LLMRequestRunner()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        shuttingDown = true;
        for (auto& worker : workers)
            if (worker->openStream != nullptr)
                worker->openStream->cancel();
    }

    // Joined without the mutex: the workers lock it in fetch and run, and would otherwise never
    // finish.
    for (auto& worker : workers)
        if (worker->thread.joinable())
            worker->thread.join();

    clearSingletonInstance();
}

void LLMRequestRunner::start (Request request, ReplyReader readReply, Callback onSuccess, Callback onError)
{
    joinFinishedWorkers();

    auto worker = std::make_unique<Worker>();
    // The Worker lives on the heap, so this reference stays good when the vector moves its
    // pointers.
    auto& w = *worker;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        workers.push_back (std::move (worker));
    }

    w.thread = std::thread ([this, &w, request = std::move (request), readReply = std::move (readReply),
                             onSuccess = std::move (onSuccess), onError = std::move (onError)]() mutable {
        run (w, request, readReply, std::move (onSuccess), std::move (onError));
        // Set last, since joinFinishedWorkers takes it as leave to join and destroy the worker.
        w.finished = true;
    });
}

int LLMRequestRunner::getNumRunningRequests() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    int running = 0;
    for (auto& worker : workers)
        if (! worker->finished)
            ++running;
    return running;
}

void LLMRequestRunner::joinFinishedWorkers()
{
    std::vector<std::unique_ptr<Worker>> finished;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        for (auto it = workers.begin(); it != workers.end();)
        {
            if ((*it)->finished)
            {
                finished.push_back (std::move (*it));
                it = workers.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    // A finished worker has at most its last instructions left; joining waits for them.
    for (auto& worker : finished)
        if (worker->thread.joinable())
            worker->thread.join();
}

void LLMRequestRunner::run (Worker& worker, const Request& request, const ReplyReader& readReply,
                            Callback onSuccess, Callback onError)
{
    const auto outcome = readReply (fetch (worker, request));

    {
        const std::lock_guard<std::mutex> guard (mutex);
        // During shutdown the outcome is dropped and neither callback runs.
        if (shuttingDown)
            return;
    }

    // The message owns both callbacks, so whatever they hold is released on the message thread.
    juce::MessageManager::callAsync ([outcome, onSuccess = std::move (onSuccess), onError = std::move (onError)] {
        const auto& callback = outcome.succeeded ? onSuccess : onError;
        if (callback)
            callback (outcome.text);
    });
}

std::optional<juce::String> LLMRequestRunner::fetch (Worker& worker, const Request& request)
{
    // Without parsing, the address goes out exactly as given (a query stays in the address).
    const auto url = juce::URL::createWithoutParsing (request.url).withPOSTData (request.body);
    auto stream = std::make_unique<juce::WebInputStream> (url, false);
    stream->withExtraHeaders (request.extraHeaders)
        .withConnectionTimeout (request.connectionTimeoutMs)
        .withNumRedirectsToFollow (request.numRedirectsToFollow);

    {
        const std::lock_guard<std::mutex> guard (mutex);
        // Test and registration share one lock: either the destructor finds the stream and cancels
        // it, or this sees the flag and never connects.
        if (shuttingDown)
            return std::nullopt;
        worker.openStream = stream.get();
    }

    std::optional<juce::String> body;
    // Runs without the lock, so the destructor can cancel a blocked read.
    if (stream->connect (nullptr) && ! stream->isError())
        body = stream->readEntireStreamAsString();

    const std::lock_guard<std::mutex> guard (mutex);
    // Cleared before the stream is destroyed, so the destructor cannot cancel one that is gone.
    worker.openStream = nullptr;
    return body;
}
