#pragma once

#include <QWidget>

namespace wexora {

// A secondary window (settings, report, protected chats): created on first use, kept when closed, and
// shown again by its opener. Its content view is set by the subsystem that draws it.
class AgencyWindow final : public QWidget {
    Q_OBJECT

public:
    explicit AgencyWindow(const QString& title, QWidget* parent = nullptr);
    // Takes ownership; the previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

private:
    QWidget* m_content = nullptr;
};

} // namespace wexora
