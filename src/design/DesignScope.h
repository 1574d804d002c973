#pragma once

#include "design/DesignEnvironment.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>

namespace wexora {

class Appearance;

// A container that sets design values for everything inside it. Values it does not set come from the scope
// around it, so scopes nest; any change, here or further out, is announced by environmentChanged and every
// component inside repaints at once.
class DesignScope : public QWidget {
    Q_OBJECT
public:
    explicit DesignScope(QWidget* parent = nullptr);
    ~DesignScope() override;

    // The one child, filling the scope.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    void setSkin(const Skin& skin);
    void setAgencyDesign(bool on);
    void setAgencyPalette(const AgencyPalette& palette);
    void setColorScheme(ColorScheme scheme);
    void setReduceMotion(bool reduce);
    // Takes the colour scheme and reduce motion from the desktop, following its changes.
    void followAppearance(Appearance* appearance);

    const DesignEnvironment& environment() const;

    // The desktop appearance every scope outside all others starts from: its scheme is what "system"
    // resolves against, its motion setting holds everywhere. Set once by the application; none gives the
    // defaults (light, motion on).
    static void setDesktopAppearance(Appearance* appearance);
    static Appearance* desktopAppearance();

    // The nearest scope at or above the widget, or none.
    static DesignScope* nearest(const QWidget* widget);
    // The environment a widget draws with.
    static const DesignEnvironment& environmentOf(const QWidget* widget);

signals:
    void environmentChanged();

protected:
    // Lets a subclass derive values from the inherited ones (AgencyThemed picks its palette here).
    virtual void adjust(DesignEnvironment& environment) const;
    // Recomputes the environment; announces it when it changed.
    void refresh();
    bool event(QEvent* event) override;

private:
    void attachToOuterScope();

    QWidget* m_content = nullptr;
    QPointer<DesignScope> m_outer;
    QMetaObject::Connection m_outerConnection;
    QMetaObject::Connection m_desktopConnection;
    QPointer<Appearance> m_appearance;
    std::optional<Skin> m_skin;
    std::optional<bool> m_agencyDesign;
    std::optional<AgencyPalette> m_palette;
    std::optional<ColorScheme> m_scheme;
    std::optional<bool> m_reduceMotion;
    DesignEnvironment m_environment;
};

} // namespace wexora
