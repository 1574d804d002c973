#pragma once

#include <QString>

#include <expected>

namespace wexora {

// Makes the application open when the user logs in, or stops that. A failure carries the text shown to the
// user after "开机启动设置失败：".
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual std::expected<void, QString> registerItem() = 0;
    virtual std::expected<void, QString> unregisterItem() = 0;
    // Whether the application is registered now.
    virtual bool isRegistered() const = 0;
};

} // namespace wexora
