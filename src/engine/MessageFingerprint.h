#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

namespace wexora {

// The words of a text in order: maximal runs of characters (grapheme clusters) that are neither
// white space nor line breaks; empty pieces dropped.
QStringList splitWords(QStringView text);

// A stable 16-hex-digit key for a message that ignores spacing and line breaks: the first 8 bytes of
// the SHA-256 of its words joined by single spaces (UTF-8). It names stored data, so it must never
// change between runs or machines; it is not a security measure.
QString messageFingerprint(QStringView text);

} // namespace wexora
