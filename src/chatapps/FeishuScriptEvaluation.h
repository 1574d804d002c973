#pragma once

// Calls into the transport script: each call is one fixed text that wraps the script function in
// JSON.stringify, evaluated with a time-out, and its answer decoded into a web model or a bridge error.

#include "chatapps/FeishuConversationItem.h"
#include "chatapps/FeishuJSBridgeError.h"
#include "chatapps/FeishuPageHints.h"
#include "chatapps/FeishuRawWebMessage.h"
#include "chatapps/FeishuWebJson.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariant>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

namespace wexora {

class WebPage;

template <typename T>
using FeishuScriptResult = std::expected<T, FeishuJSBridgeError>;

// The wrapper texts, exactly as evaluated.
namespace feishuscript {
inline const QString kPageHints =
    QStringLiteral("JSON.stringify(window.__feishuTransport ? window.__feishuTransport.pageHints() : null)");
inline const QString kListConversations =
    QStringLiteral("JSON.stringify(window.__feishuTransport ? window.__feishuTransport.listConversations() : null)");
inline const QString kCurrentConversationTitle = QStringLiteral(
    "JSON.stringify(window.__feishuTransport ? window.__feishuTransport.currentConversationTitle() : null)");
inline const QString kExtractMessages =
    QStringLiteral("JSON.stringify(window.__feishuTransport ? window.__feishuTransport.extractMessages() : null)");
inline const QString kScrollFeedTop =
    QStringLiteral("JSON.stringify(window.__feishuTransport ? window.__feishuTransport.scrollFeedTop() : null)");
inline const QString kImageSweepStep =
    QStringLiteral("JSON.stringify(window.__feishuTransport ? window.__feishuTransport.imageSweepStep() : false)");
inline const QString kScrollMessagesToBottom = QStringLiteral(
    "JSON.stringify(window.__feishuTransport ? window.__feishuTransport.scrollMessagesToBottom() : true)");

inline constexpr std::chrono::milliseconds kTimeout{5000};

// Decoders of the result types in use.
template <typename T>
std::optional<T> decodeJson(const QJsonValue& value);

template <>
inline std::optional<FeishuPageHints> decodeJson<FeishuPageHints>(const QJsonValue& value)
{
    return FeishuPageHints::fromJson(value);
}

template <>
inline std::optional<QList<FeishuConversationItem>> decodeJson<QList<FeishuConversationItem>>(const QJsonValue& value)
{
    return FeishuConversationItem::listFromJson(value);
}

template <>
inline std::optional<QList<FeishuRawWebMessage>> decodeJson<QList<FeishuRawWebMessage>>(const QJsonValue& value)
{
    return FeishuRawWebMessage::listFromJson(value);
}

template <>
inline std::optional<QString> decodeJson<QString>(const QJsonValue& value)
{
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

template <>
inline std::optional<bool> decodeJson<bool>(const QJsonValue& value)
{
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

template <typename T>
FeishuScriptResult<T> decodeText(const QByteArray& text)
{
    const auto value = feishuweb::parseJsonValue(text);
    if (!value)
        return std::unexpected(FeishuJSBridgeError::badPayload);
    auto decoded = decodeJson<T>(*value);
    if (!decoded)
        return std::unexpected(FeishuJSBridgeError::badPayload);
    return std::move(*decoded);
}

} // namespace feishuscript

// Turns what the page's evaluation handed back into a result. The wrappers always stringify, so in
// practice the value is a JSON text, or "null" when the transport is not installed. The engine reports a
// script that threw as no value, which reads as a missing transport.
template <typename T>
FeishuScriptResult<T> decodeScriptResult(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::unexpected(FeishuJSBridgeError::transportMissing);
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text == QLatin1String("null"))
            return std::unexpected(FeishuJSBridgeError::transportMissing);
        return feishuscript::decodeText<T>(text.toUtf8());
    }
    case QMetaType::Bool:
        return feishuscript::decodeText<T>(value.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return feishuscript::decodeText<T>(value.toString().toUtf8());
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap: {
        const QJsonValue json = QJsonValue::fromVariant(value);
        if (!json.isArray() && !json.isObject())
            return std::unexpected(FeishuJSBridgeError::transportMissing);
        const QByteArray bytes = json.isArray() ? QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)
                                                : QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
        return feishuscript::decodeText<T>(bytes);
    }
    default:
        return std::unexpected(FeishuJSBridgeError::transportMissing);
    }
}

// Runs a script text and hands its value back (on the main thread), or never when the page is gone.
using JavaScriptRunner = std::function<void(const QString& script, std::function<void(const QVariant&)> done)>;

// Evaluates in `page`'s isolated world, where the transport script lives; nothing once the page is gone.
JavaScriptRunner javaScriptRunner(WebPage* page);

// Evaluates one wrapper text and delivers exactly one result: the decoded answer, or `timeout` when no
// answer came in time (a later answer is dropped). `context` bounds the time-out timer's life: when it is
// destroyed first, nothing is delivered.
template <typename T>
void evaluateJSON(const JavaScriptRunner& run, const QString& script, QObject* context,
                  std::function<void(FeishuScriptResult<T>)> completion,
                  std::chrono::milliseconds timeout = feishuscript::kTimeout)
{
    struct Delivery {
        bool delivered = false;
        std::function<void(FeishuScriptResult<T>)> completion;
        void deliver(FeishuScriptResult<T> result)
        {
            if (delivered)
                return;
            delivered = true;
            auto callback = std::move(completion);
            if (callback)
                callback(std::move(result));
        }
    };
    auto delivery = std::make_shared<Delivery>();
    delivery->completion = std::move(completion);
    QTimer::singleShot(timeout, context,
                       [delivery] { delivery->deliver(std::unexpected(FeishuJSBridgeError::timeout)); });
    QPointer<QObject> guard(context);
    run(script, [delivery, guard](const QVariant& value) {
        if (guard)
            delivery->deliver(decodeScriptResult<T>(value));
    });
}

} // namespace wexora
