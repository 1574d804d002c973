#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace wexora {

// Formats dates for keys and file names: Gregorian calendar, the POSIX ("C") locale and the machine's
// current time zone, whatever the user's locale or calendar. The pattern uses Qt's date-format letters
// ("yyyy-MM-dd", "HH:mm").
class PosixDateFormatter {
public:
    explicit PosixDateFormatter(QString pattern) : m_pattern(std::move(pattern)) {}
    QString string(const QDateTime& instant) const;

private:
    QString m_pattern;
};

inline PosixDateFormatter posixDateFormatter(QString pattern)
{
    return PosixDateFormatter(std::move(pattern));
}

} // namespace wexora
