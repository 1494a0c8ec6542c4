#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

/** A small HTTP/1.1 server on 127.0.0.1 for tests of code that talks to web services. It
    records every request it receives and answers each with the next scripted reply, or with
    the default reply once the script has run out. Every connection is served on its own
    thread and closed after one answer.

    Any thread. The destructor stops serving and joins its threads, also while a delayed reply
    is still waiting.
*/
class LocalHttpServer
{
public:
    struct Request
    {
        juce::String method;
        juce::String target;   // path and query as sent
        juce::String path;
        juce::String query;   // without "?"
        std::vector<std::pair<juce::String, juce::String>> headers;
        juce::String body;
        double receivedAtMs = 0.0;        // juce::Time::getMillisecondCounterHiRes() when its head was read
        juce::int64 receivedAtTime = 0;   // the same moment as juce::Time::currentTimeMillis()

        /** The first header of that name (ignoring case), or an empty text. */
        juce::String header (const juce::String& name) const;
        int countHeaders (const juce::String& name) const;
    };

    struct Reply
    {
        int status = 200;
        juce::String body = "{}";
        juce::String contentType = "application/json";
        int delayMs = 0;
    };

    LocalHttpServer();
    ~LocalHttpServer();

    int getPort() const noexcept { return port; }
    juce::String getBaseUrl() const { return "http://127.0.0.1:" + juce::String (port); }

    void addReply (const Reply& reply);
    void setDefaultReply (const Reply& reply);

    /** Answers every request for `path` (without its query) with `reply`, before the script
        and the default reply are asked. */
    void setReplyForPath (const juce::String& path, const Reply& reply);

    std::vector<Request> getRequests() const;
    int getNumRequests() const;

    /** Waits until at least `count` requests have been received; true when they have. */
    bool waitForRequests (int count, int timeoutMs = 10000) const;

    /** Reply bodies in the two language-model wire formats, carrying `text` as the model's answer. */
    static juce::String chatCompletionsReply (const juce::String& text);
    static juce::String generateContentReply (const juce::String& text);

    /** The text of the last "user" message of a chat-completions request body, or of the first
        part of a generateContent request body; empty when the body is neither. */
    static juce::String userPromptOf (const Request& request);

    /** A port on 127.0.0.1 where nothing listens: connecting to it is refused. */
    static int findRefusedPort();

private:
    void acceptConnections();
    void serve (int socket);
    Reply takeReply();
    Reply takeReply (const juce::String& path);

    int listenSocket = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::thread acceptThread;

    mutable std::mutex mutex;
    mutable std::condition_variable requestArrived;
    std::vector<Request> requests;
    std::deque<Reply> script;
    Reply defaultReply;
    std::vector<std::pair<juce::String, Reply>> pathReplies;
    std::vector<std::thread> connectionThreads;

    JUCE_DECLARE_NON_COPYABLE (LocalHttpServer)
};
