#include "workspace/AgencyRootView.h"

#include "account/AccountService.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "design/AgencyKbd.h"
#include "design/AgencyLogo.h"
#include "design/AgencyNotice.h"
#include "design/AgencySectionLabel.h"
#include "design/AgencyThemed.h"
#include "design/AgencyToast.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/ScopeFollower.h"
#include "design/SymbolPainter.h"
#include "moment/MomentPage.h"
#include "moment/MomentSession.h"
#include "overlay/NativeIMApp.h"
#include "stores/ShieldStore.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyGuideCard.h"
#include "workspace/AgencyLabel.h"
#include "workspace/AgencySheetView.h"
#include "workspace/AgencyStore.h"
#include "workspace/HelpPage.h"
#include "workspace/IdeasPage.h"
#include "workspace/MakePage.h"
#include "workspace/VoicePage.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

namespace {

constexpr std::array<AgencyPage, 5> kShellPages{AgencyPage::moment, AgencyPage::ideas, AgencyPage::voice,
                                                AgencyPage::make, AgencyPage::help};

Symbol shellPageSymbol(AgencyPage page)
{
    switch (page) {
    case AgencyPage::moment:
        return Symbol("clock");
    case AgencyPage::ideas:
        return Symbol("lightbulb");
    case AgencyPage::voice:
        return Symbol("waveform");
    case AgencyPage::make:
        return Symbol("square.and.pencil");
    case AgencyPage::help:
        break;
    }
    return Symbol("questionmark.circle");
}

const AgencyPalette& shellPalette(const QWidget* widget)
{
    return DesignScope::environmentOf(widget).palette;
}

// A plain area in one palette colour with an optional 1-point line along one edge.
class ShellArea final : public DesignWidget {
public:
    enum class Edge { none, trailing, bottom, top };

    ShellArea(QColor AgencyPalette::*fill, Edge edge, QWidget* parent)
        : DesignWidget(parent), m_fill(fill), m_edge(edge)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AgencyPalette& p = shellPalette(this);
        if (m_fill)
            painter.fillRect(rect(), p.*m_fill);
        switch (m_edge) {
        case Edge::none:
            break;
        case Edge::trailing:
            painter.fillRect(QRectF(width() - 1, 0, 1, height()), p.stroke);
            break;
        case Edge::bottom:
            painter.fillRect(QRectF(0, height() - 1, width(), 1), p.stroke);
            break;
        case Edge::top:
            painter.fillRect(QRectF(0, 0, width(), 1), p.stroke);
            break;
        }
    }

private:
    QColor AgencyPalette::*m_fill;
    Edge m_edge;
};

// The account row at the sidebar's foot: the person tile, "我的Wexora" and the signed-in state.
class ShellAccountRow final : public QAbstractButton {
public:
    explicit ShellAccountRow(QWidget* parent) : QAbstractButton(parent)
    {
        setAccessibleName(QStringLiteral("我的Wexora"));
        setCursor(Qt::PointingHandCursor);
        new ScopeFollower(this, [this] { update(); });
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(21, 11, 21, 14);
        row->setSpacing(9);
        row->addSpacing(27);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(
            new AgencyLabel(QStringLiteral("我的Wexora"), 12, FontWeight::semibold, AgencyLabel::Tone::ink, this));
        m_status = new AgencyLabel(QString(), 10, FontWeight::regular, AgencyLabel::Tone::soft, this);
        texts->addWidget(m_status);
        row->addLayout(texts);
        row->addStretch(1);
    }

    AgencyLabel* status() const { return m_status; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AgencyPalette& p = shellPalette(this);
        painter.fillRect(QRectF(0, 0, width(), 1), p.stroke);
        const QRectF tile(21, (height() + 11 - 14) / 2.0 - 13.5, 27, 27);
        QPainterPath path;
        path.addRoundedRect(tile, 8, 8);
        painter.fillPath(path, p.selected);
        SymbolPainter::paint(painter, tile, Symbol("person"), 12, p.muted);
    }

private:
    AgencyLabel* m_status = nullptr;
};

// The page's place in the content column, on the canvas colour.
class ShellPageHost final : public DesignWidget {
public:
    ShellPageHost(QWidget* page, QWidget* parent) : DesignWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), shellPalette(this).canvas); }
};

} // namespace

QString agencyPageTitle(AgencyPage page)
{
    switch (page) {
    case AgencyPage::moment:
        return QStringLiteral("此刻");
    case AgencyPage::ideas:
        return QStringLiteral("我的想法");
    case AgencyPage::voice:
        return QStringLiteral("我的方式");
    case AgencyPage::make:
        return QStringLiteral("去实现");
    case AgencyPage::help:
        break;
    }
    return QStringLiteral("使用帮助");
}

AgencyNavRow::AgencyNavRow(AgencyPage page, QWidget* parent) : QAbstractButton(parent), m_page(page)
{
    setAccessibleName(agencyPageTitle(page));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    new ScopeFollower(this, [this] { update(); });
}

void AgencyNavRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize AgencyNavRow::sizeHint() const
{
    return {AgencyShell::kSidebarWidth - 2 * 13, kRowHeight};
}

void AgencyNavRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AgencyNavRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AgencyNavRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AgencyPalette& p = shellPalette(this);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = m_selected ? p.selected : (m_hovered ? p.hover : QColor(Qt::transparent));
    QPainterPath background;
    background.addRoundedRect(frame, 8, 8);
    painter.fillPath(background, fill);
    if (m_selected) {
        painter.setPen(QPen(p.stroke, 1));
        painter.drawPath(background);
    }
    const QRectF tile(11, (height() - 23) / 2.0, 23, 23);
    if (m_selected) {
        QPainterPath tilePath;
        tilePath.addRoundedRect(tile, 6, 6);
        painter.fillPath(tilePath, p.brand);
    }
    SymbolPainter::paint(painter, tile, shellPageSymbol(m_page), 14, m_selected ? p.brandInk : p.muted);
    painter.setFont(designFont(13, m_selected ? FontWeight::semibold : FontWeight::medium));
    painter.setPen(m_selected ? p.ink : p.muted);
    const QRectF text(tile.right() + 8, 0, width() - tile.right() - 8 - 11, height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, agencyPageTitle(m_page));
}

AgencyShell::AgencyShell(AgencyController& controller, QWidget* parent) : DesignWidget(parent), m_controller(controller)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());

    auto* column = new QWidget(this);
    m_content = new QVBoxLayout(column);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    auto* bar = new ShellArea(&AgencyPalette::surface, ShellArea::Edge::bottom, column);
    bar->setFixedHeight(kBreadcrumbHeight);
    auto* crumbs = new QHBoxLayout(bar);
    crumbs->setContentsMargins(25, 0, 25, 0);
    crumbs->setSpacing(8);
    crumbs->addWidget(new AgencyLabel(QStringLiteral("Wexora"), 12, FontWeight::regular, AgencyLabel::Tone::soft, bar));
    auto* chevron = new AgencyLabel(QString(), 9, FontWeight::regular, AgencyLabel::Tone::soft, bar);
    chevron->setSymbol(Symbol("chevron.right"));
    crumbs->addWidget(chevron);
    m_breadcrumb = new AgencyLabel(QString(), 12, FontWeight::semibold, AgencyLabel::Tone::ink, bar);
    crumbs->addWidget(m_breadcrumb);
    crumbs->addStretch(1);
    m_content->addWidget(bar);
    row->addWidget(column, 1);

    AccountService& account = m_controller.account();
    AgencyStore& agency = m_controller.agency();
    connect(&m_controller, &AgencyController::pageChanged, this, &AgencyShell::pageChanged);
    connect(&m_controller, &AgencyController::toastChanged, this, &AgencyShell::refreshToast);
    connect(&m_controller, &AgencyController::sheetChanged, this, &AgencyShell::refreshSheet);
    connect(&m_controller, &AgencyController::draftResumeConfirmChanged, this, &AgencyShell::refreshResumeAlert);
    connect(&account, &AccountService::userIdChanged, this, [this] {
        refreshAccount();
        refreshMomentState();
    });
    connect(&account, &AccountService::requiredVersionChanged, this, &AgencyShell::refreshNotice);
    connect(&agency, &AgencyStore::draftsChanged, this, &AgencyShell::refreshMomentState);
    connect(&agency, &AgencyStore::voiceChanged, this, &AgencyShell::refreshMomentState);
    connect(&agency, &AgencyStore::guideHiddenChanged, this, &AgencyShell::refreshMomentState);
    connect(&m_controller.store(), &ShieldStore::settingsChanged, this, &AgencyShell::refreshMomentState);

    refreshAccount();
    refreshNotice();
    showPage();
    refreshToast();
    refreshSheet();
    refreshResumeAlert();
}

AgencyShell::~AgencyShell() = default;

QWidget* AgencyShell::buildSidebar()
{
    auto* sidebar = new ShellArea(&AgencyPalette::sidebar, ShellArea::Edge::trailing, this);
    sidebar->setFixedWidth(kSidebarWidth);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 24, 20, 28);
    header->setSpacing(10);
    header->addWidget(new AgencyLogo(34, sidebar));
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(
        new AgencyLabel(QStringLiteral("Wexora"), 17, FontWeight::medium, AgencyLabel::Tone::ink, sidebar));
    auto* brand = new AgencyLabel(QStringLiteral("WEXORA AI"), 9, FontWeight::medium, AgencyLabel::Tone::soft, sidebar);
    brand->setLetterSpacing(1.2);
    names->addWidget(brand);
    header->addLayout(names);
    header->addStretch(1);
    column->addLayout(header);

    auto* section = new QHBoxLayout;
    section->setContentsMargins(22, 0, 22, 9);
    section->addWidget(new AgencySectionLabel(QStringLiteral("工作区"), sidebar));
    section->addStretch(1);
    column->addLayout(section);

    auto makeRow = [this, sidebar](AgencyPage page) {
        auto* navRow = new AgencyNavRow(page, sidebar);
        connect(navRow, &QAbstractButton::clicked, this, [this, page] { m_controller.setPage(page); });
        m_rows[static_cast<size_t>(page)] = navRow;
        auto* inset = new QHBoxLayout;
        inset->setContentsMargins(13, 0, 13, 0);
        inset->addWidget(navRow);
        return inset;
    };
    auto* list = new QVBoxLayout;
    list->setSpacing(3);
    for (AgencyPage page : kShellPages) {
        if (page != AgencyPage::help)
            list->addLayout(makeRow(page));
    }
    column->addLayout(list);
    column->addStretch(1);
    column->addSpacing(12);

    auto* hotkey = new QHBoxLayout;
    hotkey->setContentsMargins(22, 8, 22, 8);
    hotkey->setSpacing(7);
    auto* hint = new AgencyLabel(QStringLiteral("唤起此刻"), 11, FontWeight::regular, AgencyLabel::Tone::soft, sidebar);
    hint->setSymbol(Symbol("keyboard"));
    hotkey->addWidget(hint);
    hotkey->addStretch(1);
    hotkey->addWidget(new AgencyKbd(QStringLiteral("Ctrl+Shift+H"), false, sidebar));
    column->addLayout(hotkey);

    QHBoxLayout* help = makeRow(AgencyPage::help);
    help->setContentsMargins(13, 0, 13, 6);
    column->addLayout(help);

    auto* account = new ShellAccountRow(sidebar);
    connect(account, &QAbstractButton::clicked, this, [this] {
        m_controller.setSheet(m_controller.account().userId() ? AgencySheet::connections() : AgencySheet::login());
    });
    m_accountRow = account;
    m_accountStatus = account->status();
    column->addWidget(account);
    return sidebar;
}

QWidget* AgencyShell::pageView() const
{
    return m_pageView;
}

AgencyNotice* AgencyShell::notice() const
{
    return m_notice;
}

AgencyToast* AgencyShell::toastView() const
{
    return m_toast;
}

AgencySheetView* AgencyShell::sheetView() const
{
    return m_sheet;
}

QMessageBox* AgencyShell::resumeAlert() const
{
    return m_resumeAlert;
}

QString AgencyShell::breadcrumbTitle() const
{
    return m_breadcrumb->text();
}

MomentPage* AgencyShell::momentPage() const
{
    return m_pageView ? m_pageView->findChild<MomentPage*>() : nullptr;
}

void AgencyShell::pageChanged()
{
    showPage();
}

void AgencyShell::showPage()
{
    const AgencyPage page = m_controller.page();
    for (AgencyNavRow* navRow : m_rows)
        navRow->setSelected(navRow->page() == page);
    m_breadcrumb->setText(agencyPageTitle(page));
    if (m_pageView) {
        m_content->removeWidget(m_pageView);
        m_pageView->hide();
        m_pageView->deleteLater();
    }
    m_pageView = new ShellPageHost(buildPage(page), this);
    m_content->addWidget(m_pageView, 1);
    m_pageView->show();
    placeOverlays();
}

QWidget* AgencyShell::buildPage(AgencyPage page)
{
    if (page == AgencyPage::ideas)
        return new IdeasPage(m_controller);
    if (page == AgencyPage::voice)
        return new VoicePage(m_controller);
    if (page == AgencyPage::help)
        return new HelpPage(m_controller);
    if (page == AgencyPage::make)
        return new MakePage(m_controller);
    AgencyStore& agency = m_controller.agency();
    MomentPageActions actions;
    actions.resumeDraft = [this](const SavedDraft& draft) { m_controller.openSavedDraft(draft); };
    actions.deleteDraft = [&agency](const SavedDraft& draft) { agency.deleteDraft(draft.id); };
    actions.saveDraft = [&agency](const QString& text, MomentMode mode) { return agency.saveDraft(text, mode); };
    actions.showToast = [this](const QString& text) { m_controller.showToast(text); };
    actions.openVoicePage = [this] { m_controller.setPage(AgencyPage::voice); };
    actions.showChatApplication = [this](const QString& name) { showChatApplication(name); };
    auto* moment = new MomentPage(m_controller.moment(), std::move(actions));
    moment->setGuideCard(new AgencyGuideCard(m_controller));
    moment->setState(momentState());
    return moment;
}

MomentPageState AgencyShell::momentState() const
{
    const AgencyStore& agency = m_controller.agency();
    MomentPageState state;
    state.drafts = agency.drafts();
    state.voice = agency.voice();
    state.guideHidden = agency.guideHidden();
    state.canGenerate = m_controller.account().userId().has_value() && m_controller.store().llmActive();
    return state;
}

void AgencyShell::refreshMomentState()
{
    MomentPage* moment = momentPage();
    if (!moment)
        return;
    const MomentPageState state = momentState();
    if (!(state == moment->state()))
        moment->setState(state);
    if (auto* guide = moment->findChild<AgencyGuideCard*>())
        guide->refresh();
}

void AgencyShell::refreshAccount()
{
    m_accountStatus->setText(m_controller.account().userId() ? QStringLiteral("账号与连接")
                                                             : QStringLiteral("注册或登录"));
}

void AgencyShell::refreshNotice()
{
    const std::optional<QString>& required = m_controller.account().requiredVersion();
    if (!required) {
        delete m_notice;
        return;
    }
    const QString text =
        QStringLiteral("当前版本太旧，升级到 ") + *required + QStringLiteral(" 或更高版本后才能继续生成。");
    delete m_notice;
    auto* notice = new AgencyNotice(text, AgencyNotice::Tone::danger, QStringLiteral("查看"),
                                    [this] { m_controller.openSettings(); });
    auto* holder = new ShellArea(&AgencyPalette::canvas, ShellArea::Edge::none, this);
    auto* inset = new QVBoxLayout(holder);
    inset->setContentsMargins(24, 10, 24, 0);
    inset->addWidget(notice);
    notice->setParent(holder);
    m_content->insertWidget(1, holder);
    // The holder goes with the notice.
    connect(notice, &QObject::destroyed, holder, &QObject::deleteLater);
    m_notice = notice;
}

void AgencyShell::refreshToast()
{
    const std::optional<QString>& text = m_controller.toast();
    const bool replacing = m_toast && text;
    if (m_toast) {
        AgencyToast* leaving = m_toast;
        m_toast = nullptr;
        // A newer toast replaces the shown one in place; an expired one leaves to the bottom edge.
        if (replacing || environment().reduceMotion)
            delete leaving;
        else
            moveToast(leaving, leaving->property("toastProgress").toDouble(), 0);
    }
    if (text) {
        m_toast = new AgencyToast(*text, Symbol("checkmark.circle.fill"), this);
        setToastProgress(m_toast, replacing || environment().reduceMotion ? 1 : 0);
        m_toast->show();
        if (!replacing && !environment().reduceMotion)
            moveToast(m_toast, 0, 1);
    }
    placeOverlays();
}

double AgencyShell::toastProgress() const
{
    return m_toast ? m_toast->property("toastProgress").toDouble() : 0;
}

QRect AgencyShell::toastFrameAt(const QRect& placed, int bottom, double progress)
{
    const double travel = std::max(0, bottom - placed.top());
    return placed.translated(0, qRound((1 - std::clamp(progress, 0.0, 1.0)) * travel));
}

double AgencyShell::toastOpacityAt(double progress)
{
    return std::clamp(progress, 0.0, 1.0);
}

void AgencyShell::setToastProgress(AgencyToast* toast, double progress)
{
    toast->setProperty("toastProgress", progress);
    toast->setOpacity(toastOpacityAt(progress));
    const QSize size = toast->sizeHint();
    const int left = kSidebarWidth + (width() - kSidebarWidth - size.width()) / 2;
    const QRect placed(left, height() - 24 - size.height() + AgencyToast::kShadowMargin, size.width(), size.height());
    toast->setGeometry(toastFrameAt(placed, height(), progress));
}

void AgencyShell::moveToast(AgencyToast* toast, double from, double to)
{
    // The animation belongs to the toast, so it ends with it.
    auto* motion = new QVariantAnimation(toast);
    motion->setStartValue(from);
    motion->setEndValue(to);
    motion->setDuration(kToastMotionMs);
    motion->setEasingCurve(QEasingCurve::OutCubic);
    connect(motion, &QVariantAnimation::valueChanged, toast,
            [this, toast](const QVariant& value) { setToastProgress(toast, value.toDouble()); });
    if (to <= 0)
        connect(motion, &QVariantAnimation::finished, toast, &QObject::deleteLater);
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

void AgencyShell::refreshSheet()
{
    const std::optional<AgencySheet>& sheet = m_controller.sheet();
    if (m_sheet && sheet && m_sheet->sheet() == *sheet)
        return;
    delete m_sheetScrim;
    if (sheet) {
        auto* scrim = new ShellArea(&AgencyPalette::scrim, ShellArea::Edge::none, this);
        m_sheet = new AgencySheetView(m_controller, *sheet, scrim);
        connect(m_sheet, &AgencySheetView::heightChanged, this, &AgencyShell::placeOverlays);
        m_sheetScrim = scrim;
        scrim->show();
        placeOverlays();
        m_sheet->takeFocus();
        return;
    }
    placeOverlays();
}

void AgencyShell::refreshResumeAlert()
{
    const std::optional<SavedDraft>& draft = m_controller.draftResumeConfirm();
    if (!draft) {
        if (m_resumeAlert)
            m_resumeAlert->deleteLater();
        m_resumeAlert = nullptr;
        return;
    }
    if (m_resumeAlert)
        return;
    auto* alert =
        new QMessageBox(QMessageBox::NoIcon, QStringLiteral("替换当前输入？"),
                        QStringLiteral("输入框里已有内容。打开这条草稿会替换它。"), QMessageBox::NoButton, this);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton* replace = alert->addButton(QStringLiteral("替换"), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    alert->setDefaultButton(cancel);
    // Decided when the alert closes; closing it any other way than "替换" counts as "取消".
    connect(alert, &QDialog::finished, this, [this, alert, replace] {
        const std::optional<SavedDraft> pending = m_controller.draftResumeConfirm();
        if (pending && alert->clickedButton() == replace)
            m_controller.resumeDraft(*pending);
        else
            m_controller.setDraftResumeConfirm(std::nullopt);
    });
    m_resumeAlert = alert;
    alert->open();
}

void AgencyShell::showChatApplication(const QString& name)
{
    Workspace* workspace = m_controller.desktop().workspace.get();
    if (!workspace)
        return;
    // Feishu is activated, or launched when it is not running.
    if (name == QStringLiteral("飞书")) {
        FeishuDesktopQuickReply::openFeishuApp(m_controller.desktop());
        return;
    }
    for (NativeIMApp app : {NativeIMApp::wecom, NativeIMApp::dingtalk}) {
        if (displayName(app) != name)
            continue;
        if (const std::optional<RunningApplication> running = runningApplication(app, *workspace))
            workspace->activate(*running);
        return;
    }
}

void AgencyShell::placeOverlays()
{
    for (AgencyToast* toast : findChildren<AgencyToast*>(Qt::FindDirectChildrenOnly)) {
        setToastProgress(toast, toast->property("toastProgress").toDouble());
        toast->raise();
    }
    if (m_sheetScrim) {
        m_sheetScrim->setGeometry(rect());
        const QSize size(AgencySheetView::kWidth, m_sheet->sizeHint().height());
        m_sheet->setGeometry((width() - size.width()) / 2, qMax(0, (height() - size.height()) / 2), size.width(),
                             qMin(size.height(), height()));
        m_sheetScrim->raise();
    }
}

void AgencyShell::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), environment().palette.desktop);
}

void AgencyShell::resizeEvent(QResizeEvent* event)
{
    DesignWidget::resizeEvent(event);
    placeOverlays();
}

AgencyRootView::AgencyRootView(AgencyController& controller, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_shell = new AgencyShell(controller);
    m_themed = new AgencyThemed(controller.agency().appearance(), m_shell, this);
    layout->addWidget(m_themed);
    connect(&controller.agency(), &AgencyAppearanceSource::appearanceChanged, m_themed, &AgencyThemed::setAppearance);
}

} // namespace wexora
