#include "support/StreamingHttpPeer.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wexora {

namespace {

// Everything, or false once the client has gone.
bool sendAll(int socket, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(socket, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Waits for the socket to be readable for up to `ms`; false on time-out.
bool readable(int socket, int ms)
{
    pollfd entry{.fd = socket, .events = POLLIN, .revents = 0};
    return ::poll(&entry, 1, ms) > 0;
}

} // namespace

StreamingHttpPeer::StreamingHttpPeer(Script script) : m_script(script)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "the streaming peer could not listen on 127.0.0.1";
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

StreamingHttpPeer::~StreamingHttpPeer()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

QUrl StreamingHttpPeer::url(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port) + pathAndQuery);
}

void StreamingHttpPeer::run()
{
    while (!m_stopping) {
        if (!readable(m_listener, 20))
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serve(connection);
        ::close(connection);
    }
}

void StreamingHttpPeer::serve(int connection)
{
    // The request: its head, then as many body bytes as it declares.
    QByteArray request;
    qsizetype headEnd = -1;
    while (headEnd < 0) {
        if (m_stopping || !readable(connection, 20))
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, n);
        headEnd = request.indexOf("\r\n\r\n");
    }
    qint64 declared = 0;
    for (const QByteArray& line : request.left(headEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            declared = line.mid(15).trimmed().toLongLong();
    }
    qint64 bodyRead = request.size() - (headEnd + 4);
    while (bodyRead < declared && !m_stopping) {
        if (!readable(connection, 20))
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        bodyRead += n;
    }
    ++m_requests;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_script.status) + " Status\r\nConnection: close\r\n";
    head += m_script.chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                             : "Content-Length: " + QByteArray::number(m_script.bytes) + "\r\n";
    head += "Content-Type: application/json\r\n\r\n";
    if (!sendAll(connection, head))
        return;
    qint64 remaining = m_script.bytes;
    const QByteArray piece(m_script.piece, 'x');
    while (remaining > 0 && !m_stopping) {
        const qsizetype size = static_cast<qsizetype>(std::min<qint64>(piece.size(), remaining));
        const QByteArray body = piece.left(size);
        if (!sendAll(connection, m_script.chunked ? QByteArray::number(size, 16) + "\r\n" + body + "\r\n" : body))
            return;
        remaining -= size;
        m_sent += size;
        if (m_script.interval.count() > 0)
            std::this_thread::sleep_for(m_script.interval);
    }
    if (m_script.chunked && remaining == 0)
        sendAll(connection, "0\r\n\r\n");
}

} // namespace wexora
