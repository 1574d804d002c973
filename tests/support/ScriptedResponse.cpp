#include "support/ScriptedResponse.h"

#include <algorithm>

namespace wexora {

ScriptedResponse ScriptedResponse::answer(int status, QByteArray body, QByteArray contentType)
{
    ScriptedResponse response;
    response.status = status;
    response.body = std::move(body);
    if (!contentType.isEmpty()) {
        response.headers.append({QByteArrayLiteral("Content-Type"), std::move(contentType)});
    }
    return response;
}

ScriptedResponse ScriptedResponse::json(int status, QByteArray body)
{
    return answer(status, std::move(body), QByteArrayLiteral("application/json"));
}

ScriptedResponse ScriptedResponse::reset()
{
    ScriptedResponse response;
    response.action = Action::Reset;
    return response;
}

ScriptedResponse ScriptedResponse::rawBytes(QByteArray bytes)
{
    ScriptedResponse response;
    response.action = Action::Raw;
    response.raw = std::move(bytes);
    return response;
}

ScriptedResponse ScriptedResponse::hang()
{
    ScriptedResponse response;
    response.action = Action::Hang;
    return response;
}

ScriptedResponse ScriptedResponse::stream(int status, qint64 bytes, bool chunked, qsizetype piece,
                                          std::chrono::milliseconds interval)
{
    ScriptedResponse response;
    response.action = Action::Stream;
    response.status = status;
    response.streamBytes = bytes;
    response.chunked = chunked;
    response.piece = std::max<qsizetype>(piece, 1);
    response.pieceInterval = interval;
    return response;
}

ScriptedResponse ScriptedResponse::withHeader(QByteArray name, QByteArray value) &&
{
    headers.append({std::move(name), std::move(value)});
    return std::move(*this);
}

ScriptedResponse ScriptedResponse::withReason(QByteArray phrase) &&
{
    reason = std::move(phrase);
    return std::move(*this);
}

ScriptedResponse ScriptedResponse::after(std::chrono::milliseconds wait) &&
{
    delay = wait;
    return std::move(*this);
}

QByteArray ScriptedResponse::standardReason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Unknown";
    }
}

} // namespace wexora
