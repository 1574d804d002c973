#pragma once

#include <QWidget>

namespace wexora {

class Appearance;
class DesignScope;

// A top-level surface (window, popover) that shows one content view edge to edge; the subsystem that
// draws it sets and replaces the view. The content sits in a design scope of the host's own, through which
// it can follow the desktop's appearance.
class ContentHost : public QWidget {
    Q_OBJECT

public:
    // Takes ownership; the previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // The desktop's colour scheme (what a "system" choice inside resolves to) and motion setting, followed.
    void followAppearance(Appearance* appearance);

protected:
    ContentHost(QWidget* parent, Qt::WindowFlags flags);
    // After a new content view was put in.
    virtual void contentReplaced() {}

private:
    DesignScope* m_scope = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace wexora
