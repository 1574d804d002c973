#include "pet/WexoraCompactPetTile.h"

#include "design/AgencyThemed.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/SymbolPainter.h"
#include "overlay/WexoraCompactPetTileModel.h"
#include "pet/WexoraPetBustView.h"
#include "platform/Appearance.h"
#include "platform/Clock.h"
#include "platform/gui/ClickThroughOverlay.h"

#include <QtCore/QTimeZone>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>

namespace wexora {

WexoraCompactPetTileStatus WexoraCompactPetTileStatus::forStatus(NativePetStatus status)
{
    switch (status) {
    case NativePetStatus::idle:
        return {QStringLiteral("防护中"), Symbol("checkmark.shield.fill"), WexoraPetPose::idle};
    case NativePetStatus::unprotected:
        return {QStringLiteral("未防护"), Symbol("shield.slash"), WexoraPetPose::sleepy};
    case NativePetStatus::takeover:
        return {QStringLiteral("正在接上"), Symbol("hourglass"), WexoraPetPose::thinking};
    case NativePetStatus::thorn:
        return {QStringLiteral("防护中"), Symbol("checkmark.shield.fill"), WexoraPetPose::protect};
    case NativePetStatus::processing:
        return {QStringLiteral("处理中"), Symbol("hourglass"), WexoraPetPose::thinking};
    case NativePetStatus::paused:
    case NativePetStatus::presentationPaused:
        return {QStringLiteral("已暂停"), Symbol("pause.fill"), WexoraPetPose::sleepy};
    case NativePetStatus::originalWeb:
        return {QStringLiteral("原网页"), Symbol("globe"), WexoraPetPose::sleepy};
    case NativePetStatus::unreadable:
        return {QStringLiteral("暂时看不清"), Symbol("eye.slash"), WexoraPetPose::sleepy};
    case NativePetStatus::serviceDown:
        return {QStringLiteral("稍后恢复"), Symbol("clock.fill"), WexoraPetPose::sleepy};
    case NativePetStatus::disconnected:
        return {QStringLiteral("需要连接"), Symbol("bolt.slash.fill"), WexoraPetPose::sleepy};
    }
    return {QStringLiteral("防护中"), Symbol("checkmark.shield.fill"), WexoraPetPose::idle};
}

WexoraCompactPetTile::WexoraCompactPetTile(std::function<QDateTime()> now, QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("点击恢复浮动桌宠"));
    setAccessibleDescription(QStringLiteral("点击恢复浮动桌宠，防护继续"));
    // Absolute time since 1 January 2001, so looping poses run on across status changes.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    auto source = [this](const QDateTime& time) {
        TimelineArtwork art;
        art.pose = WexoraCompactPetTileStatus::forStatus(m_status).pose;
        art.poseStartedAt = reference;
        art.transitionStartedAt = reference;
        art.time = time;
        art.reduceMotion = DesignScope::environmentOf(this).reduceMotion;
        return art;
    };
    m_artwork = new WexoraPetArtworkView(source, std::move(now), 34, nullptr, this);
    m_artwork->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_artwork->move(8, (kHeight - 34) / 2);
    setStatus(m_status, m_appName);
}

void WexoraCompactPetTile::setStatus(NativePetStatus status, const QString& appName)
{
    m_status = status;
    m_appName = appName;
    setAccessibleName(QStringLiteral("Wexora，") + appName + QStringLiteral("，") +
                      WexoraCompactPetTileStatus::forStatus(status).text);
    m_artwork->tick();
    update();
}

void WexoraCompactPetTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AgencyPalette& palette = DesignScope::environmentOf(this).palette;
    const QRectF bounds = QRectF(rect());
    painter.fillPath(continuousRoundedRect(bounds, 14), palette.surface);
    // One device pixel, inside the edge.
    const double line = 1.0 / std::max(devicePixelRatioF(), 1.0);
    painter.setPen(QPen(palette.stroke, line));
    painter.drawPath(continuousRoundedRect(bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2), 14));

    const WexoraCompactPetTileStatus shown = WexoraCompactPetTileStatus::forStatus(m_status);
    const double textLeft = 8 + 34 + 8;
    painter.setPen(palette.muted);
    const QFont caption = designFont(10, FontWeight::semibold);
    painter.setFont(caption);
    const QFontMetricsF captionMetrics(caption);
    const QFont statusFont = designFont(12, FontWeight::semibold);
    const QFontMetricsF statusMetrics(statusFont);
    const double blockHeight = captionMetrics.height() + 1 + statusMetrics.height();
    const double top = (height() - blockHeight) / 2;
    painter.drawText(QRectF(textLeft, top, 100, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Wexora"));
    const bool paused = m_status == NativePetStatus::paused || m_status == NativePetStatus::presentationPaused;
    const QColor statusColor = paused ? palette.danger : palette.ink;
    const double statusTop = top + captionMetrics.height() + 1;
    SymbolPainter::paint(painter, QRectF(textLeft, statusTop, 12, statusMetrics.height()), shown.symbol, 10,
                         statusColor);
    painter.setPen(statusColor);
    painter.setFont(statusFont);
    const double chevronLeft = width() - 8 - 12;
    painter.drawText(QRectF(textLeft + 16, statusTop, chevronLeft - textLeft - 16 - 4, statusMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     statusMetrics.elidedText(shown.text, Qt::ElideRight, chevronLeft - textLeft - 20));
    SymbolPainter::paint(painter, QRectF(chevronLeft, 0, 12, height()), Symbol("chevron.up"), 10, palette.muted);
}

WexoraCompactPetTilePanel::WexoraCompactPetTilePanel(WexoraCompactPetTileModel& model, Appearance* appearance,
                                                     std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent), m_model(&model), m_appearance(appearance)
{
    ClickThroughOverlay::prepare(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(WexoraCompactPetTile::kWidth, WexoraCompactPetTile::kHeight);
    // The helper the shield's stacking finds on this panel; the whole tile takes clicks.
    auto* overlay = new ClickThroughOverlay(
        this, [this](const QRect&) { return geometry(); }, this);
    overlay->setInputRegion(QRegion(rect()));

    m_tile = new WexoraCompactPetTile(std::move(now));
    m_host = new AgencyThemed(AgencyAppearance::system, m_tile, this);
    m_host->setGeometry(rect());
    // The desktop's scheme decides, whatever the app's own choice.
    m_host->followAppearance(appearance);
    connect(m_tile, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->onExpand();
    });
    connect(&model, &WexoraCompactPetTileModel::statusChanged, this, &WexoraCompactPetTilePanel::sync);
    connect(&model, &WexoraCompactPetTileModel::appNameChanged, this, &WexoraCompactPetTilePanel::sync);
    sync();
}

void WexoraCompactPetTilePanel::sync()
{
    if (m_model)
        m_tile->setStatus(m_model->status(), m_model->appName());
}

CompactPetTilePanelFactory makeCompactPetTilePanelFactory(Appearance* appearance, const Clock& clock)
{
    return [appearance = QPointer<Appearance>(appearance), &clock](WexoraCompactPetTileModel& model) {
        return std::make_unique<WexoraCompactPetTilePanel>(model, appearance.data(), [&clock] { return clock.now(); });
    };
}

} // namespace wexora
