#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <chrono>
#include <utility>

namespace wexora {

// What the loopback server does with one request.
struct ScriptedResponse {
    enum class Action {
        Answer, // an HTTP response built from the fields below
        Reset,  // drop the connection without answering
        Raw,    // write `raw` as is, then close the connection
        Hang,   // never answer; the request stays in flight until the client gives up
    };

    Action action = Action::Answer;
    int status = 200;
    QByteArray reason; // empty: the usual phrase for the status
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Content-Length is added unless `headers` already carry one.
    QByteArray body;
    QByteArray raw;
    // Waited (on a timer, other requests keep flowing) before the action happens.
    std::chrono::milliseconds delay{0};

    static ScriptedResponse answer(int status, QByteArray body = {}, QByteArray contentType = {});
    static ScriptedResponse json(int status, QByteArray body);
    static ScriptedResponse reset();
    static ScriptedResponse rawBytes(QByteArray bytes);
    static ScriptedResponse hang();

    ScriptedResponse withHeader(QByteArray name, QByteArray value) &&;
    ScriptedResponse withReason(QByteArray phrase) &&;
    ScriptedResponse after(std::chrono::milliseconds wait) &&;

    // Standard reason phrase for a status, "Unknown" for codes it does not know.
    static QByteArray standardReason(int status);
};

} // namespace wexora
