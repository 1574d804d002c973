#pragma once

// The catalogue of a model service the user has a key for: one authenticated GET of "<base>/models",
// used by the settings window to offer a model. It talks to that service directly, not to the product
// backend, and shares no state with any rewrite service.

#include "engine/RewriteServiceError.h"

#include <QCoro/QCoroTask>

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <chrono>
#include <expected>
#include <optional>

class QNetworkAccessManager;

namespace wexora {

inline constexpr std::chrono::milliseconds kModelListTimeout{15'000};

// The model service's API base (https, path ending in "/v1"), built once.
const QUrl& defaultModelsBaseURL();

// The base URL with "models" appended after exactly one "/".
QUrl modelsURL(const QUrl& baseURL);

// {"data": [{"id": string, …}, …], …}: the ids in reply order; none when "data" or an "id" is missing or
// of another type.
std::optional<QStringList> decodeModelList(const QByteArray& body);

// GET with only "Authorization: Bearer <key>" (the key exactly as given, even empty). The ids come back
// sorted by code point, duplicates kept. Fails with unavailable (no connection, time-out, not HTTP, a
// redirect, any unexpected status), modelRejected (400, 404, 422), unauthorized (401, 403) or badResponse
// (a 200 that does not decode). A key with control characters (a line break would forge headers) is
// unauthorized without a request. The key is a bearer secret: it is never sent to a base that is neither
// https nor loopback (unavailable without a request), and redirects are not followed.
QCoro::Task<std::expected<QStringList, RewriteServiceError>>
listModels(QUrl baseURL, QString key, QNetworkAccessManager& http,
           std::chrono::milliseconds timeout = kModelListTimeout);

} // namespace wexora
