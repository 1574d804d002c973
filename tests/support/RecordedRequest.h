#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <utility>

namespace wexora {

// One HTTP request as the loopback server received it.
struct RecordedRequest {
    QByteArray method;                                // as sent, e.g. "POST"
    QByteArray target;                                // path with query, as sent, e.g. "/v1/items?page=2"
    QByteArray version;                               // e.g. "HTTP/1.1"
    QList<std::pair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;                                  // decoded when it came chunked
    bool chunked = false;
    int connectionId = 0; // which accepted connection carried it, counting from 1

    QByteArray path() const;  // target without the query
    QByteArray query() const; // after '?', empty when there is none
    bool hasHeader(QByteArrayView name) const;
    // The first value of a header, matched case-insensitively; empty when absent.
    QByteArray header(QByteArrayView name) const;
    QList<QByteArray> headerValues(QByteArrayView name) const;
};

} // namespace wexora
