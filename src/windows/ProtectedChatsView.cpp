#include "windows/ProtectedChatsView.h"

#include "design/AgencyCheckBoxPaint.h"
#include "design/AgencyChromeCard.h"
#include "design/AgencyTextField.h"
#include "design/ColorOpacity.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/StyledButton.h"
#include "pet/WexoraPetMenu.h"
#include "session/ShieldSession.h"
#include "stores/ShieldStore.h"
#include "windows/MemberFilter.h"
#include "windows/MemberFilterSheet.h"
#include "windows/ProtectedChatsRows.h"
#include "workspace/AgencyLabel.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QPainter>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

// The title's first character on a tinted 34-point circle.
class ProtectedChatsBadge final : public DesignWidget {
public:
    ProtectedChatsBadge(const QString& title, QWidget* parent)
        : DesignWidget(parent), m_text(protected_chats::badgeText(title))
    {
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AgencyPalette& palette = environment().palette;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(palette.primary, 0.16));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(palette.ink);
        painter.setFont(designFont(14, FontWeight::bold));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// A plain text button in the accent colour (the member filter of a group row).
class ProtectedChatsTextButton final : public QAbstractButton {
public:
    ProtectedChatsTextButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setFont(designFont(11, FontWeight::semibold));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        const AgencyPalette& palette = DesignScope::environmentOf(this).palette;
        painter.setPen(isDown() ? palette.muted : palette.primary);
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// A check box drawn in the palette, so its box shows on the dark canvas too.
class ProtectedChatsCheck final : public QAbstractButton {
public:
    ProtectedChatsCheck(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setFont(designFont(11, FontWeight::regular));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {14 + 6 + metrics.horizontalAdvance(text()) + 2, std::max(16, metrics.height())};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AgencyPalette& palette = DesignScope::environmentOf(this).palette;
        const QRectF box(0.5, (height() - 14) / 2.0 + 0.5, 13, 13);
        paintAgencyCheckBox(painter, box, isChecked(), palette, 1, Qt::NoBrush);
        painter.setPen(palette.ink);
        painter.setFont(font());
        painter.drawText(QRectF(20, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The side column's surface.
class ProtectedChatsSide final : public DesignWidget {
public:
    using DesignWidget::DesignWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), environment().palette.surface); }
};

AgencyChromeCard* protectedChatsAdviceCard(const QString& heading, const QString& body, QWidget* parent)
{
    auto* card = new AgencyChromeCard(14, 14, std::nullopt, parent);
    card->contentLayout()->setSpacing(6);
    card->contentLayout()->addWidget(new AgencyLabel(heading, 14, FontWeight::bold, AgencyLabel::Tone::ink, card));
    auto* text = new AgencyLabel(body, 12, FontWeight::regular, AgencyLabel::Tone::muted, card);
    text->setWrapping(true);
    card->contentLayout()->addWidget(text);
    return card;
}

std::optional<ProtectedChat> protectedChatsStoredById(const ShieldStore& store, const QString& id)
{
    for (const ProtectedChat& chat : store.chats()) {
        if (protected_chats::sameText(chat.id(), id))
            return chat;
    }
    return std::nullopt;
}

} // namespace

ProtectedChatsView::ProtectedChatsView(ShieldSession& session, ShieldStore& store, std::function<void()> close,
                                       QWidget* parent)
    : DesignWidget(parent), m_session(session), m_store(store), m_close(std::move(close))
{
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    auto* main = new QVBoxLayout;
    main->setContentsMargins(24, 24, 24, 0);
    main->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(
        new AgencyLabel(QStringLiteral("防护会话"), 24, FontWeight::semibold, AgencyLabel::Tone::ink, this));
    header->addStretch(1);
    if (m_close) {
        m_done = new StyledButton(QStringLiteral("完成"), ButtonStyle::skinPrimary, this);
        connect(m_done, &QAbstractButton::clicked, this, [this] { m_close(); });
        header->addWidget(m_done);
    }
    main->addLayout(header);

    m_search = new AgencyTextField(protected_chats::kSearchPlaceholder, this);
    connect(m_search, &AgencyTextField::textChanged, this, &ProtectedChatsView::setQuery);
    main->addWidget(m_search);
    m_hint = new AgencyLabel(protected_chats::kHint, 13, FontWeight::regular, AgencyLabel::Tone::muted, this);
    m_hint->setWrapping(true);
    main->addWidget(m_hint);
    m_status = new AgencyLabel(QString(), 13, FontWeight::regular, AgencyLabel::Tone::ink, this);
    main->addWidget(m_status);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_rows = new QWidget;
    m_rows->setAutoFillBackground(false);
    auto* rowsOuter = new QVBoxLayout(m_rows);
    rowsOuter->setContentsMargins(0, 0, 0, 24);
    m_rowLayout = new QVBoxLayout;
    m_rowLayout->setSpacing(6);
    rowsOuter->addLayout(m_rowLayout);
    rowsOuter->addStretch(1);
    scroll->setWidget(m_rows);
    main->addWidget(scroll, 1);
    columns->addLayout(main, 1);

    auto* side = new ProtectedChatsSide(this);
    side->setFixedWidth(kSideColumnWidth);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(16, 24, 16, 24);
    sideColumn->setSpacing(12);
    m_advice = protectedChatsAdviceCard(
        QStringLiteral("加进来之后，记得堵缝"),
        QStringLiteral("手机飞书关闭「通知显示消息详情」；电脑上的飞书客户端给新会话开「消息免打扰」。"
                       "手机上别开免打扰，免得电脑一关就漏消息。"),
        side);
    sideColumn->addWidget(m_advice);
    sideColumn->addWidget(
        protectedChatsAdviceCard(QStringLiteral("移出防护会怎样"),
                                 QStringLiteral("移出后，聊天客户端恢复原样。之前的统计保留在报告里。"), side));
    sideColumn->addStretch(1);
    columns->addWidget(side);

    connect(&m_store, &ShieldStore::chatsChanged, this, &ProtectedChatsView::refresh);
    connect(&m_session, &ShieldSession::conversationsChanged, this, &ProtectedChatsView::refresh);
    connect(&m_session, &ShieldSession::changed, this, &ProtectedChatsView::refresh);
    refresh();
}

ProtectedChatsView::~ProtectedChatsView()
{
    delete m_sheetDialog.data();
}

void ProtectedChatsView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), environment().palette.canvas);
}

bool ProtectedChatsView::showsFeishu() const
{
    return m_store.shieldSources().contains(ChatSource::feishu);
}

void ProtectedChatsView::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    refresh();
}

QList<QWidget*> ProtectedChatsView::rows() const
{
    QList<QWidget*> result;
    for (int i = 0; i < m_rowLayout->count(); ++i) {
        if (QWidget* row = m_rowLayout->itemAt(i)->widget())
            result.append(row);
    }
    return result;
}

QString ProtectedChatsView::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

void ProtectedChatsView::refresh()
{
    const bool feishu = showsFeishu();
    m_search->setVisible(feishu);
    m_hint->setVisible(!feishu);
    m_advice->setVisible(feishu);
    const std::optional<QString> status =
        protected_chats::feedStatus(feishu, m_session.conversations().isEmpty(), isReady(m_session.authState()));
    m_status->setText(status.value_or(QString()));
    m_status->setVisible(status.has_value());
    refreshRows();
}

void ProtectedChatsView::refreshRows()
{
    const QList<ProtectedChatsFeishuRow> feishu =
        protected_chats::feishuRows(m_store.chats(), m_session.conversations(), m_store.shieldSources(), m_query);
    const QList<ProtectedChat> native = protected_chats::nativeChats(m_store.chats());

    // Everything a row shows, so an unrelated change of the session leaves the rows alone.
    QJsonArray key;
    for (const ProtectedChatsFeishuRow& row : feishu) {
        const std::optional<ProtectedChat> stored = m_store.protectedChat(row.title, ChatSource::feishu);
        key.append(QJsonArray{row.title, row.item ? row.item->toJson() : QJsonValue(),
                              stored ? stored->toJson() : QJsonValue()});
    }
    for (const ProtectedChat& chat : native)
        key.append(chat.toJson());
    const QString rowsKey = QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact));
    if (rowsKey == m_rowsKey)
        return;
    m_rowsKey = rowsKey;

    // Later: a row's own control may be what changed the list.
    while (QLayoutItem* item = m_rowLayout->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    for (const ProtectedChatsFeishuRow& row : feishu)
        m_rowLayout->addWidget(feishuRow(row.title, row.item));
    for (const ProtectedChat& chat : native)
        m_rowLayout->addWidget(nativeRow(chat));
}

QWidget* ProtectedChatsView::rowFrame(const QString& title, QWidget* detail, QWidget* control)
{
    auto* card = new AgencyChromeCard(10, 14, std::nullopt, m_rows);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(new ProtectedChatsBadge(title, card), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new AgencyLabel(title, 14, FontWeight::semibold, AgencyLabel::Tone::ink, card));
    if (detail) {
        detail->setParent(card);
        texts->addWidget(detail);
    }
    line->addLayout(texts, 1);
    control->setParent(card);
    line->addWidget(control, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(line);
    card->setProperty("chatTitle", title);
    return card;
}

QWidget* ProtectedChatsView::memberButton(const ProtectedChat& chat, QWidget* parent)
{
    auto* button = new ProtectedChatsTextButton(protected_chats::memberButtonLabel(chat), parent);
    button->setObjectName(QStringLiteral("memberButton"));
    const QString id = chat.id();
    connect(button, &QAbstractButton::clicked, this, [this, id] { editMembers(id); });
    return button;
}

QWidget* ProtectedChatsView::feishuRow(const QString& title, const std::optional<FeishuConversationItem>& item)
{
    const std::optional<ProtectedChat> chat = m_store.protectedChat(title, ChatSource::feishu);
    QWidget* detail = nullptr;
    if (chat) {
        detail = new QWidget;
        auto* line = new QHBoxLayout(detail);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new AgencyLabel(protected_chats::kindName(chat->kind), 11, FontWeight::regular,
                                        AgencyLabel::Tone::muted, detail));
        if (chat->kind == ProtectedChat::Kind::group)
            line->addWidget(memberButton(*chat, detail));
        auto* secured = new ProtectedChatsCheck(protected_chats::kNotificationsSecured, detail);
        secured->setObjectName(QStringLiteral("notificationsSecured"));
        secured->setChecked(chat->notificationsSecured);
        const QString id = chat->id();
        connect(secured, &QAbstractButton::toggled, this, [this, id](bool on) { setNotificationsSecured(id, on); });
        line->addWidget(secured);
        line->addStretch(1);
    } else if (const std::optional<QString> preview = protected_chats::visiblePreview(item)) {
        auto* label = new AgencyLabel(*preview, 11, FontWeight::regular, AgencyLabel::Tone::muted);
        label->setObjectName(QStringLiteral("preview"));
        detail = label;
    }
    auto* toggle = new WexoraSwitchToggle(QString());
    toggle->setObjectName(QStringLiteral("protectionSwitch"));
    toggle->setChecked(chat.has_value());
    toggle->setAccessibleName(protected_chats::switchLabel(title, chat.has_value()));
    connect(toggle, &QAbstractButton::toggled, this, [this, title](bool on) { setFeishuProtection(title, on); });
    QWidget* row = rowFrame(title, detail, toggle);
    row->setProperty("chatSource", static_cast<int>(ChatSource::feishu));
    return row;
}

QWidget* ProtectedChatsView::nativeRow(const ProtectedChat& chat)
{
    auto* detail = new QWidget;
    auto* line = new QHBoxLayout(detail);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new AgencyLabel(protected_chats::nativeDetail(chat), 11, FontWeight::regular,
                                    AgencyLabel::Tone::muted, detail));
    if (chat.kind == ProtectedChat::Kind::group)
        line->addWidget(memberButton(chat, detail));
    line->addStretch(1);
    auto* remove = new StyledButton(protected_chats::kRemove, ButtonStyle::skinSecondary);
    remove->setObjectName(QStringLiteral("removeButton"));
    connect(remove, &QAbstractButton::clicked, this, [this, chat] { removeNativeChat(chat); });
    QWidget* row = rowFrame(chat.title, detail, remove);
    row->setProperty("chatSource", static_cast<int>(chat.source));
    return row;
}

void ProtectedChatsView::setFeishuProtection(const QString& title, bool on)
{
    if (on) {
        std::optional<FeishuConversationItem> item;
        for (const FeishuConversationItem& candidate : m_session.conversations()) {
            if (protected_chats::sameText(candidate.title, title)) {
                item = candidate;
                break;
            }
        }
        m_store.addChat(title, protected_chats::kindForConversation(item), ChatSource::feishu);
    } else {
        m_store.removeChat(title, ChatSource::feishu);
    }
    m_session.rebuildMessages();
    // A refused change leaves the store as it was: the switch shows the store again.
    m_rowsKey.clear();
    refreshRows();
}

void ProtectedChatsView::setNotificationsSecured(const QString& chatId, bool secured)
{
    // The stored chat as it is now, so a change made elsewhere since the row was drawn is kept.
    std::optional<ProtectedChat> chat = protectedChatsStoredById(m_store, chatId);
    if (!chat)
        return;
    chat->notificationsSecured = secured;
    m_store.updateChat(*chat);
}

void ProtectedChatsView::removeNativeChat(const ProtectedChat& chat)
{
    m_store.removeChat(chat.title, chat.source);
}

void ProtectedChatsView::editMembers(const QString& chatId)
{
    const std::optional<ProtectedChat> chat = protectedChatsStoredById(m_store, chatId);
    if (!chat)
        return;
    closeMemberSheet();
    m_editingMembers = chat;
    auto* dialog = new QDialog(this, Qt::Sheet);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setPalette(palette());
    dialog->setWindowTitle(chat->title + member_filter::kTitleSuffix);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const QString id = chat->id();
    auto* sheet = new MemberFilterSheet(
        *chat,
        [this, id](const ProtectedChat& edited) {
            if (!member_filter::save(m_store, id, edited.members))
                return false;
            closeMemberSheet();
            return true;
        },
        [this] { closeMemberSheet(); }, dialog);
    layout->addWidget(sheet);
    m_sheetDialog = dialog;
    m_sheet = sheet;
    connect(dialog, &QDialog::rejected, this, [this, dialog] {
        if (m_sheetDialog == dialog)
            closeMemberSheet();
    });
    dialog->open();
}

MemberFilterSheet* ProtectedChatsView::memberSheet() const
{
    return m_sheet.data();
}

void ProtectedChatsView::closeMemberSheet()
{
    m_editingMembers.reset();
    m_sheet = nullptr;
    if (QDialog* dialog = m_sheetDialog.data()) {
        m_sheetDialog = nullptr;
        dialog->hide();
        dialog->deleteLater();
    }
}

} // namespace wexora
