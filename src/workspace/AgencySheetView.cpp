#include "workspace/AgencySheetView.h"

#include "account/AccountService.h"
#include "backend/BackendConfig.h"
#include "design/AgencyCheckBoxPaint.h"
#include "design/AgencyNotice.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/StyledButton.h"
#include "design/SymbolPainter.h"
#include "overlay/NativeShieldCoordinator.h"
#include "workspace/AgencyLabel.h"
#include "workspace/PermissionWording.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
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

// The consent box, drawn in the palette so it shows on the dark canvas too: an outline in muted, filled in
// primary with an onPrimary tick when checked.
class SheetCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

    QSize sizeHint() const override { return {18, 18}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AgencyPalette& palette = DesignScope::environmentOf(this).palette;
        const QRectF box(2.5, (height() - 14) / 2.0 + 0.5, 13, 13);
        paintAgencyCheckBox(painter, box, isChecked(), palette, 1.2, palette.editor);
        if (hasFocus()) {
            painter.setPen(QPen(palette.focus, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 5, 5);
        }
    }
};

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

// A text link that opens its page in the default browser.
class SheetLink final : public QAbstractButton {
public:
    SheetLink(const QString& text, QUrl url, AgencyController& controller, QWidget* parent)
        : QAbstractButton(parent), m_url(std::move(url))
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFont(designFont(12));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [this, &controller] { controller.openLink(m_url); });
    }

    const QUrl& url() const { return m_url; }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return QSize(qCeil(metrics.horizontalAdvance(text())), qCeil(metrics.height()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Underlined in ink: the brand's lime is not readable as text on the light canvas.
        QFont underlined = font();
        underlined.setUnderline(true);
        painter.setFont(underlined);
        painter.setPen(DesignScope::environmentOf(this).palette.ink);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QUrl m_url;
};

// A 1-point line in the palette's stroke.
class SheetDivider final : public DesignWidget {
public:
    explicit SheetDivider(QWidget* parent) : DesignWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), environment().palette.stroke); }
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
                                         trusted ? AgencyLabel::Tone::success : AgencyLabel::Tone::soft, this));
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
    connect(close, &QAbstractButton::clicked, this, &AgencySheetView::dismiss);
    setFocusPolicy(Qt::StrongFocus);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &AgencySheetView::dismiss);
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
        buildLogin(column);
        break;
    }
    frame->addLayout(column);
    if (sheet.kind == AgencySheet::Kind::login)
        refreshLogin();
}

void AgencySheetView::buildLogin(QVBoxLayout* column)
{
    // Both forms are built once; the model-consent question replaces the sign-in form in place.
    m_consentForm = new QWidget(this);
    auto* consent = new QVBoxLayout(m_consentForm);
    consent->setContentsMargins(0, 0, 0, 0);
    consent->setSpacing(14);
    consent->addWidget(title(QStringLiteral("允许模型辅助改写"), m_consentForm));
    consent->addWidget(paragraph(
        QStringLiteral("生成会把这段内容交给模型处理。正文不写日志、不在服务端存储；草稿只在你主动保存后存在本机。"),
        14, AgencyLabel::Tone::muted, m_consentForm));
    auto* consentRow = new QHBoxLayout;
    consentRow->setSpacing(10);
    consentRow->addWidget(button(QStringLiteral("允许并继续"), ButtonStyle::agencyPrimary, m_consentForm,
                                 [this] { m_controller.acceptModelConsent(); }));
    consentRow->addWidget(button(QStringLiteral("暂不允许"), ButtonStyle::agencyGhost, m_consentForm,
                                 [this] { m_controller.cancelSignIn(); }));
    consentRow->addStretch(1);
    consent->addLayout(consentRow);
    column->addWidget(m_consentForm);

    m_signInForm = new QWidget(this);
    auto* signIn = new QVBoxLayout(m_signInForm);
    signIn->setContentsMargins(0, 0, 0, 0);
    signIn->setSpacing(14);
    signIn->addWidget(title(QStringLiteral("注册或登录Wexora"), m_signInForm));
    signIn->addWidget(paragraph(QStringLiteral("登录后可以用模型生成回复。也可以先以访客模式用示例体验。"), 14,
                                AgencyLabel::Tone::muted, m_signInForm));

    auto* terms = new QHBoxLayout;
    terms->setSpacing(4);
    m_termsBox = new SheetCheckBox(m_signInForm);
    m_termsBox->setAccessibleName(QStringLiteral("我已阅读并同意服务条款与隐私政策"));
    connect(m_termsBox, &QCheckBox::toggled, this, [this](bool on) { m_controller.setLoginConsented(on); });
    terms->addWidget(m_termsBox);
    terms->addWidget(new AgencyLabel(QStringLiteral("我已阅读并同意"), 12, FontWeight::regular, AgencyLabel::Tone::ink,
                                     m_signInForm));
    terms->addWidget(new SheetLink(QStringLiteral("服务条款"), BackendConfig::termsURL(), m_controller, m_signInForm));
    terms->addWidget(
        new AgencyLabel(QStringLiteral("与"), 12, FontWeight::regular, AgencyLabel::Tone::ink, m_signInForm));
    terms->addWidget(
        new SheetLink(QStringLiteral("隐私政策"), BackendConfig::privacyURL(), m_controller, m_signInForm));
    terms->addStretch(1);
    signIn->addLayout(terms);

    m_noticeSlot = new QVBoxLayout;
    m_noticeSlot->setContentsMargins(0, 0, 0, 0);
    signIn->addLayout(m_noticeSlot);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_signInButton = button(QStringLiteral("注册或登录"), ButtonStyle::agencyPrimary, m_signInForm,
                            [this] { m_controller.signIn(); });
    buttons->addWidget(m_signInButton);
    buttons->addWidget(button(QStringLiteral("先以访客模式使用"), ButtonStyle::agencyGhost, m_signInForm,
                              [this] { m_controller.cancelSignIn(); }));
    buttons->addStretch(1);
    signIn->addLayout(buttons);
    if (!m_controller.account().isConfigured()) {
        signIn->addWidget(paragraph(QStringLiteral("登录服务还没配置好。可以先用示例体验。"), 12,
                                    AgencyLabel::Tone::soft, m_signInForm));
    }
    column->addWidget(m_signInForm);

    connect(&m_controller, &AgencyController::loginChanged, this, &AgencySheetView::refreshLogin);
    connect(&m_controller.account(), &AccountService::errorMessageChanged, this, &AgencySheetView::refreshLogin);
}

void AgencySheetView::refreshLogin()
{
    const bool consentForm = m_controller.needsModelConsent();
    m_consentForm->setVisible(consentForm);
    m_signInForm->setVisible(!consentForm);

    const QSignalBlocker blocker(m_termsBox);
    m_termsBox->setChecked(m_controller.loginConsented());
    const bool busy = m_controller.loginBusy();
    m_signInButton->setText(busy ? QStringLiteral("正在打开登录…") : QStringLiteral("注册或登录"));
    m_signInButton->setSymbol(busy ? std::optional<Symbol>(Symbol("hourglass")) : std::nullopt);
    m_signInButton->setEnabled(m_controller.loginConsented() && !busy && m_controller.account().isConfigured());

    const std::optional<QString>& error = m_controller.account().errorMessage();
    if (error != m_noticeText) {
        delete m_notice;
        m_notice = nullptr;
        m_noticeText = error;
        if (error) {
            m_notice = new AgencyNotice(*error, AgencyNotice::Tone::danger, {}, nullptr, m_signInForm);
            m_noticeSlot->addWidget(m_notice);
        }
    }
}

void AgencySheetView::dismiss()
{
    if (m_sheet.kind == AgencySheet::Kind::login)
        m_controller.cancelSignIn();
    else
        m_controller.setSheet(std::nullopt);
}

QList<QWidget*> AgencySheetView::tabChain() const
{
    QList<QWidget*> chain;
    for (QWidget* widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            chain.append(widget);
    }
    return chain;
}

void AgencySheetView::takeFocus()
{
    const QList<QWidget*> chain = tabChain();
    if (chain.isEmpty())
        setFocus(Qt::OtherFocusReason);
    else
        chain.first()->setFocus(Qt::TabFocusReason);
}

bool AgencySheetView::focusNextPrevChild(bool next)
{
    const QList<QWidget*> chain = tabChain();
    if (chain.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return true;
    }
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype count = chain.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool AgencySheetView::event(QEvent* event)
{
    const bool handled = DesignWidget::event(event);
    // The layout has taken in a change of the content by now (a form shown or hidden, a notice added).
    if (event->type() == QEvent::LayoutRequest) {
        const int height = sizeHint().height();
        if (height != m_reportedHeight) {
            m_reportedHeight = height;
            emit heightChanged();
        }
    }
    return handled;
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
    m_connections = new QWidget(this);
    column->addWidget(m_connections);
    refreshConnections();
    // The rows show the one trust flag and the button row the signed-in state: both follow while the sheet is open.
    connect(&m_controller.native(), &NativeShieldCoordinator::trustedChanged, this,
            &AgencySheetView::refreshConnections);
    connect(&m_controller.account(), &AccountService::userIdChanged, this, &AgencySheetView::refreshConnections);
}

void AgencySheetView::refreshConnections()
{
    const bool trusted = m_controller.native().trusted();
    const bool signedIn = m_controller.account().userId().has_value();
    if (m_connectionsShown == std::pair(trusted, signedIn))
        return;
    m_connectionsShown = std::pair(trusted, signedIn);
    // Rebuilt whole: a few rows, and only when what they show changed.
    // Later, since the change may come from a click on one of these buttons.
    for (QWidget* child : m_connections->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    delete m_connections->layout();
    auto* column = new QVBoxLayout(m_connections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    for (ChatSource source : {ChatSource::feishu, ChatSource::wecom, ChatSource::dingtalk}) {
        column->addWidget(new ConnectionRow(
            source, trusted, [this, source] { m_controller.requestAccessibility(source); }, m_connections));
    }
    column->addWidget(paragraph(QStringLiteral("只在你主动选择消息时处理内容。生成的回复由你确认和发送。"), 12,
                                AgencyLabel::Tone::soft, m_connections));
    column->addWidget(new SheetDivider(m_connections));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(button(QStringLiteral("继续手动粘贴"), ButtonStyle::agencyGhost, m_connections,
                          [this] { m_controller.pasteManually(); }));
    row->addStretch(1);
    if (signedIn) {
        auto* signOut = button(QStringLiteral("退出登录"), ButtonStyle::agencyGhost, m_connections,
                               [this] { m_controller.signOut(); });
        signOut->setObjectName(QStringLiteral("sheet-sign-out"));
        row->addWidget(signOut);
    }
    column->addLayout(row);
}

void AgencySheetView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), environment().palette.canvas);
}

} // namespace wexora
