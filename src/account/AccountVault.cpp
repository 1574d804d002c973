#include "account/AccountVault.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace Qt::StringLiterals;

namespace wexora {

QByteArray AccountVault::toJson() const
{
    QJsonObject secretsObject;
    for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
        secretsObject.insert(it.key(), it.value());
    QJsonObject object{{u"secrets"_s, secretsObject}};
    if (session)
        object.insert(u"session"_s, session->toJson());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AccountVault> AccountVault::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue secretsValue = object.value("secrets"_L1);
    if (!secretsValue.isObject())
        return std::nullopt;
    AccountVault vault;
    const QJsonObject secretsObject = secretsValue.toObject();
    for (auto it = secretsObject.begin(); it != secretsObject.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        vault.secrets.insert(it.key(), it.value().toString());
    }
    if (object.contains("session"_L1)) {
        const QJsonValue sessionValue = object.value("session"_L1);
        if (!sessionValue.isObject())
            return std::nullopt;
        vault.session = SessionTokens::fromJson(sessionValue.toObject());
        if (!vault.session)
            return std::nullopt;
    }
    return vault;
}

} // namespace wexora
