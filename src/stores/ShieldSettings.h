#pragma once

#include "base/ChatSource.h"
#include "engine/CounterStyle.h"
#include "engine/RantTone.h"
#include "engine/SoftenLevel.h"
#include "stores/SkinID.h"
#include "stores/WexoraCostumeID.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// The user's whole configuration as one plain value; ShieldStore keeps it under "shield.settings.v1".
// A default-constructed value is the default settings.
struct ShieldSettings {
    SkinID skin = SkinID::neon;
    SoftenLevel level = SoftenLevel::mid; // given to a chat when it becomes protected; used by chats without their own
    WexoraCostumeID wexoraCostume = WexoraCostumeID::standard;
    std::optional<QString> wexoraCostumePromptedWindow; // the seasonal window the user was already asked about
    bool wexoraSpeaks = true;
    bool wexoraFloatingPetEnabled = true;
    qint64 autoFoldMinutes = 5;
    bool showToneTags = true;
    bool showPoints = true;
    bool coolCheck = true;
    RantTone defaultRantTone = RantTone::firm;
    CounterStyle lastCounterStyle = CounterStyle::soul;
    qint64 undoSeconds = 5;
    bool notifyNewMessages = true;
    bool dailyReport = true;
    bool maskNames = true;
    bool launchAtLogin = true;
    bool shareAnonymized = true;
    bool onboardingDone = false;
    std::optional<QDateTime> consentAt;
    std::optional<QDateTime> pausedUntil; // paused while this is later than now
    bool llmEnabled = false;
    QString llmModel;
    std::optional<QDateTime> llmConsentAt;
    bool nativeShield = true;
    QList<ChatSource> onboardingIMs{ChatSource::feishu};

    // Every field; dates by instant, texts by canonical equivalence (case counts).
    bool operator==(const ShieldSettings& other) const;

    // One object; the four optional fields only when present; dates as ISO 8601 UTC, whole seconds, "Z".
    QJsonObject toJson() const;
    // None only when the value is not an object. Otherwise each key is taken on its own: a missing, null,
    // mistyped or unknown value keeps that field's default (optional fields become absent), so one bad
    // key costs only that key. onboardingIMs is read only as a whole. `mistyped` (when given) counts the keys
    // whose value was there but could not be taken: those the stored value loses when it is next written.
    static std::optional<ShieldSettings> fromJson(const QJsonValue& value, int* mistyped = nullptr);

    // The stored form: compact JSON.
    QByteArray encode() const;
    // None when the bytes are not JSON or not an object.
    static std::optional<ShieldSettings> decode(const QByteArray& stored, int* mistyped = nullptr);
};

} // namespace wexora
