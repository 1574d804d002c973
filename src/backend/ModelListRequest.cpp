#include "backend/ModelListRequest.h"

#include "backend/BackendConfig.h"
#include "backend/BoundedReply.h"
#include "backend/HeaderValue.h"
#include "base/DeleteLater.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonParseError>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

// Code-point order: UTF-16 unit order differs from it once surrogate pairs meet U+E000…U+FFFF.
bool codePointLess(const QString& a, const QString& b)
{
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

std::expected<QStringList, RewriteServiceError> mapReply(const BoundedReply& reply)
{
    if (reply.outcome == BoundedReply::Outcome::tooLarge)
        return std::unexpected(RewriteServiceError::badResponse);
    // Only errors of the connection itself mean the answer is incomplete; a 4xx or 5xx is an answer.
    if (reply.outcome != BoundedReply::Outcome::complete || reply.status == 0)
        return std::unexpected(RewriteServiceError::unavailable);

    switch (reply.status) {
    case 200: {
        auto ids = decodeModelList(reply.body);
        if (!ids)
            return std::unexpected(RewriteServiceError::badResponse);
        std::stable_sort(ids->begin(), ids->end(), codePointLess);
        return std::move(*ids);
    }
    case 400:
    case 404:
    case 422:
        return std::unexpected(RewriteServiceError::modelRejected);
    case 401:
    case 403:
        return std::unexpected(RewriteServiceError::unauthorized);
    default:
        return std::unexpected(RewriteServiceError::unavailable);
    }
}

} // namespace

const QUrl& defaultModelsBaseURL()
{
    static const QUrl url(u"https://api.deepseek.com/v1"_s);
    return url;
}

QUrl modelsURL(const QUrl& baseURL)
{
    QString path = baseURL.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    QUrl url = baseURL;
    url.setPath(path + u"models"_s);
    return url;
}

std::optional<QStringList> decodeModelList(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue data = document.object().value("data"_L1);
    if (!data.isArray())
        return std::nullopt;
    QStringList ids;
    for (const QJsonValue item : data.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        const QJsonValue id = item.toObject().value("id"_L1);
        if (!id.isString())
            return std::nullopt;
        ids.append(id.toString());
    }
    return ids;
}

QCoro::Task<std::expected<QStringList, RewriteServiceError>>
listModels(QUrl baseURL, QString key, QNetworkAccessManager& http, std::chrono::milliseconds timeout)
{
    const QUrl url = modelsURL(baseURL);
    if (!BackendConfig::isSecureOrLoopback(url))
        co_return std::unexpected(RewriteServiceError::unavailable);
    // A line break in the key would add headers of its own to the request: no valid key has one.
    if (!isSafeHeaderValue(key))
        co_return std::unexpected(RewriteServiceError::unauthorized);

    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    // A redirect would carry the key to wherever the answer points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());

    std::unique_ptr<QNetworkReply, DeleteLater> reply(http.get(request));
    const BoundedReply read = co_await readBounded(reply.get(), reply_limits::kModelList, timeout);
    co_return mapReply(read);
}

} // namespace wexora
