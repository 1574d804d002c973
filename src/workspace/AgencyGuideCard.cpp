#include "workspace/AgencyGuideCard.h"

#include "account/AccountService.h"
#include "design/SymbolPainter.h"
#include "moment/MomentSession.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyLabel.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

// One step: its symbol, title and subtitle, and a chevron; the whole row is the button.
class GuideStep final : public QAbstractButton {
public:
    GuideStep(Symbol symbol, const QString& title, const QString& subtitle, QWidget* parent)
        : QAbstractButton(parent), m_symbol(symbol)
    {
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14 + 8, 4, 14, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(new AgencyLabel(title, 12, FontWeight::semibold, AgencyLabel::Tone::ink, this));
        texts->addWidget(new AgencyLabel(subtitle, 11, FontWeight::regular, AgencyLabel::Tone::soft, this));
        row->addLayout(texts);
        row->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor soft = palette().color(QPalette::PlaceholderText);
        SymbolPainter::paint(painter, QRectF(0, 0, 14, height()), m_symbol, 11, soft);
        SymbolPainter::paint(painter, QRectF(width() - 14, 0, 14, height()), Symbol("chevron.right"), 9, soft);
    }

private:
    Symbol m_symbol;
};

class CollapseButton final : public QAbstractButton {
public:
    explicit CollapseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setAccessibleName(QStringLiteral("收起引导"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new AgencyLabel(QStringLiteral("收起"), 11, FontWeight::regular, AgencyLabel::Tone::soft, this));
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

AgencyGuideCard::AgencyGuideCard(AgencyController& controller, QWidget* parent)
    : DesignWidget(parent), m_controller(controller)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(
        new AgencyLabel(QStringLiteral("第一次来？"), 12, FontWeight::semibold, AgencyLabel::Tone::muted, this));
    head->addStretch(1);
    auto* collapse = new CollapseButton(this);
    connect(collapse, &QAbstractButton::clicked, this, [this] { m_controller.collapseGuide(); });
    head->addWidget(collapse);
    column->addLayout(head);

    auto* sample =
        new GuideStep(Symbol("sparkles"), QStringLiteral("用示例试试"), QStringLiteral("不联网、不读剪贴板"), this);
    connect(sample, &QAbstractButton::clicked, this, [this] { m_controller.moment().startSample(); });
    column->addWidget(sample);
    auto* connectStep =
        new GuideStep(Symbol("link"), QStringLiteral("连接聊天应用"), QStringLiteral("不连接也能粘贴使用"), this);
    connect(connectStep, &QAbstractButton::clicked, this, [this] { m_controller.connectFromGuide(); });
    column->addWidget(connectStep);
    auto* signIn = new GuideStep(Symbol("person"), QStringLiteral("注册或登录Wexora"),
                                 QStringLiteral("登录后可以用模型生成"), this);
    connect(signIn, &QAbstractButton::clicked, this, [this] { m_controller.setSheet(AgencySheet::login()); });
    column->addWidget(signIn);
    m_signIn = signIn;

    connect(&m_controller.account(), &AccountService::userIdChanged, this, &AgencyGuideCard::refresh);
    refresh();
}

void AgencyGuideCard::refresh()
{
    m_signIn->setHidden(m_controller.account().userId().has_value());
}

void AgencyGuideCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& palette = environment().palette;
    painter.setPen(QPen(palette.stroke, 1));
    painter.setBrush(palette.surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

} // namespace wexora
