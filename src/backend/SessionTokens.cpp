#include "backend/SessionTokens.h"

#include <QtCore/QJsonValue>

using namespace Qt::StringLiterals;

namespace wexora {

QJsonObject SessionTokens::toJson() const
{
    return QJsonObject{{u"userId"_s, userId}, {u"accessToken"_s, accessToken}, {u"refreshToken"_s, refreshToken}};
}

std::optional<SessionTokens> SessionTokens::fromJson(const QJsonObject& object)
{
    const QJsonValue user = object.value(u"userId"_s);
    const QJsonValue access = object.value(u"accessToken"_s);
    const QJsonValue refresh = object.value(u"refreshToken"_s);
    if (!user.isString() || !access.isString() || !refresh.isString())
        return std::nullopt;
    return SessionTokens{user.toString(), access.toString(), refresh.toString()};
}

} // namespace wexora
