#include "design/DesignScope.h"

#include "design/DesktopDesignNotifier.h"

#include "platform/Appearance.h"

#include <QtCore/QEvent>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

DesignEnvironment desktopRootEnvironment()
{
    DesignEnvironment environment = DesignEnvironment::defaults();
    if (const Appearance* desktop = DesktopDesignNotifier::instance().desktop) {
        environment.colorScheme = desktop->colorScheme();
        environment.reduceMotion = desktop->reduceMotion();
    }
    return environment;
}

} // namespace

void DesignScope::setDesktopAppearance(Appearance* appearance)
{
    DesktopDesignNotifier& notifier = DesktopDesignNotifier::instance();
    if (notifier.desktop == appearance)
        return;
    if (notifier.desktop)
        disconnect(notifier.desktop, nullptr, &notifier, nullptr);
    notifier.desktop = appearance;
    if (appearance) {
        connect(appearance, &Appearance::colorSchemeChanged, &notifier, &DesktopDesignNotifier::changed);
        connect(appearance, &Appearance::reduceMotionChanged, &notifier, &DesktopDesignNotifier::changed);
        // A desktop layer that goes away leaves the defaults behind.
        connect(appearance, &QObject::destroyed, &notifier, &DesktopDesignNotifier::changed);
    }
    emit notifier.changed();
}

Appearance* DesignScope::desktopAppearance()
{
    return DesktopDesignNotifier::instance().desktop;
}

DesignScope::DesignScope(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    attachToOuterScope();
    m_environment = m_outer ? m_outer->environment() : desktopRootEnvironment();
}

DesignScope::~DesignScope() = default;

void DesignScope::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void DesignScope::setSkin(const Skin& skin)
{
    m_skin = skin;
    refresh();
}

void DesignScope::setAgencyDesign(bool on)
{
    m_agencyDesign = on;
    refresh();
}

void DesignScope::setAgencyPalette(const AgencyPalette& palette)
{
    m_palette = palette;
    refresh();
}

void DesignScope::setColorScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    refresh();
}

void DesignScope::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    refresh();
}

void DesignScope::followAppearance(Appearance* appearance)
{
    if (m_appearance)
        disconnect(m_appearance, nullptr, this, nullptr);
    m_appearance = appearance;
    if (!appearance)
        return;
    connect(appearance, &Appearance::colorSchemeChanged, this, &DesignScope::setColorScheme);
    connect(appearance, &Appearance::reduceMotionChanged, this, &DesignScope::setReduceMotion);
    m_scheme = appearance->colorScheme();
    m_reduceMotion = appearance->reduceMotion();
    refresh();
}

const DesignEnvironment& DesignScope::environment() const
{
    return m_environment;
}

DesignScope* DesignScope::nearest(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // A cast that needs no dynamic_cast: the kit's scopes all carry this meta-object.
        if (auto* scope = qobject_cast<DesignScope*>(const_cast<QWidget*>(w)))
            return scope;
    }
    return nullptr;
}

const DesignEnvironment& DesignScope::environmentOf(const QWidget* widget)
{
    const DesignScope* scope = nearest(widget);
    return scope ? scope->environment() : DesignEnvironment::defaults();
}

void DesignScope::adjust(DesignEnvironment& environment) const
{
    Q_UNUSED(environment)
}

void DesignScope::refresh()
{
    DesignEnvironment next = m_outer ? m_outer->environment() : desktopRootEnvironment();
    if (m_palette)
        next.palette = *m_palette;
    if (m_agencyDesign)
        next.agencyDesign = *m_agencyDesign;
    if (m_skin)
        next.skin = *m_skin;
    if (m_scheme)
        next.colorScheme = *m_scheme;
    if (m_reduceMotion)
        next.reduceMotion = *m_reduceMotion;
    adjust(next);
    if (next.sameAs(m_environment))
        return;
    m_environment = std::move(next);
    emit environmentChanged();
}

void DesignScope::attachToOuterScope()
{
    DesignScope* outer = nearest(parentWidget());
    if (outer == m_outer && (outer || !m_outerConnection) && bool(m_desktopConnection) == !outer)
        return;
    disconnect(m_outerConnection);
    disconnect(m_desktopConnection);
    m_outer = outer;
    if (outer)
        m_outerConnection = connect(outer, &DesignScope::environmentChanged, this, &DesignScope::refresh);
    else
        m_desktopConnection =
            connect(&DesktopDesignNotifier::instance(), &DesktopDesignNotifier::changed, this, &DesignScope::refresh);
}

bool DesignScope::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        attachToOuterScope();
        refresh();
    }
    return QWidget::event(event);
}

} // namespace wexora
