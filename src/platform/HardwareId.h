#pragma once

#include <QString>
#include <optional>

namespace wexora {

// The machine's stable identity (the hardware UUID's stand-in).
class HardwareId {
public:
    virtual ~HardwareId() = default;
    // None when the machine gives no readable identity.
    virtual std::optional<QString> platformUuid() const = 0;
};

// Reads /etc/machine-id (32 hex digits) and gives it as upper-case UUID text (8-4-4-4-12), as a hardware
// UUID reads; none when missing, unreadable, malformed or all zeros.
class MachineIdHardwareId final : public HardwareId {
public:
    explicit MachineIdHardwareId(QString path = QStringLiteral("/etc/machine-id"));
    std::optional<QString> platformUuid() const override;

private:
    QString m_path;
};

class FixedHardwareId final : public HardwareId {
public:
    explicit FixedHardwareId(std::optional<QString> value) : m_value(std::move(value)) {}
    std::optional<QString> platformUuid() const override { return m_value; }

private:
    std::optional<QString> m_value;
};

} // namespace wexora
