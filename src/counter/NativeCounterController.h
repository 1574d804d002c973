#pragma once

#include "chatapps/FeishuDesktopSelection.h"
#include "design/Skin.h"
#include "engine/CounterContext.h"
#include "engine/CounterStyle.h"
#include "overlay/NativeComposerBox.h"
#include "overlay/NativeCounterControl.h"
#include "overlay/NativeIMApp.h"
#include "platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace wexora {

class Accessibility;
class CounterOverlayPanel;
class CounterSession;
class EventLog;
class KeyPoster;
class Pasteboard;
class RewriteService;
class Workspace;

// One screen as the panel is placed on it: its frame and the part windows may use, y growing upwards.
struct CounterScreen {
    QRectF frame;
    QRectF visible;
};

// What the counter controller acts through. Without a workspace nothing is frontmost and no client is
// activated; without a pasteboard a failed put-back copies nothing; without keys and a pasteboard a composer that
// takes no direct write (Chromium, Electron) is never filled; `screens` defaults to the display's.
struct NativeCounterControllerLayers {
    Accessibility* accessibility = nullptr;
    Workspace* workspace = nullptr;
    Pasteboard* pasteboard = nullptr;
    KeyPoster* keys = nullptr;
    EventLog* log = nullptr;
    std::function<QList<CounterScreen>()> screens;
    // False: the controller keeps its state but creates no panel, timer or observer.
    bool showsWindows = true;
};

// Runs the counter-reply panel beside a chat client's composer: drafts an answer with its own counter session
// and, on request, writes the draft into the composer (WeCom and DingTalk through accessibility or a paste, read back;
// the Feishu desktop client through its automation), then watches the composer and closes once the filled
// text has left it. The user still sends. The panel is a frameless tool window above the client that takes
// keys only while the draft has blanks to fill in it; after a fill the client gets the focus back. Main
// thread only; the timers only call checkSentOrCleared and layoutPanel.
class NativeCounterController : public QObject, public NativeCounterControl {
    Q_OBJECT

public:
    enum class Mode { hidden, panel, filled };

    static constexpr int kWatchIntervalMs = 500;
    static inline const QString kNoComposerNote = QStringLiteral("没找到输入框，出稿后请手动复制");
    static inline const QString kNoMessageNote = QStringLiteral("还没读到对方的消息，没法回击");
    static inline const QString kNoFeishuMessageNote =
        QStringLiteral("当前可见范围里没读到对方发的文字。可以找到对方的消息再试，或先在输入框写下你的想法。");
    static inline const QString kFillNotConfirmedNote =
        QStringLiteral("输入框没认这次写入，发出去的可能还是旧内容。请手动复制回击稿");
    static inline const QString kUnreadableComposerNote =
        QStringLiteral("没读到输入框现在的内容，没有填入，以免覆盖你的文字");
    static inline const QString kRestoreFailedNote = QStringLiteral("原稿没能放回输入框，已复制到剪贴板");
    static inline const QString kFeishuRefusalSuffix = QStringLiteral("。可复制回击稿，或在飞书检查输入框。");

    NativeCounterController(std::shared_ptr<RewriteService> service, CounterStyle style,
                            NativeCounterControllerLayers layers, QObject* parent = nullptr);
    ~NativeCounterController() override;

    // The coordinator's side.
    void setService(std::shared_ptr<RewriteService> service) override;
    void setTarget(std::optional<NativeIMApp> app, std::optional<NativeComposerBox> input,
                   std::shared_ptr<FeishuDesktopQuickReply::CounterInput> feishuInput,
                   QString expectedFeishuDraft) override;
    bool hasFeishuInput() const override { return m_feishuInput != nullptr; }
    bool isPanelShown() const override { return m_mode == Mode::panel; }
    std::optional<CounterStyle> filledStyle() const override { return m_filledStyle; }
    void open(const QString& title, const std::optional<CounterContext>& context, const QString& draft,
              const Skin& skin, CounterStyle style, const std::optional<QStringList>& namesToMask) override;
    void fill() override;
    void conversationChanged(NativeIMApp app, const std::optional<QString>& title) override;
    void setWindowDragHidden(bool hidden, NativeIMApp app) override;

    // The panel's side.
    bool canFill() const;
    void reopen();
    void restoreInput();
    void close();

    // Published state; every change emits changed().
    Mode mode() const { return m_mode; }
    const std::optional<QString>& note() const { return m_note; }
    std::optional<NativeIMApp> app() const { return m_app; }
    bool isWriting() const { return m_isWriting; }
    const Skin& skin() const { return m_skin; }
    CounterSession& counter() const { return *m_counter; }
    const std::optional<QString>& conversationTitle() const { return m_conversationTitle; }
    const std::optional<QString>& savedInput() const { return m_savedInput; }
    const std::optional<QString>& filledText() const { return m_filledText; }
    const QString& expectedFeishuDraft() const { return m_expectedFeishuDraft; }
    const std::optional<NativeComposerBox>& input() const { return m_input; }
    CounterOverlayPanel* panel() const { return m_panel.get(); }
    bool isWatching() const { return m_watch.isActive(); }

    // The steps the timers and observers run.
    void checkSentOrCleared();
    void layoutPanel();
    // Whether the client the panel belongs to is in front (or the user works in the panel).
    bool isTargetFrontmost() const;
    // Where the composer is, in accessibility coordinates; none when nothing can be read.
    std::optional<QRectF> anchorFrame() const;

signals:
    void changed();

private:
    template <typename T>
    void publish(T& field, T value);
    void setNote(std::optional<QString> note) { publish(m_note, std::move(note)); }
    std::optional<QString> readComposer() const;
    // Writes the composer (a paste may take a while) and then calls `completion` with whether it reads back the
    // text; nothing is called when the write is cancelled.
    void writeNative(const QString& text, std::function<void(bool)> completion);
    static QCoro::Task<void> runNativeWrite(QPointer<NativeCounterController> self, AXElement composer, QString text,
                                            CancellationToken token, std::function<void(bool)> completion);
    void focusComposer() const;
    std::optional<RunningApplication> runningClient() const;
    void recordFill(const QString& text, CounterStyle style, const QString& previous);
    void fillFeishu(const QString& text, std::function<void()> completion);
    static QCoro::Task<void> runFeishuWrite(QPointer<NativeCounterController> self,
                                            std::shared_ptr<FeishuDesktopQuickReply::CounterInput> input, QString text,
                                            QString expected, CancellationToken token,
                                            std::function<void()> completion);
    void cancelWrite();
    void startWatch();
    void stopWatch();
    void logEvent(const QString& name, std::optional<ChatSource> platform, QMap<QString, QString> fields = {},
                  bool warn = false);
    ChatSource source() const;
    QList<CounterScreen> screens() const;

    NativeCounterControllerLayers m_layers;
    std::unique_ptr<CounterSession> m_counter;
    Mode m_mode = Mode::hidden;
    std::optional<QString> m_note;
    std::optional<CounterStyle> m_filledStyle;
    std::optional<NativeIMApp> m_app;
    bool m_isWriting = false;
    std::optional<QString> m_conversationTitle;
    Skin m_skin = Skin::glassLight();
    std::optional<NativeComposerBox> m_input;
    std::shared_ptr<FeishuDesktopQuickReply::CounterInput> m_feishuInput;
    QString m_expectedFeishuDraft;
    std::optional<CancellationToken> m_writeTask;
    std::optional<QString> m_savedInput;
    std::optional<QString> m_filledText;
    std::unique_ptr<CounterOverlayPanel> m_panel;
    QTimer m_watch;
    QTimer m_layoutSoon;
    QMetaObject::Connection m_layoutObservation;
    int m_activationObservation = 0;
    std::set<NativeIMApp> m_windowDragHidden;
    std::optional<CounterContext> m_lastContext;
};

constexpr std::u16string_view caseName(NativeCounterController::Mode value)
{
    switch (value) {
    case NativeCounterController::Mode::hidden:
        return u"hidden";
    case NativeCounterController::Mode::panel:
        return u"panel";
    case NativeCounterController::Mode::filled:
        return u"filled";
    }
    return {};
}

} // namespace wexora
