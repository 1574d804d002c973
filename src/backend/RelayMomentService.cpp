#include "backend/RelayMomentService.h"

#include "engine/JsonValues.h"

#include "backend/IdempotencyKey.h"
#include "base/TextUnits.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

std::optional<QJsonObject> parseObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The keys both replies share: "moment_id" and "status" strings, "warnings" absent or a list of strings.
bool hasReplyEnvelope(const QJsonObject& object)
{
    if (!object.value(u"moment_id"_s).isString() || !object.value(u"status"_s).isString())
        return false;
    const QJsonValue warnings = object.value(u"warnings"_s);
    return json::isAbsent(warnings) || json::stringList(warnings).has_value();
}

} // namespace

void RelayMomentService::UnusableReplies::record(const QString& baseKey, int attemptsSoFar)
{
    const auto found = counts.find(baseKey);
    if (found != counts.end()) {
        *found = std::max(*found, attemptsSoFar + 1);
        return;
    }
    if (order.size() >= kRememberedUnusable)
        counts.remove(order.takeFirst());
    counts.insert(baseKey, attemptsSoFar + 1);
    order << baseKey;
}

RelayMomentService::RelayMomentService(BackendClient* client, QByteArray salt, std::chrono::milliseconds timeout)
    : m_client(client), m_salt(std::move(salt)), m_timeout(timeout), m_unusable(std::make_shared<UnusableReplies>())
{}

QString RelayMomentService::idempotencyKey(const MomentRequest& request, int freshAttempt) const
{
    QStringList anchors;
    for (const QString& anchor : request.anchors)
        anchors << escapeKeyText(anchor, u',');
    QStringList texts{freshAttempt > 0 ? u"moment#%1"_s.arg(freshAttempt) : u"moment"_s,
                      toString(request.mode),
                      toString(request.purpose),
                      request.source,
                      request.direction.value_or(QString()),
                      request.intent.value_or(QString()),
                      anchors.join(u','),
                      request.tone ? toString(*request.tone) : QString(),
                      request.base.value_or(QString()),
                      QString::number(request.variant),
                      request.correction.value_or(QString())};
    // A changed preference asks for different drafts.
    if (request.preference)
        texts << *request.preference;
    return wexora::idempotencyKey(m_salt, joinKeyTexts(texts));
}

QString RelayMomentService::seeIdempotencyKey(const QString& source, int freshAttempt) const
{
    const QString head = freshAttempt > 0 ? u"moment_see#%1|"_s.arg(freshAttempt) : u"moment_see|"_s;
    return wexora::idempotencyKey(m_salt, head + source);
}

QByteArray RelayMomentService::body(const MomentRequest& request, const QString& key)
{
    QJsonObject object{{u"mode"_s, toString(request.mode)},
                       {u"purpose"_s, toString(request.purpose)},
                       {u"source_text"_s, request.source},
                       {u"variant"_s, request.variant},
                       {u"idempotency_key"_s, key}};
    if (request.direction)
        object.insert(u"direction"_s, *request.direction);
    if (request.intent)
        object.insert(u"intent"_s, *request.intent);
    if (!request.anchors.isEmpty())
        object.insert(u"anchors"_s, QJsonArray::fromStringList(request.anchors));
    if (request.preference)
        object.insert(u"preference"_s, *request.preference);
    if (request.tone)
        object.insert(u"tone"_s, toString(*request.tone));
    if (request.base)
        object.insert(u"base"_s, *request.base);
    if (request.correction)
        object.insert(u"correction"_s, *request.correction);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray RelayMomentService::viewBody(const QString& source, const QString& key)
{
    const QJsonObject object{{u"view"_s, u"see"_s}, {u"source_text"_s, source}, {u"idempotency_key"_s, key}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

MomentResult<BackendResponse> RelayMomentService::mapResult(const BackendResult& result)
{
    if (!result) {
        if (result.error().kind == BackendError::Kind::signedOut)
            return std::unexpected(MomentServiceError::unauthorized);
        // A reply too long to read is an unusable answer.
        if (result.error().kind == BackendError::Kind::decoding)
            return std::unexpected(MomentServiceError::badResponse);
        return std::unexpected(MomentServiceError::unavailable);
    }
    switch (result->status) {
    case 200:
        return *result;
    case 400:
    case 422:
        return std::unexpected(MomentServiceError::badResponse);
    case 401:
    case 403:
        return std::unexpected(MomentServiceError::unauthorized);
    case 413:
        return std::unexpected(MomentServiceError::tooLong);
    default:
        return std::unexpected(MomentServiceError::unavailable);
    }
}

MomentResult<MomentDraft> RelayMomentService::decodeDraft(const QByteArray& body)
{
    const std::optional<QJsonObject> object = parseObject(body);
    if (!object || !hasReplyEnvelope(*object))
        return std::unexpected(MomentServiceError::badResponse);
    const QJsonValue draftValue = object->value(u"draft"_s);
    if (!draftValue.isObject())
        return std::unexpected(MomentServiceError::badResponse);
    const QJsonObject draft = draftValue.toObject();
    const QJsonValue text = draft.value(u"text"_s);
    const QJsonValue alternative = draft.value(u"alt"_s);
    if (!text.isString() || (!json::isAbsent(alternative) && !alternative.isString()))
        return std::unexpected(MomentServiceError::badResponse);
    // A blank draft is a bad reply, not an empty answer.
    if (text::isBlank(text.toString()))
        return std::unexpected(MomentServiceError::badResponse);
    MomentDraft result{text.toString(), std::nullopt};
    if (alternative.isString())
        result.alternative = alternative.toString();
    return result;
}

MomentResult<SeeView> RelayMomentService::decodeSee(const QByteArray& body)
{
    const std::optional<QJsonObject> object = parseObject(body);
    if (!object || !hasReplyEnvelope(*object))
        return std::unexpected(MomentServiceError::badResponse);
    const QJsonValue seeValue = object->value(u"see"_s);
    if (!seeValue.isObject())
        return std::unexpected(MomentServiceError::badResponse);
    const QJsonObject see = seeValue.toObject();

    const QJsonValue statements = see.value(u"statements"_s);
    const std::optional<QStringList> interpretations = json::stringList(see.value(u"interpretations"_s));
    const std::optional<QStringList> questions = json::stringList(see.value(u"questions"_s));
    if (!statements.isArray() || !interpretations || !questions)
        return std::unexpected(MomentServiceError::badResponse);

    SeeView view{{}, *interpretations, *questions};
    for (const QJsonValue& item : statements.toArray()) {
        if (!item.isObject())
            return std::unexpected(MomentServiceError::badResponse);
        const QJsonObject statement = item.toObject();
        const QJsonValue text = statement.value(u"text"_s);
        const QJsonValue evidence = statement.value(u"evidence"_s);
        if (!text.isString() || (!json::isAbsent(evidence) && !evidence.isString()))
            return std::unexpected(MomentServiceError::badResponse);
        view.statements << SeeStatement{QUuid::createUuid(), text.toString(),
                                        evidence.isString() ? std::optional(evidence.toString()) : std::nullopt};
    }
    return view;
}

QCoro::Task<MomentResult<BackendResponse>> RelayMomentService::post(QString path, QByteArray body, QString baseKey,
                                                                    int freshAttempt)
{
    if (!m_client)
        co_return std::unexpected(MomentServiceError::unavailable);
    const std::shared_ptr<UnusableReplies> unusable = m_unusable;
    const BackendResult result = co_await m_client->sendAuthorized("POST", std::move(path), std::move(body), m_timeout);
    // An answer too long to read was still an answer to this key: the next attempt asks past it.
    if (!result && result.error().kind == BackendError::Kind::decoding)
        unusable->record(baseKey, freshAttempt);
    co_return mapResult(result);
}

QCoro::Task<MomentResult<MomentDraft>> RelayMomentService::generate(MomentRequest request)
{
    const std::shared_ptr<UnusableReplies> unusable = m_unusable;
    const QString baseKey = idempotencyKey(request);
    const int freshAttempt = unusable->count(baseKey);
    const QString key = freshAttempt == 0 ? baseKey : idempotencyKey(request, freshAttempt);

    const MomentResult<BackendResponse> reply =
        co_await post(u"v1/moments"_s, body(request, key), baseKey, freshAttempt);
    if (!reply)
        co_return std::unexpected(reply.error());
    MomentResult<MomentDraft> draft = decodeDraft(reply->body);
    if (!draft)
        unusable->record(baseKey, freshAttempt);
    co_return draft;
}

QCoro::Task<MomentResult<SeeView>> RelayMomentService::see(QString source)
{
    const std::shared_ptr<UnusableReplies> unusable = m_unusable;
    const QString baseKey = seeIdempotencyKey(source);
    const int freshAttempt = unusable->count(baseKey);
    const QString key = freshAttempt == 0 ? baseKey : seeIdempotencyKey(source, freshAttempt);

    const MomentResult<BackendResponse> reply =
        co_await post(u"v1/moments/local/views"_s, viewBody(source, key), baseKey, freshAttempt);
    if (!reply)
        co_return std::unexpected(reply.error());
    MomentResult<SeeView> view = decodeSee(reply->body);
    if (!view)
        unusable->record(baseKey, freshAttempt);
    co_return view;
}

} // namespace wexora
