#pragma once

#include "chatapps/ComposerWriter.h"
#include "chatapps/QuickReplyContext.h"
#include "overlay/NativeIMApp.h"

#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace wexora {

class Accessibility;
class Workspace;
struct RunningApplication;

// What the composer of the chat window holds when a reply is to be put back.
enum class ComposerState { notFound, empty, hasContent };

namespace putback {
inline const QString kAppQuit = QStringLiteral("应用已退出");
inline const QString kWindowChanged = QStringLiteral("聊天窗口已变化");
inline const QString kConversationChanged = QStringLiteral("会话已变化，没有放入输入框，避免回错会话");
inline const QString kNoComposer = QStringLiteral("没读到输入框，没有放入");
inline const QString kComposerBusy = QStringLiteral("输入框里已有内容，不会覆盖");
inline const QString kNotAccepted = QStringLiteral("输入框没认这次写入");
} // namespace putback

// A composer's value as read (none when it had none): zero-width spaces and surrounding blanks count as empty.
ComposerState composerStateOf(const std::optional<QString>& value);

// Why a reply must not go into the composer, checked in this order: the conversation (the live title missing,
// the expected one blank, or the two different after trimming), then the composer (missing, or holding text
// the user typed). None: it may go in.
std::optional<QString> putBackRefusal(const QString& expectedTitle, const std::optional<QString>& currentTitle,
                                      ComposerState composer);

// The title of the conversation the client's chat window shows now, read afresh; none when it cannot be read.
using LiveChatTitle = std::function<std::optional<QString>(NativeIMApp app, const RunningApplication& running)>;

// Reads the title from the chat window's header through the accessibility layer.
LiveChatTitle accessibilityChatTitle(std::shared_ptr<Accessibility> accessibility);

// Puts a reply into the WeCom or DingTalk composer of the conversation it was made for, or says why not:
// the client gone, its chat window gone or minimised, another conversation, no composer, a composer in use,
// or a write that did not read back. A composer that takes no direct write is pasted into through `writer`.
// Runs on the main thread with short accessibility calls.
QCoro::Task<PutBackOutcome> putBackIntoNativeChat(std::shared_ptr<Accessibility> accessibility,
                                                  std::shared_ptr<const Workspace> workspace, LiveChatTitle liveTitle,
                                                  NativeIMApp app, QString expectedTitle, QString text,
                                                  ComposerWriterLayers writer);

} // namespace wexora
