#include "workspace/AgencySheetView.h"

#include "account/AccountService.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"
#include "overlay/NativeShieldCoordinator.h"
#include "workspace/AgencyLabel.h"
#include "workspace/PermissionWording.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

AgencyLabel* title(const QString& text, QWidget* parent)
{
    return new AgencyLabel(text, 17, FontWeight::semibold, AgencyLabel::Tone::ink, parent);
}

AgencyLabel* paragraph(const QString& text, double size, AgencyLabel::Tone tone, QWidget* parent)
{
    auto* label = new AgencyLabel(text, size, FontWeight::regular, tone, parent);
    label->setWrapping(true);
    return label;
}

StyledButton* button(const QString& text, ButtonStyle style, QWidget* parent, std::function<void()> action)
{
    auto* result = new StyledButton(text, style, parent);
    result->setAccessibleName(text);
    QObject::connect(result, &QAbstractButton::clicked, parent, std::move(action));
    return result;
}

class SheetClose final : public QAbstractButton {
public:
    explicit SheetClose(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setAccessibleName(QStringLiteral("关闭"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolPainter::paint(painter, rect(), Symbol("xmark"), 12, palette().color(QPalette::PlaceholderText));
    }
};

// One chat client's row: its initial, name, the capability and the process-wide trust.
class ConnectionRow final : public DesignWidget {
public:
    ConnectionRow(ChatSource source, bool trusted, std::function<void()> action, QWidget* parent)
        : DesignWidget(parent), m_initial(permission_wording::displayName(source).left(1))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12 + 32 + 12, 12, 12, 12);
        row->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new AgencyLabel(permission_wording::displayName(source), 13, FontWeight::semibold,
                                         AgencyLabel::Tone::ink, this));
        texts->addWidget(
            new AgencyLabel(permission_wording::rowCaption(), 12, FontWeight::regular, AgencyLabel::Tone::soft, this));
        texts->addWidget(new AgencyLabel(trusted ? QStringLiteral("权限已开启") : QStringLiteral("未开启"), 12,
                                         FontWeight::regular,
                                         trusted ? AgencyLabel::Tone::ink : AgencyLabel::Tone::soft, this));
        row->addLayout(texts);
        row->addStretch(1);
        row->addWidget(button(trusted ? QStringLiteral("管理") : QStringLiteral("连接"), ButtonStyle::agencySecondary,
                              this, std::move(action)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& palette = environment().palette;
        painter.setPen(QPen(palette.stroke, 1));
        painter.setBrush(palette.surface);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        const QRectF tile(12, (height() - 32) / 2.0, 32, 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.inset);
        painter.drawRoundedRect(tile, 9, 9);
        painter.setPen(palette.ink);
        QFont font = painter.font();
        font.setPixelSize(13);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(tile, Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

} // namespace

AgencySheetView::AgencySheetView(AgencyController& controller, AgencySheet sheet, QWidget* parent)
    : DesignWidget(parent), m_controller(controller), m_sheet(sheet)
{
    setFixedWidth(kWidth);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(24, 24, 24, 24);
    frame->setSpacing(16);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* close = new SheetClose(this);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_sheet.kind == AgencySheet::Kind::login)
            m_controller.cancelSignIn();
        else
            m_controller.setSheet(std::nullopt);
    });
    top->addWidget(close);
    frame->addLayout(top);
    auto* column = new QVBoxLayout;
    column->setSpacing(14);
    switch (sheet.kind) {
    case AgencySheet::Kind::macPermission:
        buildPermission(column);
        break;
    case AgencySheet::Kind::permissionDenied:
        buildDenied(column);
        break;
    case AgencySheet::Kind::connections:
        buildConnections(column);
        break;
    case AgencySheet::Kind::login:
        break;
    }
    frame->addLayout(column);
}

void AgencySheetView::buildPermission(QVBoxLayout* column)
{
    const ChatSource source = m_sheet.source;
    column->addWidget(title(permission_wording::title(source), this));
    column->addWidget(paragraph(permission_wording::settingsPath(), 12, AgencyLabel::Tone::soft, this));
    column->addWidget(paragraph(permission_wording::explanation(), 14, AgencyLabel::Tone::muted, this));
    column->addWidget(paragraph(permission_wording::hint(source), 12, AgencyLabel::Tone::soft, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // This desktop has no settings page to open; the button is kept and does nothing.
    row->addWidget(button(QStringLiteral("打开系统设置"), ButtonStyle::agencyPrimary, this,
                          [this] { m_controller.native().openAccessibilitySettings(); }));
    row->addWidget(button(QStringLiteral("我已开启，重新检查"), ButtonStyle::agencySecondary, this,
                          [this, source] { m_controller.recheckAccessibility(source); }));
    row->addStretch(1);
    row->addWidget(button(QStringLiteral("暂不开启"), ButtonStyle::agencyGhost, this,
                          [this, source] { m_controller.setSheet(AgencySheet::denied(source)); }));
    column->addLayout(row);
}

void AgencySheetView::buildDenied(QVBoxLayout* column)
{
    const ChatSource source = m_sheet.source;
    column->addWidget(title(permission_wording::deniedTitle(), this));
    column->addWidget(paragraph(permission_wording::deniedText(), 14, AgencyLabel::Tone::muted, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(button(QStringLiteral("重新查看权限"), ButtonStyle::agencySecondary, this,
                          [this, source] { m_controller.requestAccessibility(source); }));
    row->addWidget(button(QStringLiteral("去粘贴消息"), ButtonStyle::agencyPrimary, this,
                          [this] { m_controller.pasteManually(); }));
    row->addStretch(1);
    column->addLayout(row);
}

void AgencySheetView::buildConnections(QVBoxLayout* column)
{
    column->addWidget(title(QStringLiteral("账号与连接"), this));
    const bool trusted = m_controller.native().trusted();
    for (ChatSource source : {ChatSource::feishu, ChatSource::wecom, ChatSource::dingtalk}) {
        column->addWidget(new ConnectionRow(
            source, trusted, [this, source] { m_controller.requestAccessibility(source); }, this));
    }
    column->addWidget(paragraph(QStringLiteral("只在你主动选择消息时处理内容。生成的回复由你确认和发送。"), 12,
                                AgencyLabel::Tone::soft, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(button(QStringLiteral("继续手动粘贴"), ButtonStyle::agencyGhost, this,
                          [this] { m_controller.pasteManually(); }));
    row->addStretch(1);
    if (m_controller.account().userId()) {
        row->addWidget(
            button(QStringLiteral("退出登录"), ButtonStyle::agencyGhost, this, [this] { m_controller.signOut(); }));
    }
    column->addLayout(row);
}

void AgencySheetView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), environment().palette.canvas);
}

} // namespace wexora
