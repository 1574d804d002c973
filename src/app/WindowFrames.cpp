#include "app/WindowFrames.h"

#include "platform/Preferences.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace wexora {

namespace {

const QRect kNoScreen(0, 0, 1420, 900);

// The extents the window manager last gave a window of ours; its windows share one decoration.
QMargins gKnownExtents;

QMargins framedExtents(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    if (!handle || !window.isVisible())
        return {};
    return handle->frameMargins();
}

// Once the window manager has framed the window, places it again when its extents differ from the ones it was
// placed with (the first window of a run is placed before any extents are known).
class FrameFit final : public QObject {
public:
    FrameFit(QWidget& window, QMargins used, std::function<QRect(const QMargins&)> place)
        : QObject(&window), m_window(&window), m_used(used), m_place(std::move(place))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && m_window->windowHandle())
            m_window->windowHandle()->installEventFilter(this);
        else if (m_window && watched == m_window->windowHandle() && event->type() == QEvent::Expose)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        const QMargins extents = framedExtents(*m_window);
        if (extents.isNull())
            return;
        gKnownExtents = extents;
        if (extents != m_used && !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            m_window->setGeometry(m_place(extents));
        m_window->windowHandle()->removeEventFilter(this);
        m_window->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> m_window;
    QMargins m_used;
    std::function<QRect(const QMargins&)> m_place;
};

std::optional<int> intValue(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
        return std::nullopt;
    const qint64 number = value.toLongLong();
    if (number < -1'000'000 || number > 1'000'000)
        return std::nullopt;
    return int(number);
}

} // namespace

QRect clampFrame(const QRect& frame, const QRect& visible)
{
    const int width = std::min(frame.width(), visible.width());
    const int height = std::min(frame.height(), visible.height());
    const int x = std::max(visible.x(), std::min(frame.x(), visible.x() + visible.width() - width));
    const int y = std::max(visible.y(), std::min(frame.y(), visible.y() + visible.height() - height));
    return QRect(x, y, width, height);
}

bool isLegacyMainWindowSize(double width, double height)
{
    if (std::abs(height - 780) >= 1)
        return false;
    return std::ranges::any_of(std::initializer_list<double>{1180, 872, 800},
                               [width](double legacy) { return std::abs(width - legacy) < 1; });
}

QRect centredFrame(const QSize& size, const QRect& visible)
{
    const int width = std::min(visible.width(), size.width());
    const int height = std::min(visible.height(), size.height());
    const QPoint centre(visible.x() + visible.width() / 2, visible.y() + visible.height() / 2);
    return QRect(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

QRect visibleFrameFor(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || screen->availableGeometry().isEmpty())
        return kNoScreen;
    return screen->availableGeometry();
}

QMargins frameExtentsFor(const QWidget* window)
{
    if (window) {
        const QMargins own = framedExtents(*window);
        if (!own.isNull())
            return own;
    }
    return gKnownExtents;
}

QRect clampWindow(const QRect& window, const QMargins& extents, const QRect& visible)
{
    return clampFrame(window.marginsAdded(extents), visible).marginsRemoved(extents);
}

QRect centredWindow(const QSize& size, const QMargins& extents, const QRect& visible)
{
    const QSize frame = size.grownBy(extents);
    return centredFrame(frame, visible).marginsRemoved(extents);
}

void fitFrameOnceFramed(QWidget& window, const QMargins& used, std::function<QRect(const QMargins&)> place)
{
    new FrameFit(window, used, std::move(place));
}

std::optional<QRect> savedFrame(const Preferences& preferences, const QString& name)
{
    const QVariant stored = preferences.value(name);
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = stored.toMap();
    const auto x = intValue(map, QStringLiteral("x"));
    const auto y = intValue(map, QStringLiteral("y"));
    const auto width = intValue(map, QStringLiteral("width"));
    const auto height = intValue(map, QStringLiteral("height"));
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

void saveFrame(Preferences& preferences, const QString& name, const QRect& frame)
{
    preferences.setValue(name, QVariantMap{{QStringLiteral("x"), qint64(frame.x())},
                                           {QStringLiteral("y"), qint64(frame.y())},
                                           {QStringLiteral("width"), qint64(frame.width())},
                                           {QStringLiteral("height"), qint64(frame.height())}});
}

} // namespace wexora

#include "app/FrameAutosave.h"

namespace wexora {

void applyMainWindowChrome(QWidget& window, Preferences& preferences, const QString& name, const QRect& visible,
                           const QMargins& extents)
{
    window.setMinimumSize(720, 560);
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    std::optional<QRect> frame = savedFrame(preferences, name);
    if (frame && isLegacyMainWindowSize(frame->width(), frame->height()))
        frame.reset();
    auto place = [frame, visible](const QMargins& margins) {
        return frame ? clampWindow(*frame, margins, visible) : centredWindow(QSize(1420, 900), margins, visible);
    };
    auto* autosave = new FrameAutosave(window, preferences, name);
    window.setGeometry(place(extents));
    autosave->save();
    fitFrameOnceFramed(window, extents, place);
}

void placeAgencyWindow(QWidget& window, Preferences& preferences, const std::optional<AgencyWindowFrame>& request,
                       const QRect& visible, const QMargins& extents)
{
    window.resize(request ? request->size : QSize(1420, 900));
    if (!request)
        return;
    window.setMinimumSize(request->minSize);
    const auto frame = savedFrame(preferences, request->autosaveName);
    auto place = [frame, visible, size = request->size](const QMargins& margins) {
        return frame ? clampWindow(*frame, margins, visible) : centredWindow(size, margins, visible);
    };
    auto* autosave = new FrameAutosave(window, preferences, request->autosaveName);
    window.setGeometry(place(extents));
    autosave->save();
    fitFrameOnceFramed(window, extents, place);
}

} // namespace wexora
