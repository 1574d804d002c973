#pragma once

#include "support/RecordedRequest.h"
#include "support/ScriptedResponse.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class QTcpServer;

namespace wexora {

// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests. It runs on the event loop of
// the thread that creates it, answers each route (method + path without query) from a script,
// and records every request it receives. Unscripted routes get 404. Used as a client's HTTP proxy, it
// receives absolute addresses ("GET http://host/path"), and the route's path is that whole address.
//
// Each connection answers its requests in order (keep-alive and pipelining work); separate
// connections are independent, so delayed answers on several connections overlap.
class LoopbackHttpServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>", no trailing slash.
    QUrl baseUrl() const;
    // baseUrl() followed by `pathAndQuery`, which starts with '/'.
    QUrl url(const QString& pathAndQuery) const;

    // Every request to the route gets this response.
    void respond(const QByteArray& method, const QByteArray& path, ScriptedResponse response);
    // Adds to the route's queue: requests take responses in order and the last one repeats.
    void enqueue(const QByteArray& method, const QByteArray& path, ScriptedResponse response);
    // The handler decides each response; it runs when the request has fully arrived.
    void handle(const QByteArray& method, const QByteArray& path, Handler handler);
    void clearRoutes();

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QByteArray& method, const QByteArray& path) const;
    qsizetype requestCount() const;
    void clearRequests();

    // Requests received but not answered yet (a dropped connection takes its requests along).
    int inFlight() const;
    int maxInFlight() const;
    // Starts measuring the maximum afresh from the current count.
    void resetMaxInFlight();
    int connectionsAccepted() const;
    int openConnections() const;
    // Body bytes written by streamed answers so far (all connections).
    qint64 streamedBytes() const { return m_streamedBytes; }

signals:
    void requestReceived(const wexora::RecordedRequest& request);

private:
    struct Pending;
    struct Connection;
    struct Route {
        std::deque<ScriptedResponse> queue;
        Handler handler;
    };

    void acceptConnections();
    void readFrom(int connectionId);
    void parseRequests(int connectionId);
    void dispatch(Connection& connection, RecordedRequest request);
    void rejectMalformed(Connection& connection);
    ScriptedResponse responseFor(const RecordedRequest& request);
    void markReady(int connectionId, quint64 sequence);
    void flush(Connection& connection);
    void dropConnection(int connectionId);
    void startStream(Connection& connection, const ScriptedResponse& response);
    void pumpStream(int connectionId);
    Connection* find(int connectionId);
    static QByteArray routeKey(const QByteArray& method, const QByteArray& path);

    QTcpServer* m_server;
    std::map<QByteArray, Route> m_routes;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    QList<RecordedRequest> m_requests;
    int m_nextConnectionId = 0;
    quint64 m_nextSequence = 0;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    qint64 m_streamedBytes = 0;
};

// A port on 127.0.0.1 that refuses every connection for as long as this lives. It is bound and never
// listens, so meanwhile no other socket can take it: neither a server of a test running beside this one nor
// the local end of a connection, which could otherwise connect to itself. A port that was merely closed
// can be either a moment later.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `pathAndQuery`.
    QUrl url(const QString& pathAndQuery) const;

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

} // namespace wexora
