#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <utility>

namespace wexora {

// An application/x-www-form-urlencoded body: name=value pairs in the given order joined by "&", every UTF-8
// byte outside A–Z a–z 0–9 "-" "." "_" "~" written as %XX. So a value holding "+", "&" or "=" arrives whole
// (a URL query encoder would leave those as they are and the receiver would split or read a space).
QByteArray formUrlEncode(const QList<std::pair<QString, QString>>& pairs);

} // namespace wexora
