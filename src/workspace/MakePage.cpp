#include "workspace/MakePage.h"

#include "design/AgencyCard.h"
#include "design/AgencyEditor.h"
#include "design/DesignFont.h"
#include "design/DesignWidget.h"
#include "design/StyledButton.h"
#include "moment/MomentSession.h"
#include "platform/Pasteboard.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyPageParts.h"
#include "workspace/AgencyStore.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {} // namespace

MakePage::MakePage(AgencyController& controller, QWidget* parent) : QScrollArea(parent), m_controller(controller)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    auto* body = new AgencyPageCanvas;
    const auto [columnWidget, column] = agencyPageColumn(body, 840);
    column->addWidget(new AgencyPageHeading(Symbol("square.and.pencil"), QStringLiteral("去实现"),
                                            QStringLiteral("把你想做的事写下来，先整理出一份可以修改的草稿。"),
                                            columnWidget));

    auto* goal = new AgencyCard(22, QColor(Qt::transparent), columnWidget);
    goal->contentLayout()->setSpacing(10);
    goal->contentLayout()->addWidget(agencyPanelTitle(QStringLiteral("准备下一步"), goal));
    goal->contentLayout()->addWidget(agencyFieldLabel(QStringLiteral("你想做什么"), goal));
    m_editor = new AgencyEditor(QStringLiteral("例如：我想写一篇文章，讲清我对 AI 的看法。"), 105,
                                AgencyEditor::Style::textarea, goal);
    goal->contentLayout()->addWidget(m_editor);
    auto* goalActions = new QHBoxLayout;
    goalActions->setContentsMargins(0, 6, 0, 0);
    goalActions->setSpacing(10);
    m_build = new StyledButton(QStringLiteral("整理草稿"), ButtonStyle::agencyPrimary, goal);
    m_build->setSymbol(Symbol("pencil"));
    m_build->setAccessibleName(QStringLiteral("整理草稿"));
    connect(m_build, &QAbstractButton::clicked, this, &MakePage::buildScaffold);
    goalActions->addWidget(m_build);
    m_moment = new StyledButton(QStringLiteral("从一段文字开始"), ButtonStyle::agencySecondary, goal);
    m_moment->setSymbol(Symbol("doc.text"));
    connect(m_moment, &QAbstractButton::clicked, this, &MakePage::continueInMoment);
    goalActions->addWidget(m_moment);
    goalActions->addStretch(1);
    goal->contentLayout()->addLayout(goalActions);
    column->addWidget(goal);

    m_resultCard = new AgencyCard(22, QColor(Qt::transparent), columnWidget);
    m_resultCard->contentLayout()->setSpacing(10);
    m_resultCard->contentLayout()->addWidget(agencyPanelTitle(QStringLiteral("草稿起点"), m_resultCard));
    m_resultText = new QLabel(m_resultCard);
    m_resultText->setFont(designFont(14));
    m_resultText->setWordWrap(true);
    m_resultText->setTextFormat(Qt::PlainText);
    m_resultText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_resultText->setForegroundRole(QPalette::PlaceholderText);
    m_resultCard->contentLayout()->addWidget(m_resultText);
    auto* resultActions = new QHBoxLayout;
    resultActions->setContentsMargins(0, 6, 0, 0);
    resultActions->setSpacing(10);
    auto* keep = new StyledButton(QStringLiteral("保存这个想法"), ButtonStyle::agencySecondary, m_resultCard);
    keep->setSymbol(Symbol("lightbulb"));
    connect(keep, &QAbstractButton::clicked, this, &MakePage::keepGoal);
    resultActions->addWidget(keep);
    auto* copy = new StyledButton(QStringLiteral("复制"), ButtonStyle::agencyGhost, m_resultCard);
    copy->setSymbol(Symbol("doc.on.doc"));
    connect(copy, &QAbstractButton::clicked, this, &MakePage::copyScaffold);
    resultActions->addWidget(copy);
    resultActions->addStretch(1);
    m_resultCard->contentLayout()->addLayout(resultActions);
    m_resultCard->hide();
    column->addWidget(m_resultCard);
    column->addStretch(1);
    setWidget(body);

    connect(m_editor, &AgencyEditor::textChanged, this, &MakePage::refreshButtons);
    connect(&m_controller, &AgencyController::makeSeedChanged, this, &MakePage::applySeed);
    applySeed();
    refreshButtons();
}

std::optional<QString> MakePage::scaffold(const QString& goal)
{
    const QString trimmed = goal.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return QStringLiteral("你想做的是：“") + trimmed +
           QStringLiteral("”。可以先写清楚：这件事为什么对你重要、你想保留什么样的风格、第一份可见的成果是什么。");
}

void MakePage::buildScaffold()
{
    const std::optional<QString> built = scaffold(m_editor->text());
    if (!built)
        return;
    m_result = built;
    m_resultText->setText(*built);
    m_resultCard->show();
    m_controller.showToast(QStringLiteral("已生成起步结构"));
}

void MakePage::continueInMoment()
{
    const QString text = m_editor->text();
    if (text.trimmed().isEmpty())
        return;
    m_controller.setPage(AgencyPage::moment);
    m_controller.moment().begin(text, MomentMode::rewrite, MomentEntry::idea);
}

void MakePage::keepGoal()
{
    m_controller.agency().saveIdea(m_editor->text());
    m_controller.showToast(QStringLiteral("已保存到「我的想法」"));
}

void MakePage::copyScaffold()
{
    const std::shared_ptr<Pasteboard>& pasteboard = m_controller.desktop().pasteboard;
    if (!m_result || !pasteboard)
        return;
    pasteboard->clearContents();
    pasteboard->setString(*m_result);
    m_controller.showToast(QStringLiteral("已复制。回到会话粘贴后，你可以再改。"));
}

void MakePage::applySeed()
{
    const QString seed = m_controller.makeSeed().trimmed();
    if (!seed.isEmpty() && m_editor->text().isEmpty())
        m_editor->setText(seed);
}

bool MakePage::showsResult() const
{
    return !m_resultCard->isHidden();
}

void MakePage::refreshButtons()
{
    const bool blank = m_editor->text().trimmed().isEmpty();
    m_build->setEnabled(!blank);
    m_moment->setEnabled(!blank);
}

} // namespace wexora
