#include "support/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wexora {

namespace {

// Limits that only guard against a runaway client; tests stay far below them.
constexpr qsizetype kMaxHeadBytes = 1 << 20;
constexpr qint64 kMaxBodyBytes = qint64(64) << 20;

enum class ChunkedResult { Incomplete, Done, Malformed };

// Decodes a chunked body from the start of `data`. On Done, `consumed` is the length of the
// encoded body including the trailer section.
ChunkedResult decodeChunked(const QByteArray& data, QByteArray& body, qsizetype& consumed)
{
    body.clear();
    qsizetype pos = 0;
    while (true) {
        const auto lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0) {
            return data.size() - pos > 1024 ? ChunkedResult::Malformed : ChunkedResult::Incomplete;
        }
        QByteArray sizeField = data.mid(pos, lineEnd - pos);
        if (const auto extension = sizeField.indexOf(';'); extension >= 0) {
            sizeField.truncate(extension);
        }
        sizeField = sizeField.trimmed();
        bool ok = false;
        const qint64 size = sizeField.toLongLong(&ok, 16);
        if (!ok || sizeField.isEmpty() || sizeField.startsWith('-') || size > kMaxBodyBytes ||
            body.size() + size > kMaxBodyBytes) {
            return ChunkedResult::Malformed;
        }
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailer fields, ended by an empty line.
            while (true) {
                const auto end = data.indexOf("\r\n", pos);
                if (end < 0) {
                    return ChunkedResult::Incomplete;
                }
                if (end == pos) {
                    consumed = pos + 2;
                    return ChunkedResult::Done;
                }
                pos = end + 2;
            }
        }
        if (data.size() - pos < size + 2) {
            return ChunkedResult::Incomplete;
        }
        body.append(data.constData() + pos, size);
        if (data.mid(pos + size, 2) != "\r\n") {
            return ChunkedResult::Malformed;
        }
        pos += size + 2;
    }
}

bool hasToken(const QByteArray& headerValue, QByteArrayView token)
{
    for (const auto& part : headerValue.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool statusHasNoBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

} // namespace

struct LoopbackHttpServer::Pending {
    quint64 sequence = 0;
    ScriptedResponse response;
    bool ready = false;
    bool closeAfter = false;
    bool headRequest = false;
    bool counted = true; // false for the server's own 400 answers to malformed input
};

struct LoopbackHttpServer::Connection {
    int id = 0;
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    bool haveHead = false;
    RecordedRequest current;
    qint64 contentLength = 0;
    bool parsing = false;
    bool closing = false;
    std::deque<Pending> pending;
    // A streamed answer under way: what is left of its body, and how it goes out.
    struct Stream {
        qint64 remaining = 0;
        bool chunked = false;
        qsizetype piece = 0;
        std::chrono::milliseconds interval{0};
        QTimer* timer = nullptr;
    };
    std::optional<Stream> stream;
};

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::acceptConnections);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        ADD_FAILURE() << "LoopbackHttpServer could not listen on 127.0.0.1: " << m_server->errorString().toStdString();
    }
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_server->close();
    for (auto& [id, connection] : m_connections) {
        disconnect(connection->socket, nullptr, this, nullptr);
        connection->socket->abort();
    }
    m_connections.clear();
}

bool LoopbackHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const
{
    return QUrl(baseUrl().toString() + pathAndQuery);
}

QByteArray LoopbackHttpServer::routeKey(const QByteArray& method, const QByteArray& path)
{
    return method.toUpper() + ' ' + path;
}

void LoopbackHttpServer::respond(const QByteArray& method, const QByteArray& path, ScriptedResponse response)
{
    auto& route = m_routes[routeKey(method, path)];
    route.handler = nullptr;
    route.queue.clear();
    route.queue.push_back(std::move(response));
}

void LoopbackHttpServer::enqueue(const QByteArray& method, const QByteArray& path, ScriptedResponse response)
{
    auto& route = m_routes[routeKey(method, path)];
    route.handler = nullptr;
    route.queue.push_back(std::move(response));
}

void LoopbackHttpServer::handle(const QByteArray& method, const QByteArray& path, Handler handler)
{
    auto& route = m_routes[routeKey(method, path)];
    route.queue.clear();
    route.handler = std::move(handler);
}

void LoopbackHttpServer::clearRoutes()
{
    m_routes.clear();
}

QList<RecordedRequest> LoopbackHttpServer::requests() const
{
    return m_requests;
}

QList<RecordedRequest> LoopbackHttpServer::requestsTo(const QByteArray& method, const QByteArray& path) const
{
    QList<RecordedRequest> matching;
    for (const auto& request : m_requests) {
        if (request.method.compare(method, Qt::CaseInsensitive) == 0 && request.path() == path) {
            matching.append(request);
        }
    }
    return matching;
}

qsizetype LoopbackHttpServer::requestCount() const
{
    return m_requests.size();
}

void LoopbackHttpServer::clearRequests()
{
    m_requests.clear();
}

int LoopbackHttpServer::inFlight() const
{
    return m_inFlight;
}

int LoopbackHttpServer::maxInFlight() const
{
    return m_maxInFlight;
}

void LoopbackHttpServer::resetMaxInFlight()
{
    m_maxInFlight = m_inFlight;
}

int LoopbackHttpServer::connectionsAccepted() const
{
    return m_nextConnectionId;
}

int LoopbackHttpServer::openConnections() const
{
    return static_cast<int>(m_connections.size());
}

LoopbackHttpServer::Connection* LoopbackHttpServer::find(int connectionId)
{
    const auto it = m_connections.find(connectionId);
    return it == m_connections.end() ? nullptr : it->second.get();
}

void LoopbackHttpServer::acceptConnections()
{
    while (m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        const int id = ++m_nextConnectionId;
        auto connection = std::make_unique<Connection>();
        connection->id = id;
        connection->socket = socket;
        m_connections.emplace(id, std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { readFrom(id); });
        // Queued: abort() reports the disconnect synchronously, in the middle of a flush.
        connect(
            socket, &QTcpSocket::disconnected, this, [this, id] { dropConnection(id); }, Qt::QueuedConnection);
        if (socket->bytesAvailable() > 0) {
            readFrom(id);
        }
    }
}

void LoopbackHttpServer::readFrom(int connectionId)
{
    Connection* connection = find(connectionId);
    if (!connection) {
        return;
    }
    const QByteArray data = connection->socket->readAll();
    if (connection->closing) {
        return;
    }
    connection->buffer.append(data);
    // A handler that spins the event loop can bring us back here; the outer call keeps parsing.
    if (!connection->parsing) {
        parseRequests(connectionId);
    }
}

void LoopbackHttpServer::parseRequests(int connectionId)
{
    Connection* connection = find(connectionId);
    if (!connection) {
        return;
    }
    connection->parsing = true;
    while (connection && !connection->closing) {
        auto& buffer = connection->buffer;
        if (!connection->haveHead) {
            // Empty lines before a request line are allowed.
            qsizetype skip = 0;
            while (skip < buffer.size() && (buffer[skip] == '\r' || buffer[skip] == '\n')) {
                ++skip;
            }
            buffer.remove(0, skip);
            const auto crlfEnd = buffer.indexOf("\n\r\n");
            const auto lfEnd = buffer.indexOf("\n\n");
            qsizetype headEnd = -1;
            qsizetype bodyStart = -1;
            if (crlfEnd >= 0 && (lfEnd < 0 || crlfEnd < lfEnd)) {
                headEnd = crlfEnd;
                bodyStart = crlfEnd + 3;
            } else if (lfEnd >= 0) {
                headEnd = lfEnd;
                bodyStart = lfEnd + 2;
            }
            if (headEnd < 0) {
                if (buffer.size() > kMaxHeadBytes) {
                    rejectMalformed(*connection);
                }
                break;
            }
            const QByteArray head = buffer.left(headEnd);
            buffer.remove(0, bodyStart);

            QList<QByteArray> lines = head.split('\n');
            for (auto& line : lines) {
                if (line.endsWith('\r')) {
                    line.chop(1);
                }
            }
            const QList<QByteArray> requestLine = lines.front().split(' ');
            // Origin form ("/path"), or absolute form ("http://host/path") when a client uses the server as its
            // HTTP proxy; the route is then the whole address.
            if (requestLine.size() != 3 || requestLine[0].isEmpty() ||
                !(requestLine[1].startsWith('/') || requestLine[1].startsWith("http://")) ||
                !requestLine[2].startsWith("HTTP/1.")) {
                rejectMalformed(*connection);
                break;
            }
            RecordedRequest request;
            request.method = requestLine[0];
            request.target = requestLine[1];
            request.version = requestLine[2];
            request.connectionId = connection->id;
            bool malformed = false;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const auto colon = lines[i].indexOf(':');
                if (colon <= 0 || lines[i].left(colon).contains(' ') || lines[i].left(colon).contains('\t')) {
                    malformed = true;
                    break;
                }
                request.headers.append({lines[i].left(colon), lines[i].mid(colon + 1).trimmed()});
            }
            if (malformed) {
                rejectMalformed(*connection);
                break;
            }
            const QList<QByteArray> codings = request.header("Transfer-Encoding").split(',');
            request.chunked = codings.back().trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
            connection->contentLength = 0;
            if (!request.chunked && request.hasHeader("Content-Length")) {
                bool ok = false;
                const QByteArray declared = request.header("Content-Length");
                connection->contentLength = declared.toLongLong(&ok);
                if (!ok || declared.startsWith('-') || declared.startsWith('+') ||
                    connection->contentLength > kMaxBodyBytes) {
                    rejectMalformed(*connection);
                    break;
                }
            }
            if (hasToken(request.header("Expect"), "100-continue") && connection->pending.empty()) {
                connection->socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            connection->current = std::move(request);
            connection->haveHead = true;
        }

        auto& request = connection->current;
        if (request.chunked) {
            qsizetype consumed = 0;
            const auto result = decodeChunked(buffer, request.body, consumed);
            if (result == ChunkedResult::Incomplete) {
                break;
            }
            if (result == ChunkedResult::Malformed) {
                rejectMalformed(*connection);
                break;
            }
            buffer.remove(0, consumed);
        } else {
            if (buffer.size() < connection->contentLength) {
                break;
            }
            request.body = buffer.left(connection->contentLength);
            buffer.remove(0, connection->contentLength);
        }
        connection->haveHead = false;
        dispatch(*connection, std::move(request));
        // The handler may have run the event loop; the connection may be gone.
        connection = find(connectionId);
    }
    if (connection) {
        connection->parsing = false;
    }
}

void LoopbackHttpServer::dispatch(Connection& connection, RecordedRequest request)
{
    const int connectionId = connection.id;
    const quint64 sequence = ++m_nextSequence;
    Pending pending;
    pending.sequence = sequence;
    pending.headRequest = request.method == "HEAD";
    const QByteArray connectionHeader = request.header("Connection");
    pending.closeAfter =
        request.version == "HTTP/1.0" ? !hasToken(connectionHeader, "keep-alive") : hasToken(connectionHeader, "close");
    connection.pending.push_back(std::move(pending));
    m_requests.append(request);
    ++m_inFlight;
    m_maxInFlight = std::max(m_maxInFlight, m_inFlight);

    ScriptedResponse response = responseFor(request);
    emit requestReceived(request);

    Connection* live = find(connectionId);
    if (!live) {
        return;
    }
    auto it = std::find_if(live->pending.begin(), live->pending.end(),
                           [sequence](const Pending& p) { return p.sequence == sequence; });
    if (it == live->pending.end()) {
        return;
    }
    const auto action = response.action;
    const auto delay = response.delay;
    it->response = std::move(response);
    if (action == ScriptedResponse::Action::Hang) {
        return;
    }
    if (delay.count() > 0) {
        QTimer::singleShot(delay, Qt::PreciseTimer, this,
                           [this, connectionId, sequence] { markReady(connectionId, sequence); });
        return;
    }
    it->ready = true;
    flush(*live);
}

ScriptedResponse LoopbackHttpServer::responseFor(const RecordedRequest& request)
{
    const auto routeIt = m_routes.find(routeKey(request.method, request.path()));
    if (routeIt == m_routes.end()) {
        return ScriptedResponse::answer(404, "no route for " + request.method + ' ' + request.path(), "text/plain");
    }
    auto& route = routeIt->second;
    if (route.handler) {
        // Copied: the handler may replace the route while it runs.
        const Handler handler = route.handler;
        try {
            return handler(request);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "LoopbackHttpServer handler threw: " << error.what();
        } catch (...) {
            ADD_FAILURE() << "LoopbackHttpServer handler threw";
        }
        return ScriptedResponse::answer(500, "handler threw", "text/plain");
    }
    if (route.queue.empty()) {
        return ScriptedResponse::answer(404, "route has no responses", "text/plain");
    }
    ScriptedResponse response = route.queue.front();
    if (route.queue.size() > 1) {
        route.queue.pop_front();
    }
    return response;
}

void LoopbackHttpServer::rejectMalformed(Connection& connection)
{
    Pending pending;
    pending.sequence = ++m_nextSequence;
    pending.response = ScriptedResponse::answer(400, "malformed request", "text/plain");
    pending.ready = true;
    pending.closeAfter = true;
    pending.counted = false;
    connection.pending.push_back(std::move(pending));
    connection.buffer.clear();
    connection.haveHead = false;
    flush(connection);
    // Nothing more is read from a connection that sent garbage.
    connection.closing = true;
}

void LoopbackHttpServer::markReady(int connectionId, quint64 sequence)
{
    Connection* connection = find(connectionId);
    if (!connection) {
        return;
    }
    for (auto& pending : connection->pending) {
        if (pending.sequence == sequence) {
            pending.ready = true;
            flush(*connection);
            return;
        }
    }
}

void LoopbackHttpServer::flush(Connection& connection)
{
    while (!connection.pending.empty() && connection.pending.front().ready) {
        Pending pending = std::move(connection.pending.front());
        connection.pending.pop_front();
        if (pending.counted) {
            --m_inFlight;
        }
        const ScriptedResponse& response = pending.response;
        QTcpSocket* socket = connection.socket;
        switch (response.action) {
        case ScriptedResponse::Action::Reset:
            connection.closing = true;
            socket->abort();
            return;
        case ScriptedResponse::Action::Raw:
            connection.closing = true;
            socket->write(response.raw);
            socket->disconnectFromHost();
            return;
        case ScriptedResponse::Action::Hang:
            return; // never marked ready
        case ScriptedResponse::Action::Stream:
            startStream(connection, response);
            return;
        case ScriptedResponse::Action::Answer:
            break;
        }

        const bool withBody = !pending.headRequest && !statusHasNoBody(response.status);
        bool close = pending.closeAfter;
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
            (response.reason.isEmpty() ? ScriptedResponse::standardReason(response.status) : response.reason) + "\r\n";
        bool hasLength = false;
        bool hasConnection = false;
        for (const auto& [name, value] : response.headers) {
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                hasLength = true;
                // A declared length that differs from the body (a truncated answer) can only end
                // with the connection.
                if (value.trimmed().toLongLong() != response.body.size()) {
                    close = true;
                }
            }
            if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
                hasConnection = true;
                close = close || hasToken(value, "close");
            }
            out += name + ": " + value + "\r\n";
        }
        if (!hasLength && !statusHasNoBody(response.status)) {
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        }
        if (close && !hasConnection) {
            out += "Connection: close\r\n";
        }
        out += "\r\n";
        if (withBody) {
            out += response.body;
        }
        socket->write(out);
        if (close) {
            connection.closing = true;
            socket->disconnectFromHost();
            return;
        }
    }
}

void LoopbackHttpServer::startStream(Connection& connection, const ScriptedResponse& response)
{
    // Whatever follows on this connection waits for good: the stream ends by closing it.
    connection.closing = true;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      ScriptedResponse::standardReason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += response.chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                             : "Content-Length: " + QByteArray::number(response.streamBytes) + "\r\n";
    head += "Connection: close\r\n\r\n";
    connection.socket->write(head);
    Connection::Stream stream{.remaining = response.streamBytes,
                              .chunked = response.chunked,
                              .piece = response.piece,
                              .interval = response.pieceInterval};
    const int id = connection.id;
    if (stream.interval.count() > 0) {
        stream.timer = new QTimer(connection.socket);
        stream.timer->setInterval(stream.interval);
        connect(stream.timer, &QTimer::timeout, this, [this, id] { pumpStream(id); });
        stream.timer->start();
    } else {
        connect(connection.socket, &QTcpSocket::bytesWritten, this, [this, id] { pumpStream(id); });
    }
    connection.stream = stream;
    pumpStream(id);
}

void LoopbackHttpServer::pumpStream(int connectionId)
{
    Connection* connection = find(connectionId);
    if (!connection || !connection->stream)
        return;
    Connection::Stream& stream = *connection->stream;
    QTcpSocket* socket = connection->socket;
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Paced: one piece per tick. Otherwise keep a little ahead of what the client has taken.
    const bool paced = stream.interval.count() > 0;
    constexpr qint64 kAhead = 512 * 1024;
    while (stream.remaining > 0 && (paced || socket->bytesToWrite() < kAhead)) {
        const qsizetype size = static_cast<qsizetype>(std::min<qint64>(stream.piece, stream.remaining));
        const QByteArray filler(size, 'x');
        if (stream.chunked)
            socket->write(QByteArray::number(size, 16) + "\r\n" + filler + "\r\n");
        else
            socket->write(filler);
        stream.remaining -= size;
        m_streamedBytes += size;
        if (paced)
            break;
    }
    if (stream.remaining > 0)
        return;
    if (stream.timer)
        stream.timer->stop();
    if (stream.chunked)
        socket->write("0\r\n\r\n");
    connection->stream.reset();
    socket->disconnectFromHost();
}

void LoopbackHttpServer::dropConnection(int connectionId)
{
    const auto it = m_connections.find(connectionId);
    if (it == m_connections.end()) {
        return;
    }
    for (const auto& pending : it->second->pending) {
        if (pending.counted) {
            --m_inFlight;
        }
    }
    it->second->socket->deleteLater();
    m_connections.erase(it);
}

RefusingPort::RefusingPort()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "no loopback port could be reserved";
        return;
    }
    m_port = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

QUrl RefusingPort::url(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port) + pathAndQuery);
}

} // namespace wexora
