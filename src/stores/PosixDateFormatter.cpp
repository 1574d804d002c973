#include "stores/PosixDateFormatter.h"

#include <QtCore/QCalendar>
#include <QtCore/QLocale>

namespace wexora {

QString PosixDateFormatter::string(const QDateTime& instant) const
{
    return QLocale::c().toString(instant.toLocalTime(), m_pattern, QCalendar(QCalendar::System::Gregorian));
}

} // namespace wexora
