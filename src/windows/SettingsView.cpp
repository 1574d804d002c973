#include "windows/SettingsView.h"

#include "design/AgencyLogo.h"
#include "design/AgencyPalette.h"
#include "design/AgencyThemed.h"
#include "design/AgencyWindowChrome.h"
#include "design/FontWeight.h"
#include "overlay/NativeShieldCoordinator.h"
#include "platform/Preferences.h"
#include "session/ShieldSession.h"
#include "session/WebClientTransport.h"
#include "shell/NotificationService.h"
#include "shell/UpdateService.h"
#include "stores/ShieldStore.h"
#include "windows/SettingsPaneTable.h"
#include "windows/SettingsWidgets.h"
#include "workspace/AgencyStore.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

constexpr int kSettingsSidebarWidth = 176;
constexpr int kSettingsDetailMaxWidth = 820;
constexpr int kSettingsDetailInset = 28;
constexpr int kSettingsDetailSpacing = 22;
constexpr int kSettingsRowInsetH = 16;
constexpr int kSettingsRowInsetV = 11;
constexpr int kSettingsRowSpacing = 16;

} // namespace

SettingsRow::SettingsRow(SettingsRowLabel* label, QWidget* control, QWidget* parent)
    : QWidget(parent), m_label(label), m_control(control)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSettingsRowInsetH, kSettingsRowInsetV, kSettingsRowInsetH, kSettingsRowInsetV);
    row->setSpacing(kSettingsRowSpacing);
    label->setParent(this);
    row->addWidget(label, 1, Qt::AlignVCenter);
    if (control) {
        control->setParent(this);
        row->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
}

SettingsView::SettingsView(ShieldSession& session, ShieldStore& store, NotificationService& notifications,
                           UpdateService* updates, NativeShieldCoordinator* native, std::function<void()> openChats,
                           AgencyStore* agency, Extras extras, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_store(store),
      m_notifications(notifications),
      m_updates(updates),
      m_native(native),
      m_openChats(std::move(openChats)),
      m_agency(agency),
      m_extras(std::move(extras))
{
    auto* frame = new SettingsFill([](const AgencyPalette& p) { return p.canvas; });
    auto* columns = new QHBoxLayout(frame);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    auto* sidebar = new SettingsFill([](const AgencyPalette& p) { return p.sidebar; }, frame);
    sidebar->setFixedWidth(kSettingsSidebarWidth);
    auto* sidebarColumn = new QVBoxLayout(sidebar);
    sidebarColumn->setContentsMargins(16, 22, 16, 16);
    sidebarColumn->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 0, 14);
    header->setSpacing(10);
    header->addWidget(new AgencyLogo(28, sidebar));
    header->addWidget(new SettingsText(QStringLiteral("设置"), 17, FontWeight::bold, SettingsTone::ink, sidebar));
    header->addStretch(1);
    sidebarColumn->addLayout(header);
    for (const SettingsCategory category : kSettingsCategories) {
        auto* button =
            new SettingsSidebarButton(settingsCategorySymbol(category), settingsCategoryTitle(category), sidebar);
        connect(button, &QAbstractButton::clicked, this, [this, category] { setCategory(category); });
        m_sidebar.append(button);
        sidebarColumn->addWidget(button);
    }
    sidebarColumn->addStretch(1);
    columns->addWidget(sidebar);

    auto* line = new SettingsFill([](const AgencyPalette& p) { return p.stroke; }, frame);
    line->setFixedWidth(1);
    columns->addWidget(line);

    auto* detailArea = new QWidget(frame);
    m_detailHolder = new QVBoxLayout(detailArea);
    m_detailHolder->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(detailArea, 1);

    if (m_agency)
        m_themed = new AgencyWindowChrome(m_agency, frame, this);
    else
        m_themed = new AgencyThemed(storedAgencyAppearance(m_store.defaults()), frame, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_themed);

    const auto publish = [this] { emit published(); };
    connect(&m_store, &ShieldStore::changed, this, publish);
    connect(&m_session, &ShieldSession::changed, this, publish);
    connect(&m_notifications, &NotificationService::authorizedChanged, this, publish);
    if (m_native)
        connect(m_native, &NativeShieldCoordinator::trustedChanged, this, publish);
    if (m_updates)
        connect(m_updates, &UpdateService::automaticUpdatesChanged, this, publish);
    if (m_agency)
        connect(m_agency, &AgencyAppearanceSource::appearanceChanged, this, publish);

    setCategory(SettingsCategory::defense);
}

SettingsView::~SettingsView() = default;

void SettingsView::openChats() const
{
    if (m_openChats)
        m_openChats();
}

void SettingsView::setCategory(SettingsCategory category)
{
    const bool changed = category != m_category || !m_detail;
    m_category = category;
    for (int i = 0; i < m_sidebar.size(); ++i)
        m_sidebar.at(i)->setSelected(kSettingsCategories[std::size_t(i)] == category);
    if (!changed)
        return;
    buildDetail();
    emit categoryChanged(category);
}

void SettingsView::buildDetail()
{
    // A new scroll area per category, so the new one starts at the top.
    if (m_detail) {
        m_detail->hide();
        m_detail->deleteLater();
    }
    m_blocks.clear();
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAccessibleName(settingsCategoryTitle(m_category));
    auto* body = new SettingsFill([](const AgencyPalette& p) { return p.canvas; });
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* columnWidget = new QWidget(body);
    columnWidget->setMaximumWidth(kSettingsDetailMaxWidth);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(kSettingsDetailInset, kSettingsDetailInset, kSettingsDetailInset, kSettingsDetailInset);
    column->setSpacing(kSettingsDetailSpacing);
    column->addWidget(
        new SettingsText(settingsCategoryTitle(m_category), 24, FontWeight::bold, SettingsTone::ink, columnWidget));
    for (const SettingsPaneBlock& block : settingsPaneBlocks(m_category)) {
        QWidget* widget = block.build(*this);
        if (!widget)
            continue;
        widget->setParent(columnWidget);
        widget->setProperty("settingsBlock", block.title);
        column->addWidget(widget);
        m_blocks.append(widget);
    }
    column->addStretch(1);
    outer->addWidget(columnWidget, 1);
    // Leading-aligned: the column takes what it may, the rest stays empty on the right.
    outer->addStretch(0);
    scroll->setWidget(body);
    m_detail = scroll;
    m_detailHolder->addWidget(scroll);
    // Shown at once, not on the layout's next turn, so the new category can be used right away.
    scroll->show();
}

QWidget* SettingsView::section(const QString& title, const QList<QWidget*>& rows)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (settingsSectionShowsHeader(title, m_category)) {
        auto* header = new SettingsText(title, 13, FontWeight::semibold, SettingsTone::muted, block);
        header->setObjectName(QStringLiteral("settingsSectionHeader"));
        auto* headerRow = new QHBoxLayout;
        headerRow->setContentsMargins(6, 0, 0, 0);
        headerRow->addWidget(header);
        column->addLayout(headerRow);
    }
    auto* card = new SettingsCard(block);
    for (QWidget* row : rows) {
        if (!row)
            continue;
        row->setParent(card);
        card->layout()->addWidget(row);
    }
    column->addWidget(card);
    return block;
}

SettingsRowLabel* SettingsView::rowLabel(const QString& title, const std::optional<QString>& subtitle)
{
    return new SettingsRowLabel(title, subtitle);
}

SettingsSwitch* SettingsView::switchToggle(std::function<bool()> read, std::function<void(bool)> write,
                                           const QString& label)
{
    auto* toggle = new SettingsSwitch(label);
    connect(toggle, &SettingsSwitch::switched, toggle, [toggle, read, write = std::move(write)](bool on) {
        write(on);
        // A write that was refused (or changed nothing) shows the value that holds.
        toggle->showValue(read());
    });
    follow(toggle, [toggle, read = std::move(read)] { toggle->showValue(read()); });
    return toggle;
}

SettingsSwitch* SettingsView::switchToggle(bool ShieldSettings::*field, const QString& label)
{
    return switchToggle([this, field] { return m_store.settings().*field; },
                        [this, field](bool on) {
                            if (m_store.settings().*field != on)
                                m_store.updateSettings([field, on](ShieldSettings& settings) { settings.*field = on; });
                        },
                        label);
}

SettingsRow* SettingsView::settingsRow(const QString& title, const std::optional<QString>& subtitle, QWidget* control)
{
    return new SettingsRow(rowLabel(title, subtitle), control);
}

void SettingsView::follow(QObject* owner, std::function<void()> refresh)
{
    refresh();
    connect(this, &SettingsView::published, owner, std::move(refresh));
}

// ---- dialogs ----

void SettingsView::askDeleteAccount()
{
    if (m_deleteAlert)
        return;
    const QString title = QStringLiteral("删除账号与全部数据？");
    auto* alert = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton, this);
    alert->setInformativeText(QStringLiteral("账号、设置、防护名单、统计、反馈和飞书登录都会被清除，") +
                              QStringLiteral("不能恢复。"));
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove = alert->addButton(QStringLiteral("删除"), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    alert->setDefaultButton(cancel);
    connect(alert, &QDialog::finished, this, [this, alert, remove] {
        const bool confirmed = alert->clickedButton() == remove;
        m_deleteAlert = nullptr;
        if (confirmed)
            deleteAccountConfirmed();
        emit published();
    });
    m_deleteAlert = alert;
    alert->open();
    emit published();
}

void SettingsView::askSignOutWebClient()
{
    if (m_signOutAlert)
        return;
    const QString title = QStringLiteral("退出飞书并清除登录？");
    auto* alert = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton, this);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* signOut = alert->addButton(QStringLiteral("退出"), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    alert->setDefaultButton(cancel);
    connect(alert, &QDialog::finished, this, [this, alert, signOut] {
        const bool confirmed = alert->clickedButton() == signOut;
        m_signOutAlert = nullptr;
        if (confirmed)
            signOutWebClientConfirmed();
        emit published();
    });
    m_signOutAlert = alert;
    alert->open();
    emit published();
}

void SettingsView::deleteAccountConfirmed()
{
    // The session runs the deletion as its own task; its failures come back as the session's banner.
    m_session.deleteAccount();
}

void SettingsView::signOutWebClientConfirmed()
{
    QPointer<ShieldSession> session(&m_session);
    m_session.webClient().clearWebsiteData([session] {
        if (session)
            session->reloadAfterWebsiteDataCleared();
    });
}

void SettingsView::setExportMessage(const std::optional<QString>& message)
{
    if (m_exportMessage == message)
        return;
    m_exportMessage = message;
    emit published();
}

// ---- appearance ----

AgencyAppearance SettingsView::currentAppearance() const
{
    if (m_agency)
        return m_agency->appearance();
    return storedAgencyAppearance(m_store.defaults());
}

void SettingsView::setAppearance(AgencyAppearance appearance)
{
    if (m_agency) {
        // The workspace store is the one writer of the choice; it publishes and stores it.
        m_agency->setAppearance(appearance);
        return;
    }
    m_store.defaults().setValue(QString::fromLatin1(kAgencyAppearanceKey),
                                QStringView(caseName(appearance)).toString());
    m_themed->setAppearance(appearance);
    emit published();
}

// ---- for tests ----

bool SettingsView::confirmDelete() const
{
    return m_deleteAlert != nullptr;
}

bool SettingsView::confirmSignOut() const
{
    return m_signOutAlert != nullptr;
}

QMessageBox* SettingsView::deleteAlert() const
{
    return m_deleteAlert;
}

QMessageBox* SettingsView::signOutAlert() const
{
    return m_signOutAlert;
}

QScrollArea* SettingsView::detail() const
{
    return m_detail;
}

SettingsSidebarButton* SettingsView::sidebarButton(SettingsCategory category) const
{
    for (std::size_t i = 0; i < kSettingsCategories.size(); ++i) {
        if (kSettingsCategories[i] == category)
            return m_sidebar.value(qsizetype(i));
    }
    return nullptr;
}

QStringList SettingsView::blockTitles() const
{
    QStringList titles;
    for (const QPointer<QWidget>& block : m_blocks) {
        if (block)
            titles.append(block->property("settingsBlock").toString());
    }
    return titles;
}

QWidget* SettingsView::blockHeader(const QString& title) const
{
    for (const QPointer<QWidget>& block : m_blocks) {
        if (block && block->property("settingsBlock").toString() == title)
            return block->findChild<QWidget*>(QStringLiteral("settingsSectionHeader"));
    }
    return nullptr;
}

} // namespace wexora
