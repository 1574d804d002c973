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
        Stream, // the head, then a generated body of `streamBytes` written piece by piece as the client takes it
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
    // Stream: the body's length, whether it goes chunked (else with its Content-Length), the size of each
    // piece and the pause after each piece (none: as fast as the connection takes them). The body is never
    // held whole, so a gigabyte costs the test no memory; the connection closes after it.
    qint64 streamBytes = 0;
    bool chunked = false;
    qsizetype piece = 64 * 1024;
    std::chrono::milliseconds pieceInterval{0};

    static ScriptedResponse answer(int status, QByteArray body = {}, QByteArray contentType = {});
    static ScriptedResponse json(int status, QByteArray body);
    static ScriptedResponse reset();
    static ScriptedResponse rawBytes(QByteArray bytes);
    static ScriptedResponse hang();
    static ScriptedResponse stream(int status, qint64 bytes, bool chunked, qsizetype piece = 64 * 1024,
                                   std::chrono::milliseconds interval = {});

    ScriptedResponse withHeader(QByteArray name, QByteArray value) &&;
    ScriptedResponse withReason(QByteArray phrase) &&;
    ScriptedResponse after(std::chrono::milliseconds wait) &&;

    // Standard reason phrase for a status, "Unknown" for codes it does not know.
    static QByteArray standardReason(int status);
};

} // namespace wexora
