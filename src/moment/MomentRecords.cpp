#include "moment/MomentRecords.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLocale>

#include <cmath>

namespace wexora {

namespace {

const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

bool readDate(const QJsonObject& object, const QString& key, QDateTime& out)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        return false;
    }
    out = dateFromReferenceSeconds(value.toDouble());
    return out.isValid();
}

bool readId(const QJsonObject& object, QUuid& out)
{
    const QJsonValue value = object.value(QStringLiteral("id"));
    if (!value.isString()) {
        return false;
    }
    const auto id = uuidFromText(value.toString());
    if (!id) {
        return false;
    }
    out = *id;
    return true;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

template <typename Record>
QByteArray encodeList(const QList<Record>& records)
{
    QJsonArray array;
    for (const Record& record : records) {
        array.append(record.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

template <typename Record>
DecodedRecords<Record> decodeList(const QByteArray& stored)
{
    DecodedRecords<Record> decoded;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        decoded.whole = false;
        return decoded;
    }
    const QJsonArray array = document.array();
    decoded.records.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (auto record = Record::fromJson(item)) {
            decoded.records.append(std::move(*record));
        } else {
            ++decoded.skippedEntries;
        }
    }
    decoded.whole = decoded.skippedEntries == 0;
    return decoded;
}

// Compact JSON written by hand for the long lists: the same bytes QJsonDocument writes (keys in its sorted
// order), several times faster, since saving one draft rewrites every stored one.
void appendString(QByteArray& out, const QString& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto escapeUnit = [&out](char16_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += kHex[(unit >> shift) & 0xf];
        }
    };
    out += '"';
    const qsizetype size = text.size();
    qsizetype start = 0;
    // Plain runs go through one UTF-8 conversion; escapes and lone surrogates are written in between.
    const auto flush = [&](qsizetype end) {
        if (end > start) {
            out += QStringView(text).sliced(start, end - start).toUtf8();
        }
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        const char* escaped = nullptr;
        switch (unit) {
        case u'"':
            escaped = "\\\"";
            break;
        case u'\\':
            escaped = "\\\\";
            break;
        case u'\b':
            escaped = "\\b";
            break;
        case u'\f':
            escaped = "\\f";
            break;
        case u'\n':
            escaped = "\\n";
            break;
        case u'\r':
            escaped = "\\r";
            break;
        case u'\t':
            escaped = "\\t";
            break;
        default:
            break;
        }
        if (escaped != nullptr) {
            flush(i);
            out += escaped;
            start = i + 1;
        } else if (unit < 0x20) {
            flush(i);
            escapeUnit(unit);
            start = i + 1;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            // A lone surrogate has no UTF-8 form; escaped, it is kept as it was.
            flush(i);
            escapeUnit(unit);
            start = i + 1;
        }
    }
    flush(size);
    out += '"';
}

void appendNumber(QByteArray& out, double value)
{
    // Whole numbers are written as integers, the rest in the shortest form that reads back the same.
    constexpr double kExactIntegers = 9007199254740992.0; // 2^53
    if (std::trunc(value) == value && std::fabs(value) < kExactIntegers) {
        out += QByteArray::number(static_cast<qint64>(value));
    } else {
        out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    }
}

} // namespace

QString intentLabel(MomentIntent intent)
{
    switch (intent) {
    case MomentIntent::boundary:
        return QStringLiteral("明确边界");
    case MomentIntent::dissatisfaction:
        return QStringLiteral("表达不满");
    case MomentIntent::request:
        return QStringLiteral("提出请求");
    case MomentIntent::soften:
        return QStringLiteral("缓和关系");
    }
    return {};
}

double secondsSinceReferenceDate(const QDateTime& date)
{
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHexDigit(text[i])) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

QJsonObject SavedDraft::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), uuidText(id)},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("mode"), toString(mode)},
                       {QStringLiteral("createdAt"), secondsSinceReferenceDate(createdAt)}};
    if (source) {
        object.insert(QStringLiteral("source"), *source);
    }
    return object;
}

std::optional<SavedDraft> SavedDraft::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    SavedDraft draft;
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue mode = object.value(QStringLiteral("mode"));
    if (!readId(object, draft.id) || !text.isString() || !mode.isString() ||
        !readDate(object, QStringLiteral("createdAt"), draft.createdAt)) {
        return std::nullopt;
    }
    const auto parsedMode = fromString<MomentMode>(mode.toString());
    if (!parsedMode) {
        return std::nullopt;
    }
    draft.text = text.toString();
    draft.mode = *parsedMode;
    // An optional present with the wrong type is as unreadable as a missing required key.
    const QJsonValue source = object.value(QStringLiteral("source"));
    if (source.isString()) {
        draft.source = source.toString();
    } else if (!source.isUndefined() && !source.isNull()) {
        return std::nullopt;
    }
    return draft;
}

QJsonObject SavedIdea::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), uuidText(id)},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("createdAt"), secondsSinceReferenceDate(createdAt)}};
}

std::optional<SavedIdea> SavedIdea::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    SavedIdea idea;
    const QJsonValue text = object.value(QStringLiteral("text"));
    if (!readId(object, idea.id) || !text.isString() ||
        !readDate(object, QStringLiteral("createdAt"), idea.createdAt)) {
        return std::nullopt;
    }
    idea.text = text.toString();
    return idea;
}

std::optional<QString> VoicePreference::promptSummary() const
{
    if (!enabled || !confirmed) {
        return std::nullopt;
    }
    QStringList lines;
    if (!style.isEmpty()) {
        lines << QStringLiteral("风格：") + style;
    }
    if (!boundaries.isEmpty()) {
        lines << QStringLiteral("边界：") + boundaries.join(QStringLiteral("；"));
    }
    if (lines.isEmpty()) {
        return std::nullopt;
    }
    return lines.join(QStringLiteral("。"));
}

QJsonObject VoicePreference::toJson() const
{
    QJsonObject object{{QStringLiteral("enabled"), enabled},
                       {QStringLiteral("confirmed"), confirmed},
                       {QStringLiteral("style"), style},
                       {QStringLiteral("boundaries"), QJsonArray::fromStringList(boundaries)}};
    if (updatedAt) {
        object.insert(QStringLiteral("updatedAt"), secondsSinceReferenceDate(*updatedAt));
    }
    return object;
}

std::optional<VoicePreference> VoicePreference::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue enabled = object.value(QStringLiteral("enabled"));
    const QJsonValue confirmed = object.value(QStringLiteral("confirmed"));
    const QJsonValue style = object.value(QStringLiteral("style"));
    const QJsonValue boundaries = object.value(QStringLiteral("boundaries"));
    if (!enabled.isBool() || !confirmed.isBool() || !style.isString() || !boundaries.isArray()) {
        return std::nullopt;
    }
    VoicePreference preference;
    preference.enabled = enabled.toBool();
    preference.confirmed = confirmed.toBool();
    preference.style = style.toString();
    for (const QJsonValue& boundary : boundaries.toArray()) {
        if (!boundary.isString()) {
            return std::nullopt;
        }
        preference.boundaries << boundary.toString();
    }
    const QJsonValue updatedAt = object.value(QStringLiteral("updatedAt"));
    if (!updatedAt.isUndefined() && !updatedAt.isNull()) {
        QDateTime date;
        if (!readDate(object, QStringLiteral("updatedAt"), date)) {
            return std::nullopt;
        }
        preference.updatedAt = date;
    }
    return preference;
}

QByteArray VoicePreference::encode() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<VoicePreference> VoicePreference::decode(const QByteArray& stored)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return fromJson(document.object());
}

QByteArray encodeDrafts(const QList<SavedDraft>& drafts)
{
    QByteArray out;
    out.reserve(drafts.size() * 160 + 2);
    out += '[';
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        const SavedDraft& draft = drafts[i];
        if (i > 0) {
            out += ',';
        }
        out += "{\"createdAt\":";
        appendNumber(out, secondsSinceReferenceDate(draft.createdAt));
        out += ",\"id\":";
        appendString(out, uuidText(draft.id));
        out += ",\"mode\":";
        appendString(out, toString(draft.mode));
        if (draft.source) {
            out += ",\"source\":";
            appendString(out, *draft.source);
        }
        out += ",\"text\":";
        appendString(out, draft.text);
        out += '}';
    }
    out += ']';
    return out;
}

DecodedRecords<SavedDraft> decodeDrafts(const QByteArray& stored)
{
    return decodeList<SavedDraft>(stored);
}

QByteArray encodeIdeas(const QList<SavedIdea>& ideas)
{
    return encodeList(ideas);
}

DecodedRecords<SavedIdea> decodeIdeas(const QByteArray& stored)
{
    return decodeList<SavedIdea>(stored);
}

const SeeView& sampleSeeView()
{
    static const SeeView view{
        .statements = {SeeStatement{QUuid::createUuid(), QStringLiteral("对方希望明天下午拿到初稿。"),
                                    QStringLiteral("明天下午能把初稿发我吗")},
                       SeeStatement{QUuid::createUuid(), QStringLiteral("对方要确认排期。"),
                                    QStringLiteral("我需要确认一下排期")}},
        .interpretations = {QStringLiteral("这可能只是排期确认，不一定是施压。")},
        .questions = {QStringLiteral("初稿剩余工作量还有多少？"), QStringLiteral("明天下午之前能否完成？")},
    };
    return view;
}

SeeView filteringEvidence(const SeeView& view, const QString& source)
{
    SeeView filtered = view;
    for (SeeStatement& statement : filtered.statements) {
        if (statement.evidence && !source.contains(*statement.evidence, Qt::CaseSensitive)) {
            statement.evidence.reset();
        }
    }
    return filtered;
}

QString momentErrorMessage(MomentServiceError error)
{
    switch (error) {
    case MomentServiceError::unauthorized:
        return QStringLiteral("登录后才能生成。你的输入已保留。");
    case MomentServiceError::unavailable:
        return QStringLiteral("暂时连不上服务。输入已保留，可以重试。");
    case MomentServiceError::timeout:
        return QStringLiteral("生成超时了。输入已保留，可以重试。");
    case MomentServiceError::badResponse:
        return QStringLiteral("这次生成没有可用结果。可以重试。");
    case MomentServiceError::tooLong:
        return QStringLiteral("内容太长了，请精简后再试。");
    }
    return QStringLiteral("暂时连不上服务。输入已保留，可以重试。");
}

} // namespace wexora
