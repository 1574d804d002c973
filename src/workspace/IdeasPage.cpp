#include "workspace/IdeasPage.h"

#include "design/AgencyCard.h"
#include "design/AgencyEditor.h"
#include "design/AgencyIllustration.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/DesignWidget.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyPageParts.h"
#include "workspace/AgencyStore.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

// The empty state's dashed outline.
class IdeasEmptyFrame final : public DesignWidget {
public:
    using DesignWidget::DesignWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(environment().palette.stroke, 1);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// The trash button: the symbol in a 30 × 30 hit area.
class IdeaTrashButton final : public QAbstractButton {
public:
    explicit IdeaTrashButton(QWidget* parent) : QAbstractButton(parent)
    {
        setAccessibleName(QStringLiteral("删除这条想法"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(30, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolPainter::paint(painter, QRectF(rect()), Symbol("trash"), 12,
                             DesignScope::environmentOf(this).palette.soft);
    }
};

QLabel* ideaTextLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(designFont(13, FontWeight::semibold));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// An abbreviated date with a short time, in the user's locale.
QString ideaDateText(const QLocale& locale, const QDateTime& createdAt)
{
    const QDateTime local = createdAt.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace

IdeasPage::IdeasPage(AgencyController& controller, QWidget* parent) : QScrollArea(parent), m_controller(controller)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    auto* body = new AgencyPageCanvas;
    const auto [columnWidget, column] = agencyPageColumn(body, kIdeasColumnWidth);

    column->addWidget(new AgencyPageHeading(Symbol("lightbulb"), QStringLiteral("我的想法"),
                                            QStringLiteral("记下想留住的念头、观点和做事原则。"), columnWidget));

    auto* composer = new AgencyCard(22, QColor(Qt::transparent), columnWidget);
    QVBoxLayout* card = composer->contentLayout();
    card->setSpacing(10);
    card->addWidget(agencyPanelTitle(QStringLiteral("记下一个想法"), composer));
    card->addWidget(agencyFieldLabel(QStringLiteral("你的想法"), composer));
    m_editor = new AgencyEditor(QStringLiteral("写下想留给自己的话…"), 105, AgencyEditor::Style::textarea, composer);
    card->addWidget(m_editor);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 6, 0, 0);
    m_save = new StyledButton(QStringLiteral("保存"), ButtonStyle::agencyPrimary, composer);
    m_save->setSymbol(Symbol("lightbulb"));
    m_save->setAccessibleName(QStringLiteral("保存这个想法"));
    connect(m_save, &QAbstractButton::clicked, this, &IdeasPage::save);
    actions->addWidget(m_save);
    actions->addStretch(1);
    card->addLayout(actions);
    column->addWidget(composer);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 8, 0, 0);
    header->addWidget(
        new AgencyLabel(QStringLiteral("已保存"), 17, FontWeight::semibold, AgencyLabel::Tone::ink, columnWidget));
    header->addStretch(1);
    m_count = new AgencyLabel(QString(), 12, FontWeight::regular, AgencyLabel::Tone::soft, columnWidget);
    header->addWidget(m_count);
    column->addLayout(header);

    m_empty = new IdeasEmptyFrame(columnWidget);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(20, 25, 20, 25);
    empty->setSpacing(7);
    empty->addWidget(new AgencyIllustration(180, m_empty), 0, Qt::AlignHCenter);
    empty->addWidget(
        new AgencyLabel(QStringLiteral("还没有想法"), 13, FontWeight::semibold, AgencyLabel::Tone::ink, m_empty), 0,
        Qt::AlignHCenter);
    empty->addWidget(new AgencyLabel(QStringLiteral("想留住一个念头时，就在上面记一笔。"), 13, FontWeight::regular,
                                     AgencyLabel::Tone::muted, m_empty),
                     0, Qt::AlignHCenter);
    column->addWidget(m_empty);

    m_list = new QWidget(columnWidget);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    column->addWidget(m_list);
    column->addStretch(1);
    setWidget(body);

    connect(m_editor, &AgencyEditor::textChanged, this, &IdeasPage::refreshSaveButton);
    connect(&m_controller.agency(), &AgencyStore::ideasChanged, this, &IdeasPage::refreshList);
    refreshSaveButton();
    refreshList();
}

void IdeasPage::save()
{
    if (m_editor->text().trimmed().isEmpty())
        return;
    m_controller.agency().saveIdea(m_editor->text());
    m_controller.showToast(QStringLiteral("已保存到「我的想法」"));
    m_editor->setText(QString());
}

QString IdeasPage::countText() const
{
    return m_count->text();
}

bool IdeasPage::showsEmptyState() const
{
    return !m_empty->isHidden();
}

QList<QWidget*> IdeasPage::rows() const
{
    QList<QWidget*> result;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (QWidget* row = m_listLayout->itemAt(i)->widget())
            result.append(row);
    }
    return result;
}

void IdeasPage::refreshSaveButton()
{
    m_save->setEnabled(!m_editor->text().trimmed().isEmpty());
}

void IdeasPage::refreshList()
{
    const QList<SavedIdea>& ideas = m_controller.agency().ideas();
    m_count->setText(QStringLiteral("%1 条").arg(ideas.size()));
    m_empty->setHidden(!ideas.isEmpty());
    m_list->setHidden(ideas.isEmpty());
    // Later: a row's own button may be what changed the list.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    const QLocale locale;
    for (const SavedIdea& idea : ideas) {
        auto* row = new AgencySurfaceFrame(10, m_list);
        row->setProperty("ideaText", idea.text);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 11, 14, 11);
        line->setSpacing(11);
        auto* bulb = new AgencyLabel(QString(), 13, FontWeight::regular, AgencyLabel::Tone::soft, row);
        bulb->setSymbol(Symbol("lightbulb"));
        bulb->setFixedWidth(16);
        line->addWidget(bulb);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(ideaTextLabel(idea.text, row));
        texts->addWidget(new AgencyLabel(ideaDateText(locale, idea.createdAt), 11, FontWeight::regular,
                                         AgencyLabel::Tone::soft, row));
        line->addLayout(texts, 1);
        line->addSpacing(8);
        auto* make = new StyledButton(QStringLiteral("去实现"), ButtonStyle::agencyGhost, row);
        const QString text = idea.text;
        connect(make, &QAbstractButton::clicked, this, [this, text] {
            m_controller.setMakeSeed(text);
            m_controller.setPage(AgencyPage::make);
            m_controller.openMomentWindow();
        });
        line->addWidget(make);
        auto* trash = new IdeaTrashButton(row);
        const QUuid id = idea.id;
        connect(trash, &QAbstractButton::clicked, this, [this, id] { m_controller.agency().deleteIdea(id); });
        line->addWidget(trash);
        m_listLayout->addWidget(row);
    }
}

} // namespace wexora
