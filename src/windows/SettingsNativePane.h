#pragma once

#include <QtWidgets/QWidget>

#include <functional>

namespace wexora {

class NativeShieldCoordinator;
class SettingsText;
class SettingsView;
class StyledButton;

// "企业微信与钉钉": the native shield switch and, when there is a coordinator, the accessibility row and the
// reason the shield is held back.
QWidget* buildNativePane(SettingsView& view);

// Whether the process may use the desktop's accessibility, with the means to check again. It follows the
// coordinator's published trust on its own.
class NativeAccessRow : public QWidget {
    Q_OBJECT

public:
    // `trustCheck` is the accessibility layer's check, asked without a prompt; none answers "not trusted".
    NativeAccessRow(NativeShieldCoordinator& native, std::function<bool()> trustCheck, QWidget* parent = nullptr);

    // "授权": asks the trust check and writes its answer into the coordinator.
    void authorize();

    SettingsText* status() const { return m_status; }
    StyledButton* authorizeButton() const { return m_authorize; }
    StyledButton* settingsButton() const { return m_settings; }

private:
    void refresh();

    NativeShieldCoordinator& m_native;
    std::function<bool()> m_trustCheck;
    SettingsText* m_status = nullptr;
    StyledButton* m_authorize = nullptr;
    StyledButton* m_settings = nullptr;
};

// While the coordinator holds the shield back, why ("完成引导后开启", "需要辅助功能权限", …); hidden while it runs.
class NativeBlockedRow : public QWidget {
    Q_OBJECT

public:
    explicit NativeBlockedRow(NativeShieldCoordinator& native, QWidget* parent = nullptr);

    SettingsText* reason() const { return m_reason; }

private:
    void refresh();

    NativeShieldCoordinator& m_native;
    SettingsText* m_reason = nullptr;
};

} // namespace wexora
