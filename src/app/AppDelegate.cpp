#include "app/AppDelegate.h"

#include "app/ProductController.h"
#include "platform/AppInfo.h"
#include "shell/UpdateService.h"
#include "workspace/AgencyPage.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace wexora {

namespace {

// Sends an edit command to the widget with the keyboard focus when it understands it.
void sendToFocus(const char* slot)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(focus, slot);
}

QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& key = {})
{
    QAction* action = menu->addAction(title);
    if (!key.isEmpty())
        action->setShortcut(key);
    return action;
}

} // namespace

AppDelegate::AppDelegate(ProductLayers layers, QObject* parent) : QObject(parent), m_layers(std::move(layers)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    QApplication::setQuitOnLastWindowClosed(shouldTerminateAfterLastWindowClosed());
    QMenuBar* menu = buildMainMenu();
    startProduct();
    m_product->setMainMenu(menu);
    m_product->start();
}

void AppDelegate::startProduct()
{
    if (m_product)
        return;
    m_product = std::make_unique<ProductController>(m_layers);
}

QMenuBar* AppDelegate::buildMainMenu()
{
    auto* bar = new QMenuBar();

    QMenu* app = bar->addMenu(QStringLiteral("Wexora"));
    connect(addItem(app, QStringLiteral("关于Wexora")), &QAction::triggered, this, [this] {
        const QString version = m_layers.info.value(AppInfo::kShortVersion).toString();
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("关于Wexora"),
                                    QStringLiteral("Wexora %1").arg(version), QMessageBox::Ok);
        // Wide enough that the window manager's title bar shows the whole title beside its buttons.
        box->setStyleSheet(QStringLiteral("QLabel { min-width: 260px; }"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    connect(addItem(app, QStringLiteral("检查更新…")), &QAction::triggered, this, &AppDelegate::checkForUpdates);
    app->addSeparator();
    QAction* voice = addItem(app, QStringLiteral("我的方式…"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    voice->setData(QStringLiteral("voice"));
    connect(voice, &QAction::triggered, this, [this, voice] { showAgencyPage(voice->data()); });
    // The windows the tray's menu also opens; without them here only a notice could reach settings.
    connect(addItem(app, QStringLiteral("设置…")), &QAction::triggered, this, [this] {
        if (m_product)
            m_product->showSettingsWindow();
    });
    connect(addItem(app, QStringLiteral("今日报告")), &QAction::triggered, this, [this] {
        if (m_product)
            m_product->showReportWindow();
    });
    app->addSeparator();
    connect(addItem(app, QStringLiteral("隐藏"), QKeySequence(Qt::CTRL | Qt::Key_H)), &QAction::triggered, this,
            [this] {
                if (m_product)
                    m_product->hideApplication();
            });
    connect(addItem(app, QStringLiteral("退出Wexora"), QKeySequence(Qt::CTRL | Qt::Key_Q)), &QAction::triggered, qApp,
            &QCoreApplication::quit, Qt::QueuedConnection);

    QMenu* edit = bar->addMenu(QStringLiteral("编辑"));
    const std::tuple<QString, QKeySequence, const char*> editItems[] = {
        {QStringLiteral("撤销"), QKeySequence(Qt::CTRL | Qt::Key_Z), "undo"},
        {QStringLiteral("重做"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo"},
        {QString(), {}, nullptr},
        {QStringLiteral("剪切"), QKeySequence(Qt::CTRL | Qt::Key_X), "cut"},
        {QStringLiteral("拷贝"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy"},
        {QStringLiteral("粘贴"), QKeySequence(Qt::CTRL | Qt::Key_V), "paste"},
        {QStringLiteral("全选"), QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll"},
    };
    for (const auto& [title, key, slot] : editItems) {
        if (!slot) {
            edit->addSeparator();
            continue;
        }
        connect(addItem(edit, title, key), &QAction::triggered, this, [slot] { sendToFocus(slot); });
    }

    QMenu* window = bar->addMenu(QStringLiteral("窗口"));
    const std::tuple<QString, Qt::Key, const char*> pages[] = {
        {QStringLiteral("此刻"), Qt::Key_1, "moment"},    {QStringLiteral("我的想法"), Qt::Key_2, "ideas"},
        {QStringLiteral("我的方式"), Qt::Key_3, "voice"}, {QStringLiteral("去实现"), Qt::Key_4, "make"},
        {QStringLiteral("使用帮助"), Qt::Key_5, "help"},
    };
    for (const auto& [title, key, page] : pages) {
        QAction* action = addItem(window, title, QKeySequence(Qt::CTRL | key));
        action->setData(QString::fromLatin1(page));
        connect(action, &QAction::triggered, this, [this, action] { showAgencyPage(action->data()); });
    }
    window->addSeparator();
    connect(addItem(window, QStringLiteral("最小化"), QKeySequence(Qt::CTRL | Qt::Key_M)), &QAction::triggered, this,
            [] {
                if (QWidget* active = QApplication::activeWindow())
                    active->showMinimized();
            });
    connect(addItem(window, QStringLiteral("关闭"), QKeySequence(Qt::CTRL | Qt::Key_W)), &QAction::triggered, this, [] {
        if (QWidget* active = QApplication::activeWindow())
            active->close();
    });
    return bar;
}

bool AppDelegate::handleReopen()
{
    if (!hasVisibleMainWindow(QApplication::topLevelWidgets()) && m_product)
        m_product->showMainWindow();
    return true;
}

bool AppDelegate::isOutsideTheWindowManager(const QWidget* window)
{
    // The embedded tray icon is a plain top-level widget of Qt's own that the tray, not the window manager,
    // holds; the pet and the shield's panels bypass the window manager too.
    return window->windowFlags().testFlag(Qt::BypassWindowManagerHint) || window->inherits("QSystemTrayIconSys");
}

bool AppDelegate::hasVisibleMainWindow(const QList<QWidget*>& windows)
{
    for (const QWidget* window : windows) {
        if (!window->isWindow() || !window->isVisible() || window->isMinimized() || isOutsideTheWindowManager(window))
            continue;
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Window && !window->testAttribute(Qt::WA_ShowWithoutActivating) &&
            !(window->windowFlags() & Qt::WindowDoesNotAcceptFocus))
            return true;
    }
    return false;
}

void AppDelegate::checkForUpdates()
{
    if (m_product)
        m_product->updates().checkForUpdates();
}

void AppDelegate::showAgencyPage(const QVariant& represented)
{
    if (represented.typeId() != QMetaType::QString)
        return;
    const auto page = fromString<AgencyPage>(represented.toString());
    if (!page || !m_product)
        return;
    m_product->setPage(*page);
    m_product->showMainWindow();
}

} // namespace wexora
