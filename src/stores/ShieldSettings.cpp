#include "stores/ShieldSettings.h"

#include "base/IsoDates.h"
#include "base/TextUnits.h"
#include "stores/JsonIntegers.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace wexora {

namespace {

// Each reader leaves `field` alone unless the key holds a value of the field's type, and counts the keys that
// hold something else: a mistyped or unknown value (absent and null are not damage).
class SettingsReader {
public:
    explicit SettingsReader(const QJsonObject& object) : m_object(object) {}

    int mistyped() const { return m_mistyped; }

    void boolean(const char* key, bool& field) const
    {
        const QJsonValue value = get(key);
        if (value.isBool())
            field = value.toBool();
        else
            noteDamage(value);
    }

    // A JSON number with no fractional part, within the 64-bit range.
    void integer(const char* key, qint64& field) const
    {
        const QJsonValue value = get(key);
        if (const std::optional<qint64> number = jsonInteger(value))
            field = *number;
        else
            noteDamage(value);
    }

    void string(const char* key, QString& field) const
    {
        const QJsonValue value = get(key);
        if (value.isString())
            field = value.toString();
        else
            noteDamage(value);
    }

    template <NamedEnum Enum>
    void enumeration(const char* key, Enum& field) const
    {
        const QJsonValue value = get(key);
        const std::optional<Enum> decoded = value.isString() ? fromString<Enum>(value.toString()) : std::nullopt;
        if (decoded)
            field = *decoded;
        else
            noteDamage(value);
    }

    // Optional fields: absent unless the key decodes.
    void optionalString(const char* key, std::optional<QString>& field) const
    {
        const QJsonValue value = get(key);
        field = value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
        if (!field)
            noteDamage(value);
    }

    void optionalDate(const char* key, std::optional<QDateTime>& field) const
    {
        const QJsonValue value = get(key);
        field = value.isString() ? internetDateTimeFromText(value.toString()) : std::nullopt;
        if (!field)
            noteDamage(value);
    }

    void sources(const char* key, QList<ChatSource>& field) const
    {
        const QJsonValue value = get(key);
        if (!value.isArray()) {
            noteDamage(value);
            return;
        }
        QList<ChatSource> list;
        for (const QJsonValue& item : value.toArray()) {
            const std::optional<ChatSource> source =
                item.isString() ? fromString<ChatSource>(item.toString()) : std::nullopt;
            if (!source) {
                noteDamage(value);
                return; // only as a whole
            }
            list.append(*source);
        }
        field = list;
    }

private:
    QJsonValue get(const char* key) const { return m_object.value(QLatin1String(key)); }
    void noteDamage(const QJsonValue& value) const
    {
        if (!value.isUndefined() && !value.isNull())
            ++m_mistyped;
    }

    const QJsonObject& m_object;
    mutable int m_mistyped = 0;
};

} // namespace

bool ShieldSettings::operator==(const ShieldSettings& other) const
{
    const auto sameText = [](const std::optional<QString>& a, const std::optional<QString>& b) {
        return a.has_value() == b.has_value() && (!a || text::canonicallyEqual(*a, *b));
    };
    return skin == other.skin && level == other.level && wexoraCostume == other.wexoraCostume &&
           sameText(wexoraCostumePromptedWindow, other.wexoraCostumePromptedWindow) &&
           wexoraSpeaks == other.wexoraSpeaks && wexoraFloatingPetEnabled == other.wexoraFloatingPetEnabled &&
           autoFoldMinutes == other.autoFoldMinutes && showToneTags == other.showToneTags &&
           showPoints == other.showPoints && coolCheck == other.coolCheck && defaultRantTone == other.defaultRantTone &&
           lastCounterStyle == other.lastCounterStyle && undoSeconds == other.undoSeconds &&
           notifyNewMessages == other.notifyNewMessages && dailyReport == other.dailyReport &&
           maskNames == other.maskNames && launchAtLogin == other.launchAtLogin &&
           shareAnonymized == other.shareAnonymized && onboardingDone == other.onboardingDone &&
           consentAt == other.consentAt && pausedUntil == other.pausedUntil && llmEnabled == other.llmEnabled &&
           text::canonicallyEqual(llmModel, other.llmModel) && llmConsentAt == other.llmConsentAt &&
           nativeShield == other.nativeShield && onboardingIMs == other.onboardingIMs;
}

QJsonObject ShieldSettings::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("skin"), toString(skin));
    o.insert(QStringLiteral("level"), toString(level));
    o.insert(QStringLiteral("wexoraCostume"), toString(wexoraCostume));
    if (wexoraCostumePromptedWindow)
        o.insert(QStringLiteral("wexoraCostumePromptedWindow"), *wexoraCostumePromptedWindow);
    o.insert(QStringLiteral("wexoraSpeaks"), wexoraSpeaks);
    o.insert(QStringLiteral("wexoraFloatingPetEnabled"), wexoraFloatingPetEnabled);
    o.insert(QStringLiteral("autoFoldMinutes"), autoFoldMinutes);
    o.insert(QStringLiteral("showToneTags"), showToneTags);
    o.insert(QStringLiteral("showPoints"), showPoints);
    o.insert(QStringLiteral("coolCheck"), coolCheck);
    o.insert(QStringLiteral("defaultRantTone"), toString(defaultRantTone));
    o.insert(QStringLiteral("lastCounterStyle"), toString(lastCounterStyle));
    o.insert(QStringLiteral("undoSeconds"), undoSeconds);
    o.insert(QStringLiteral("notifyNewMessages"), notifyNewMessages);
    o.insert(QStringLiteral("dailyReport"), dailyReport);
    o.insert(QStringLiteral("maskNames"), maskNames);
    o.insert(QStringLiteral("launchAtLogin"), launchAtLogin);
    o.insert(QStringLiteral("shareAnonymized"), shareAnonymized);
    o.insert(QStringLiteral("onboardingDone"), onboardingDone);
    if (consentAt)
        o.insert(QStringLiteral("consentAt"), internetDateTimeText(*consentAt));
    if (pausedUntil)
        o.insert(QStringLiteral("pausedUntil"), internetDateTimeText(*pausedUntil));
    o.insert(QStringLiteral("llmEnabled"), llmEnabled);
    o.insert(QStringLiteral("llmModel"), llmModel);
    if (llmConsentAt)
        o.insert(QStringLiteral("llmConsentAt"), internetDateTimeText(*llmConsentAt));
    o.insert(QStringLiteral("nativeShield"), nativeShield);
    QJsonArray ims;
    for (ChatSource source : onboardingIMs)
        ims.append(toString(source));
    o.insert(QStringLiteral("onboardingIMs"), ims);
    return o;
}

std::optional<ShieldSettings> ShieldSettings::fromJson(const QJsonValue& value, int* mistyped)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const SettingsReader r(object);
    ShieldSettings s;
    r.enumeration("skin", s.skin);
    r.enumeration("level", s.level);
    r.enumeration("wexoraCostume", s.wexoraCostume);
    r.optionalString("wexoraCostumePromptedWindow", s.wexoraCostumePromptedWindow);
    r.boolean("wexoraSpeaks", s.wexoraSpeaks);
    r.boolean("wexoraFloatingPetEnabled", s.wexoraFloatingPetEnabled);
    r.integer("autoFoldMinutes", s.autoFoldMinutes);
    r.boolean("showToneTags", s.showToneTags);
    r.boolean("showPoints", s.showPoints);
    r.boolean("coolCheck", s.coolCheck);
    r.enumeration("defaultRantTone", s.defaultRantTone);
    r.enumeration("lastCounterStyle", s.lastCounterStyle);
    r.integer("undoSeconds", s.undoSeconds);
    r.boolean("notifyNewMessages", s.notifyNewMessages);
    r.boolean("dailyReport", s.dailyReport);
    r.boolean("maskNames", s.maskNames);
    r.boolean("launchAtLogin", s.launchAtLogin);
    r.boolean("shareAnonymized", s.shareAnonymized);
    r.boolean("onboardingDone", s.onboardingDone);
    r.optionalDate("consentAt", s.consentAt);
    r.optionalDate("pausedUntil", s.pausedUntil);
    r.boolean("llmEnabled", s.llmEnabled);
    r.string("llmModel", s.llmModel);
    r.optionalDate("llmConsentAt", s.llmConsentAt);
    r.boolean("nativeShield", s.nativeShield);
    r.sources("onboardingIMs", s.onboardingIMs);
    if (mistyped)
        *mistyped = r.mistyped();
    return s;
}

QByteArray ShieldSettings::encode() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<ShieldSettings> ShieldSettings::decode(const QByteArray& stored, int* mistyped)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object(), mistyped);
}

} // namespace wexora
