#pragma once

// Reads the real-text corpus used by the scan tests and benchmarks. Header-only, so the benchmarks can
// use it without linking the test support library.

#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace wexora {

// RFC 4180 records: a byte-order mark on the first line, quoted fields with doubled quotes, commas and
// line breaks inside quotes. Returns the last field of every record after the header; none when the file
// cannot be read.
inline std::optional<QStringList> csvLastColumn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString data = QString::fromUtf8(file.readAll());
    if (data.startsWith(QChar(0xFEFF)))
        data.remove(0, 1);

    QStringList values;
    QString field;
    bool quoted = false;
    bool header = true;
    bool recordHasContent = false;
    const auto endRecord = [&] {
        if (!header && recordHasContent)
            values.append(field);
        header = false;
        field.clear();
        recordHasContent = false;
    };
    for (qsizetype i = 0; i < data.size(); ++i) {
        const QChar c = data[i];
        if (quoted) {
            if (c == u'"' && i + 1 < data.size() && data[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
            recordHasContent = true;
        } else if (c == u',') {
            field.clear();
            recordHasContent = true;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < data.size() && data[i + 1] == u'\n')
                ++i;
            endRecord();
        } else {
            field += c;
            recordHasContent = true;
        }
    }
    endRecord();
    return values;
}

} // namespace wexora
