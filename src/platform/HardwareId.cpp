#include "platform/HardwareId.h"

#include <QFile>
#include <algorithm>

namespace wexora {

namespace {

// The file holds 32 hex digits and a newline; anything much longer is not a machine id.
constexpr qint64 kMaxReadBytes = 256;
constexpr int kHexDigits = 32;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

MachineIdHardwareId::MachineIdHardwareId(QString path) : m_path(std::move(path)) {}

std::optional<QString> MachineIdHardwareId::platformUuid() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A bounded read: a path that names a device or a huge file must not hang or exhaust memory.
    const QByteArray content = file.read(kMaxReadBytes + 1);
    if (content.size() > kMaxReadBytes) {
        return std::nullopt;
    }
    const QByteArray digits = content.trimmed();
    if (digits.size() != kHexDigits || !std::all_of(digits.begin(), digits.end(), isHexDigit)) {
        return std::nullopt;
    }
    // An all-zero id is the documented "no id" value, not an identity.
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; })) {
        return std::nullopt;
    }
    const QString upper = QString::fromLatin1(digits).toUpper();
    // Hardware UUIDs read 8-4-4-4-12.
    return upper.mid(0, 8) + u'-' + upper.mid(8, 4) + u'-' + upper.mid(12, 4) + u'-' + upper.mid(16, 4) + u'-' +
           upper.mid(20, 12);
}

} // namespace wexora
