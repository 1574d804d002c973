#pragma once

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

namespace wexora {

// The white cover over the login page until the page shows something to press or type in: a small
// spinning indicator and "正在打开登录页…" in grey, centred.
class LoginLoadingView final : public QWidget {
    Q_OBJECT

public:
    static QString text() { return QStringLiteral("正在打开登录页…"); }

    explicit LoginLoadingView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_spin;
    int m_angle = 0;
};

} // namespace wexora
