/*
 * Answers HTTP requests on a loopback socket with replies the test has set up. One thread accepts
 * connections and starts a further thread for each; that thread reads one request, records it,
 * wakes any waiting test, then picks a reply, sits out its delay, sends it and closes the socket.
 * The mutex guards the recorded requests, the replies and the list of connection threads. Waits
 * for input and for a reply's delay go in short steps that look at the stopping flag, which lets
 * the destructor join the threads.
 */
#include "tests/support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace
{
    // Port 0 asks the kernel for a free port when the address is bound. Port and address are
    // stored in network byte order.
    sockaddr_in loopbackAddress (int port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        return address;
    }

    int boundPort (int socket)
    {
        sockaddr_in address {};
        socklen_t length = sizeof (address);
        if (getsockname (socket, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            return 0;
        return ntohs (address.sin_port);
    }

    bool sendAll (int socket, const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size())
        {
            // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise
            // SIGPIPE and by default end the test process. A partial send is normal; the loop
            // carries on from the first unsent byte.
            const auto n = ::send (socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += (size_t) n;
        }
        return true;
    }

    juce::String reasonPhrase (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 400: return "Bad Request";
            case 401: return "Unauthorized";
            case 404: return "Not Found";
            case 429: return "Too Many Requests";
            case 500: return "Internal Server Error";
            default: return "Status";
        }
    }
}

//==============================================================================
juce::String LocalHttpServer::Request::header (const juce::String& name) const
{
    for (auto& [key, value] : headers)
        if (key.equalsIgnoreCase (name))
            return value;
    return {};
}

int LocalHttpServer::Request::countHeaders (const juce::String& name) const
{
    int count = 0;
    for (auto& entry : headers)
        if (entry.first.equalsIgnoreCase (name))
            ++count;
    return count;
}

//==============================================================================
LocalHttpServer::LocalHttpServer()
{
    listenSocket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = loopbackAddress (0);
    if (listenSocket < 0
        || ::bind (listenSocket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenSocket, 64) != 0)
    {
        jassertfalse;   // no loopback socket for the test server
        return;
    }
    port = boundPort (listenSocket);
    acceptThread = std::thread ([this] { acceptConnections(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // Order matters: once the accept thread is joined, nothing else uses the listening socket or
    // adds connection threads, so the socket can be closed and the list emptied.
    stopping = true;
    if (acceptThread.joinable())
        acceptThread.join();
    if (listenSocket >= 0)
        ::close (listenSocket);

    std::vector<std::thread> threads;
    {
        // Take the threads out under the lock but join them without it, because serve() needs the
        // same mutex to finish and would otherwise deadlock with the join.
        const std::lock_guard<std::mutex> guard (mutex);
        threads.swap (connectionThreads);
    }
    for (auto& thread : threads)
        thread.join();
}

void LocalHttpServer::addReply (const Reply& reply)
{
    const std::lock_guard<std::mutex> guard (mutex);
    script.push_back (reply);
}

void LocalHttpServer::setDefaultReply (const Reply& reply)
{
    const std::lock_guard<std::mutex> guard (mutex);
    defaultReply = reply;
}

std::vector<LocalHttpServer::Request> LocalHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return requests;
}

int LocalHttpServer::getNumRequests() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return (int) requests.size();
}

bool LocalHttpServer::waitForRequests (int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (mutex);
    // The count covers requests since the server was built, and the condition is tested before
    // waiting, so requests already recorded return true at once. On timeout the result is whatever
    // the condition then says.
    return requestArrived.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                    [&] { return (int) requests.size() >= count; });
}

int LocalHttpServer::findRefusedPort()
{
    // Bound but never listening: the port stays reserved to nobody once closed.
    const int socket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = loopbackAddress (0);
    int result = 0;
    if (socket >= 0 && ::bind (socket, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        result = boundPort (socket);
    if (socket >= 0)
        ::close (socket);
    return result;
}

void LocalHttpServer::setReplyForPath (const juce::String& path, const Reply& reply)
{
    const std::lock_guard<std::mutex> guard (mutex);
    // Replace an existing entry instead of appending: takeReply() stops at the first match, so a
    // second entry for the path would have no effect.
    for (auto& [p, r] : pathReplies)
        if (p == path)
        {
            r = reply;
            return;
        }
    pathReplies.emplace_back (path, reply);
}

LocalHttpServer::Reply LocalHttpServer::takeReply (const juce::String& path)
{
    {
        // The inner scope releases the mutex before takeReply() locks it again; std::mutex is not
        // recursive. A path reply is copied and stays in place, so it does not use up the script.
        const std::lock_guard<std::mutex> guard (mutex);
        for (const auto& [p, r] : pathReplies)
            if (p == path)
                return r;
    }
    return takeReply();
}

LocalHttpServer::Reply LocalHttpServer::takeReply()
{
    const std::lock_guard<std::mutex> guard (mutex);
    if (script.empty())
        return defaultReply;
    auto reply = script.front();
    script.pop_front();
    return reply;
}

void LocalHttpServer::acceptConnections()
{
    while (! stopping)
    {
        pollfd descriptor { listenSocket, POLLIN, 0 };
        // The 50 ms timeout bounds how long a stop request goes unnoticed while no client
        // connects; timeouts and errors both lead back to the flag.
        if (::poll (&descriptor, 1, 50) <= 0)
            continue;

        const int connection = ::accept4 (listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;

        const std::lock_guard<std::mutex> guard (mutex);
        connectionThreads.emplace_back ([this, connection] { serve (connection); });
    }
}

void LocalHttpServer::serve (int socket)
{
    std::string received;
    // Appends one chunk to received. False means the server is stopping, the read failed or the
    // client closed its end, and the caller then drops the connection unanswered.
    auto readMore = [&]() -> bool {
        while (! stopping)
        {
            pollfd descriptor { socket, POLLIN, 0 };
            const auto ready = ::poll (&descriptor, 1, 50);
            if (ready < 0)
                return false;
            if (ready == 0)
                continue;
            char buffer[4096];
            const auto n = ::recv (socket, buffer, sizeof (buffer), 0);
            if (n <= 0)
                return false;
            received.append (buffer, (size_t) n);
            return true;
        }
        return false;
    };

    size_t headerEnd = std::string::npos;
    while ((headerEnd = received.find ("\r\n\r\n")) == std::string::npos)
        if (! readMore())
            return (void) ::close (socket);

    Request request;
    request.receivedAtMs = juce::Time::getMillisecondCounterHiRes();
    request.receivedAtTime = juce::Time::currentTimeMillis();
    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (received.data(), (int) headerEnd));
    // With POST /chat?n=1 HTTP/1.1 the target is /chat?n=1, the path /chat and the query n=1;
    // without a question mark the path is the whole target and the query is empty.
    auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.path = request.target.upToFirstOccurrenceOf ("?", false, false);
    request.query = request.target.fromFirstOccurrenceOf ("?", false, false);

    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].containsChar (':'))
            request.headers.emplace_back (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                                          lines[i].fromFirstOccurrenceOf (":", false, false).trim());

    // A client that sent this header may hold its body back until the interim response arrives.
    if (request.header ("Expect").equalsIgnoreCase ("100-continue"))
        sendAll (socket, "HTTP/1.1 100 Continue\r\n\r\n");

    // A missing or negative length counts as 0, so the body is then empty. With headerEnd at 100
    // and a length of 20 the loop reads on until 124 bytes are there, 4 of them the blank line.
    const auto bodyLength = (size_t) juce::jmax (0, request.header ("Content-Length").getIntValue());
    const auto bodyStart = headerEnd + 4;
    while (received.size() < bodyStart + bodyLength)
        if (! readMore())
            return (void) ::close (socket);
    request.body = juce::String::fromUTF8 (received.data() + bodyStart, (int) bodyLength);

    {
        // Recorded before the reply is chosen and delayed, so a test can see the request while its
        // client still waits.
        const std::lock_guard<std::mutex> guard (mutex);
        requests.push_back (request);
    }
    requestArrived.notify_all();

    const auto reply = takeReply (request.path);
    // A delay of 25 ms sleeps three steps, 30 ms, unless the server stops first; then the
    // connection closes without an answer.
    for (int waited = 0; waited < reply.delayMs && ! stopping; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    if (! stopping)
    {
        // Content-Length counts bytes, so the text is turned into UTF-8 before it is measured: one
        // é counts as 2.
        const auto body = reply.body.toStdString();
        juce::String head;
        head << "HTTP/1.1 " << reply.status << " " << reasonPhrase (reply.status) << "\r\n"
             << "Content-Type: " << reply.contentType << "\r\n"
             << "Content-Length: " << (int) body.size() << "\r\n"
             << "Connection: close\r\n\r\n";
        sendAll (socket, head.toStdString() + body);
    }
    ::close (socket);
}

//==============================================================================
juce::String LocalHttpServer::chatCompletionsReply (const juce::String& text)
{
    // juce::var holds these objects by reference count, so each is freed with the tree it is put
    // into and needs no delete.
    auto* message = new juce::DynamicObject();
    message->setProperty ("role", "assistant");
    message->setProperty ("content", text);
    auto* choice = new juce::DynamicObject();
    choice->setProperty ("index", 0);
    choice->setProperty ("message", juce::var (message));
    choice->setProperty ("finish_reason", "stop");
    auto* reply = new juce::DynamicObject();
    reply->setProperty ("object", "chat.completion");
    reply->setProperty ("choices", juce::Array<juce::var> { juce::var (choice) });
    return juce::JSON::toString (juce::var (reply), true);
}

juce::String LocalHttpServer::generateContentReply (const juce::String& text)
{
    auto* part = new juce::DynamicObject();
    part->setProperty ("text", text);
    auto* content = new juce::DynamicObject();
    content->setProperty ("role", "model");
    content->setProperty ("parts", juce::Array<juce::var> { juce::var (part) });
    auto* candidate = new juce::DynamicObject();
    candidate->setProperty ("content", juce::var (content));
    candidate->setProperty ("finishReason", "STOP");
    auto* reply = new juce::DynamicObject();
    reply->setProperty ("candidates", juce::Array<juce::var> { juce::var (candidate) });
    return juce::JSON::toString (juce::var (reply), true);
}

juce::String LocalHttpServer::userPromptOf (const Request& request)
{
    const auto body = juce::JSON::parse (request.body);

    // Each user message overwrites the one before, which leaves the last. A messages array settles
    // the format even if no user message is in it; the result is then empty.
    if (auto* messages = body["messages"].getArray())
    {
        juce::String text;
        for (auto& message : *messages)
            if (message["role"].toString() == "user")
                text = message["content"].toString();
        return text;
    }

    if (auto* contents = body["contents"].getArray(); contents != nullptr && ! contents->isEmpty())
        if (auto* parts = contents->getFirst()["parts"].getArray(); parts != nullptr && ! parts->isEmpty())
            return parts->getFirst()["text"].toString();

    return {};
}
