#pragma once

#include "base/EventLog.h"
#include "counter/NativeCounterController.h"
#include "doubles/MemoryPasteboard.h"
#include "doubles/SimulatedAccessibility.h"
#include "doubles/SimulatedWorkspace.h"
#include "engine/MockRewriteService.h"
#include "platform/AXNames.h"
#include "session/CounterSession.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <vector>

namespace wexora {

// What the controller logged, in order.
class RecordingLog final : public EventLog {
public:
    struct Entry {
        QString category;
        QString name;
        LogDetails details;
    };
    void log(const QString& category, const QString& name, LogDetails details = {}) override
    {
        entries.push_back({category, name, std::move(details)});
    }
    std::vector<Entry> named(const QString& name) const
    {
        std::vector<Entry> found;
        for (const Entry& entry : entries) {
            if (entry.name == name)
                found.push_back(entry);
        }
        return found;
    }
    std::vector<Entry> entries;
};

// A WeCom client with one chat window and its composer (holding the user's own words), in front, on one
// 1440 × 900 screen; the controller over the rule service.
struct CounterFixture {
    static constexpr qint64 kPid = 4101;

    std::shared_ptr<SimulatedAccessibility> accessibility = SimulatedAccessibility::create();
    SimulatedWorkspace workspace;
    MemoryPasteboard pasteboard;
    RecordingLog log;
    AXElement composer;
    std::unique_ptr<NativeCounterController> controller;
    std::vector<std::pair<NativeIMApp, QString>> filled;

    explicit CounterFixture(bool showsWindows = true, QRectF composerFrame = QRectF(310, 660, 880, 100))
    {
        const QString json = QStringLiteral(R"({"pid": 4101, "app": {"role": "AXApplication", "name": "app",
            "attrs": {"AXMainWindow": {"ref": "window"}},
            "children": [{"role": "AXWindow", "name": "window", "frame": [0, 0, 1200, 800], "children": [
              {"role": "AXTextArea", "name": "composer", "frame": [%1, %2, %3, %4],
               "value": "我的原话", "settable": ["AXValue", "AXFocused"]}]}]}})")
                                 .arg(composerFrame.x())
                                 .arg(composerFrame.y())
                                 .arg(composerFrame.width())
                                 .arg(composerFrame.height());
        const auto loaded = accessibility->loadApplication(QJsonDocument::fromJson(json.toUtf8()).object());
        EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().toStdString());
        composer = accessibility->element(QStringLiteral("composer"));
        workspace.addApplication({.pid = kPid, .bundleIdentifier = QStringLiteral("com.tencent.WeWorkMac")});
        workspace.setFrontmost(kPid);
        controller = std::make_unique<NativeCounterController>(
            std::make_shared<MockRewriteService>(), CounterStyle::evidence,
            NativeCounterControllerLayers{.accessibility = accessibility.get(),
                                          .workspace = &workspace,
                                          .pasteboard = &pasteboard,
                                          .log = &log,
                                          .screens =
                                              [] {
                                                  return QList<CounterScreen>{{.frame = QRectF(0, 0, 1440, 900),
                                                                               .visible = QRectF(0, 0, 1440, 875)}};
                                              },
                                          .showsWindows = showsWindows});
        controller->hooks.onFilled = [this](NativeIMApp app, const QString& text) { filled.emplace_back(app, text); };
    }

    static CounterContext context()
    {
        return {.incoming = QStringLiteral("这个方案你怎么又没做完？"),
                .sender = QStringLiteral("王经理"),
                .earlier = {QStringLiteral("王经理：周五之前给我")}};
    }

    void open(const QString& draft = QStringLiteral("我的原话"), bool withComposer = true,
              std::optional<CounterContext> given = context())
    {
        controller->setTarget(NativeIMApp::wecom,
                              withComposer ? std::optional(NativeComposerBox{.element = composer, .pid = kPid})
                                           : std::nullopt,
                              nullptr, QString());
        controller->open(QStringLiteral("项目群"), given, draft, Skin::glassLight(), CounterStyle::soul, std::nullopt);
    }

    QString composerText() { return std::get<QString>(*accessibility->attributeValue(composer, ax::attr::value)); }
    void setComposerText(const QString& text) { accessibility->setAttribute(composer, ax::attr::value, text); }
};

} // namespace wexora
