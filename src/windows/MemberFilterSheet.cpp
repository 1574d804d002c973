#include "windows/MemberFilterSheet.h"

#include "design/AgencyTextField.h"
#include "design/DesignScope.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"
#include "windows/MemberFilter.h"
#include "workspace/AgencyLabel.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

// The plain "xmark.circle" button of a member line.
class MemberFilterRemoveButton final : public QAbstractButton {
public:
    MemberFilterRemoveButton(const QString& name, QWidget* parent) : QAbstractButton(parent)
    {
        setAccessibleName(QStringLiteral("移除") + name);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolPainter::paint(painter, QRectF(rect()), Symbol("xmark.circle"), 14,
                             DesignScope::environmentOf(this).palette.muted);
    }
};

} // namespace

MemberFilterSheet::MemberFilterSheet(const ProtectedChat& chat, Save save, std::function<void()> cancel,
                                     QWidget* parent)
    : DesignWidget(parent), m_chat(chat), m_saveAction(std::move(save)), m_cancelAction(std::move(cancel))
{
    setFixedWidth(kSheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    m_title =
        new AgencyLabel(chat.title + member_filter::kTitleSuffix, 17, FontWeight::bold, AgencyLabel::Tone::ink, this);
    m_title->setWrapping(true);
    column->addWidget(m_title);
    auto* explanation =
        new AgencyLabel(member_filter::kExplanation, 12, FontWeight::regular, AgencyLabel::Tone::muted, this);
    explanation->setWrapping(true);
    column->addWidget(explanation);

    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    m_input = new AgencyTextField(member_filter::kPlaceholder, this);
    // The sheet's width is fixed; the field takes what the button leaves.
    m_input->setMinimumWidth(120);
    inputRow->addWidget(m_input, 1);
    m_add = new StyledButton(QStringLiteral("添加"), ButtonStyle::skinSecondary, this);
    inputRow->addWidget(m_add);
    column->addLayout(inputRow);
    connect(m_input, &AgencyTextField::submitted, this, &MemberFilterSheet::addMember);
    connect(m_add, &QAbstractButton::clicked, this, &MemberFilterSheet::addMember);

    m_members = new QWidget(this);
    m_memberLayout = new QVBoxLayout(m_members);
    m_memberLayout->setContentsMargins(0, 0, 0, 0);
    m_memberLayout->setSpacing(4);
    column->addWidget(m_members);

    m_notice = new AgencyLabel(QString(), 12, FontWeight::regular, AgencyLabel::Tone::muted, this);
    m_notice->setWrapping(true);
    m_notice->hide();
    column->addWidget(m_notice);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    m_all = new StyledButton(QStringLiteral("罩全员"), ButtonStyle::skinSecondary, this);
    footer->addWidget(m_all);
    footer->addStretch(1);
    m_cancel = new StyledButton(QStringLiteral("取消"), ButtonStyle::skinSecondary, this);
    footer->addWidget(m_cancel);
    m_save = new StyledButton(QStringLiteral("保存"), ButtonStyle::skinPrimary, this);
    footer->addWidget(m_save);
    column->addLayout(footer);
    connect(m_all, &QAbstractButton::clicked, this, &MemberFilterSheet::coverEveryone);
    connect(m_cancel, &QAbstractButton::clicked, this, &MemberFilterSheet::cancel);
    connect(m_save, &QAbstractButton::clicked, this, &MemberFilterSheet::saveChat);

    refreshMembers();
}

QString MemberFilterSheet::title() const
{
    return m_title->text();
}

QString MemberFilterSheet::notice() const
{
    return m_notice->isHidden() ? QString() : m_notice->text();
}

QList<QAbstractButton*> MemberFilterSheet::removeButtons() const
{
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < m_memberLayout->count(); ++i) {
        if (QWidget* line = m_memberLayout->itemAt(i)->widget())
            buttons.append(line->findChild<QAbstractButton*>());
    }
    return buttons;
}

void MemberFilterSheet::addMember()
{
    if (member_filter::add(m_chat.members, m_input->text()))
        refreshMembers();
    m_input->setText(QString());
}

void MemberFilterSheet::removeMember(const QString& name)
{
    member_filter::remove(m_chat.members, name);
    refreshMembers();
}

void MemberFilterSheet::coverEveryone()
{
    ProtectedChat everyone = m_chat;
    everyone.members.clear();
    submit(everyone);
}

void MemberFilterSheet::saveChat()
{
    submit(m_chat);
}

void MemberFilterSheet::cancel()
{
    if (m_cancelAction)
        m_cancelAction();
}

void MemberFilterSheet::submit(const ProtectedChat& chat)
{
    if (!m_saveAction || m_saveAction(chat))
        return;
    // The edit stays on screen so the user sees what was not kept; "取消" closes.
    m_notice->setText(member_filter::kChatGone);
    m_notice->show();
}

void MemberFilterSheet::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), environment().palette.canvas);
}

void MemberFilterSheet::refreshMembers()
{
    // Later: a line's own button may be what changed the list.
    while (QLayoutItem* item = m_memberLayout->takeAt(0)) {
        if (QWidget* line = item->widget()) {
            line->hide();
            line->deleteLater();
        }
        delete item;
    }
    for (const QString& name : m_chat.members) {
        auto* line = new QWidget(m_members);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new AgencyLabel(name, 13, FontWeight::regular, AgencyLabel::Tone::ink, line), 1);
        auto* remove = new MemberFilterRemoveButton(name, line);
        connect(remove, &QAbstractButton::clicked, this, [this, name] { removeMember(name); });
        row->addWidget(remove);
        m_memberLayout->addWidget(line);
    }
    m_members->setHidden(m_chat.members.isEmpty());
}

} // namespace wexora
