#include "platform/IoError.h"

namespace wexora {

IoError IoError::fromErrno(QString operation, QString path, int code)
{
    return IoError{std::move(operation), std::move(path), std::error_code(code, std::generic_category())};
}

QString IoError::toString() const
{
    return operation + QLatin1Char(' ') + path + QStringLiteral(": ") + QString::fromStdString(error.message());
}

QString IoError::reason() const
{
    return operation + QStringLiteral(": ") + QString::fromStdString(error.message());
}

} // namespace wexora
