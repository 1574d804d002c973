#include "workspace/HelpPage.h"

#include "design/AgencyGlyph.h"
#include "design/AgencyIllustration.h"
#include "design/DesignScope.h"
#include "design/DesignWidget.h"
#include "design/ScopeFollower.h"
#include "design/SymbolPainter.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyLabel.h"
#include "workspace/AgencyPageParts.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

// An entry card's action: its title and a chevron, in ink.
class HelpActionButton final : public QAbstractButton {
public:
    HelpActionButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 14, 0);
        row->setSpacing(5);
        row->addWidget(new AgencyLabel(title, 12, FontWeight::semibold, AgencyLabel::Tone::ink, this));
        new ScopeFollower(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolPainter::paint(painter, QRectF(width() - 9, 0, 9, height()), Symbol("chevron.right"), 9,
                             DesignScope::environmentOf(this).palette.ink);
    }
};

struct HelpEntry {
    Symbol symbol;
    QString title;
    QString body;
    QString action;
};

} // namespace

HelpPage::HelpPage(AgencyController& controller, QWidget* parent) : QScrollArea(parent), m_controller(controller)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    auto* body = new AgencyPageCanvas;
    const AgencyPageColumn page = agencyPageColumn(body, kHelpColumnWidth);
    m_column = page.widget;
    QVBoxLayout* column = page.layout;
    column->addWidget(new AgencyPageHeading(Symbol("questionmark.circle"), QStringLiteral("使用帮助"),
                                            QStringLiteral("找到适合眼前情境的入口。"), m_column));

    auto* statement = new AgencySurfaceFrame(14, m_column);
    statement->setMinimumHeight(129);
    auto* statementRow = new QHBoxLayout(statement);
    statementRow->setContentsMargins(22, 10, 16, 10);
    statementRow->setSpacing(12);
    auto* statementTexts = new QVBoxLayout;
    statementTexts->setSpacing(6);
    statementTexts->addStretch(1);
    auto* statementTitle = new AgencyLabel(QStringLiteral("有些话，值得按你的方式说出来。"), 18, FontWeight::bold,
                                           AgencyLabel::Tone::ink, statement);
    // Narrow windows wrap the line rather than cut it.
    statementTitle->setWrapping(true);
    statementTexts->addWidget(statementTitle);
    auto* statementBody =
        new AgencyLabel(QStringLiteral("理清事情、选择怎么回、写下自己的观点。怎么说，接下来怎么做，都由你决定。"), 13,
                        FontWeight::regular, AgencyLabel::Tone::muted, statement);
    statementBody->setWrapping(true);
    statementTexts->addWidget(statementBody);
    statementTexts->addStretch(1);
    statementRow->addLayout(statementTexts, 1);
    statementRow->addSpacing(12);
    statementRow->addWidget(new AgencyIllustration(250, statement), 0, Qt::AlignVCenter);
    column->addWidget(statement);

    column->addSpacing(8);
    column->addWidget(
        new AgencyLabel(QStringLiteral("常见操作"), 17, FontWeight::semibold, AgencyLabel::Tone::ink, m_column));

    // The desktop client's counter key is Ctrl+Alt+J here.
    const HelpEntry entries[] = {
        {Symbol("arrowshape.turn.up.left"), QStringLiteral("回复当前消息"),
         QStringLiteral(
             "在飞书输入框按 Ctrl+Alt+J 或点「回击」，即可按当前会话起草。要回复指定文字，可以选中后从菜单栏调用。"),
         QStringLiteral("查看聊天连接")},
        {Symbol("clock"), QStringLiteral("处理一段文字"),
         QStringLiteral("在「此刻」放入消息或自己的话，再选回复、调整表达或看清事情。"), QStringLiteral("打开此刻")},
        {Symbol("waveform"), QStringLiteral("设置表达偏好"),
         QStringLiteral("写下你喜欢的语气和希望保留的边界，每次都可以重新决定。"), QStringLiteral("设置我的方式")},
        {Symbol("lightbulb"), QStringLiteral("记下一个想法"),
         QStringLiteral("把想留住的念头或原则记下来，之后随时回看。"), QStringLiteral("查看我的想法")},
    };
    const std::function<void()> actions[] = {
        [this] { m_controller.setSheet(AgencySheet::connections()); },
        [this] { m_controller.showMomentPage(); },
        [this] { m_controller.setPage(AgencyPage::voice); },
        [this] { m_controller.setPage(AgencyPage::ideas); },
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    for (int i = 0; i < 4; ++i) {
        const HelpEntry& entry = entries[i];
        auto* card = new AgencySurfaceFrame(14, m_column);
        card->setMinimumWidth(10);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(11);
        row->addWidget(new AgencyGlyph(entry.symbol, 38, false, card), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(6);
        texts->addWidget(new AgencyLabel(entry.title, 14, FontWeight::semibold, AgencyLabel::Tone::ink, card));
        auto* text = new AgencyLabel(entry.body, 13, FontWeight::regular, AgencyLabel::Tone::muted, card);
        text->setWrapping(true);
        texts->addWidget(text);
        auto* action = new HelpActionButton(entry.action, card);
        connect(action, &QAbstractButton::clicked, this, actions[i]);
        texts->addWidget(action, 0, Qt::AlignLeft);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        grid->addWidget(card, i / 2, i % 2);
        m_cards.append(card);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    column->addSpacing(1);
    auto* privacy = new AgencyLabel(QStringLiteral("只处理你主动提供的文字。发送和保存都由你决定。"), 12,
                                    FontWeight::regular, AgencyLabel::Tone::muted, m_column);
    privacy->setSymbol(Symbol("shield"));
    column->addWidget(privacy);
    column->addStretch(1);
    setWidget(body);
}

} // namespace wexora
