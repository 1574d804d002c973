#pragma once

#include <QWidget>

namespace wexora {

// A top-level surface (window, popover) that shows one content view edge to edge; the subsystem that
// draws it sets and replaces the view.
class ContentHost : public QWidget {
    Q_OBJECT

public:
    // Takes ownership; the previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

protected:
    ContentHost(QWidget* parent, Qt::WindowFlags flags);

private:
    QWidget* m_content = nullptr;
};

} // namespace wexora
