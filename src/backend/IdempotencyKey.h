#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace wexora {

// Each byte as two lowercase hexadecimal digits, in order, without separators.
QString hexString(const QByteArray& bytes);

// The key a backend uses to recognise a repeated request: hexString of HMAC-SHA-256 over the message's
// UTF-8, keyed with the per-account secret (never sent). 64 characters.
QString idempotencyKey(const QByteArray& secret, const QString& message);

// Joins texts with "|" so that no two different lists give the same message: "\" and "|" inside a text
// are escaped with "\". Texts without either come out unchanged.
QString joinKeyTexts(const QStringList& texts);
// The same for one text that goes into a list joined with `separator`.
QString escapeKeyText(const QString& text, QChar separator = u'|');

} // namespace wexora
