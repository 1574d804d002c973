#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <atomic>
#include <chrono>
#include <thread>

namespace wexora {

// An HTTP peer on 127.0.0.1 that answers every request with one long generated body, from a thread of its own
// with blocking sockets, as a server in another process would: it sends only as fast as the client takes the
// data, so the client's memory and its event loop are measured alone. The body is never held whole.
class StreamingHttpPeer {
public:
    struct Script {
        int status = 200;
        qint64 bytes = 0;
        // Chunked transfer (no length declared); else with its Content-Length.
        bool chunked = false;
        qsizetype piece = 64 * 1024;
        // The pause after each piece (a drip), none by default.
        std::chrono::milliseconds interval{0};
    };

    explicit StreamingHttpPeer(Script script);
    ~StreamingHttpPeer();
    StreamingHttpPeer(const StreamingHttpPeer&) = delete;
    StreamingHttpPeer& operator=(const StreamingHttpPeer&) = delete;

    // "http://127.0.0.1:<port>" followed by `pathAndQuery`.
    QUrl url(const QString& pathAndQuery = QString()) const;
    // Body bytes handed to the connection so far, and the requests answered (or being answered).
    qint64 bodyBytesSent() const { return m_sent.load(); }
    int requests() const { return m_requests.load(); }

private:
    void run();
    void serve(int connection);

    Script m_script;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

} // namespace wexora
