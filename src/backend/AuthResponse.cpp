#include "backend/AuthResponse.h"

#include "backend/HeaderValue.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

using namespace Qt::StringLiterals;

namespace wexora {

std::optional<AuthResponse> AuthResponse::fromJson(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue access = object.value(u"access_token"_s);
    const QJsonValue refresh = object.value(u"refresh_token"_s);
    if (!access.isString() || !refresh.isString())
        return std::nullopt;
    // The access token travels in a header: one that could not is no usable token.
    if (!isSafeHeaderValue(access.toString()))
        return std::nullopt;
    AuthResponse response{access.toString(), refresh.toString(), std::nullopt, std::nullopt};

    const QJsonValue user = object.value(u"user_id"_s);
    if (user.isString())
        response.userId = user.toString();
    else if (!user.isUndefined() && !user.isNull())
        return std::nullopt;

    const QJsonValue isNew = object.value(u"is_new"_s);
    if (isNew.isBool())
        response.isNew = isNew.toBool();
    else if (!isNew.isUndefined() && !isNew.isNull())
        return std::nullopt;
    return response;
}

} // namespace wexora
