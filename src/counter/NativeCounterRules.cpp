#include "counter/NativeCounterRules.h"

#include "base/TextUnits.h"
#include "engine/CounterRedLines.h"

#include <algorithm>

namespace wexora {

QRectF counterPanelFrame(const QRectF& anchor, double width, double height, const QRectF& visible)
{
    double x = anchor.center().x() - width / 2;
    double y = anchor.bottom() + kCounterPanelGap;
    // QRectF's bottom() is the larger y: the top edge of a frame whose y grows upwards.
    const double visibleMaxY = visible.bottom();
    if (visibleMaxY < y + height && anchor.top() - kCounterPanelGap - height >= visible.top())
        y = anchor.top() - kCounterPanelGap - height;
    x = std::max(x, visible.left());
    x = std::min(x, visible.right() - width);
    y = std::max(y, visible.top());
    y = std::min(y, visibleMaxY - height);
    return {x, y, width, height};
}

double counterPanelWidth(double anchorWidth, double visibleWidth)
{
    return std::min(visibleWidth, std::max(anchorWidth - 32, kCounterPanelMinimumWidth));
}

QRectF estimatedComposerFrame(const QRectF& axWindow)
{
    return {axWindow.left() + 0.3 * axWindow.width(), axWindow.bottom() - 160, 0.65 * axWindow.width(), 140};
}

QString counterFillTitle(bool isWriting, const QString& text)
{
    if (isWriting)
        return QStringLiteral("正在填入…");
    if (const qsizetype count = findPlaceholders(text).size(); count > 0)
        return QStringLiteral("还有 %1 处待补").arg(count);
    if (!findRedLines(text).isEmpty())
        return QStringLiteral("先处理红线");
    return QStringLiteral("填入输入框");
}

std::optional<QString> applyPlaceholderEntry(const QString& text, const QString& name, const QString& entry)
{
    if (text::trimmedWhitespace(entry).isEmpty())
        return std::nullopt;
    const QString value = text::trimmedWhitespaceAndNewlines(entry);
    if (value.isEmpty())
        return text;
    QString result = text;
    result.replace(QStringLiteral("【待补：") + name + QStringLiteral("】"), value);
    return result;
}

QString counterAppName(bool feishuInput, std::optional<NativeIMApp> app)
{
    if (feishuInput)
        return QStringLiteral("飞书");
    if (!app)
        return QStringLiteral("IM");
    return *app == NativeIMApp::dingtalk ? QStringLiteral("钉钉") : QStringLiteral("企业微信");
}

QString counterStyleLabel(CounterStyle style)
{
    switch (style) {
    case CounterStyle::evidence:
        return QStringLiteral("有理有据");
    case CounterStyle::soul:
        return QStringLiteral("直击拷问");
    case CounterStyle::antiPUA:
        return QStringLiteral("反PUA");
    case CounterStyle::thickBlack:
        return QStringLiteral("厚黑学");
    }
    return {};
}

std::optional<QString> counterContextLine(const std::optional<CounterContext>& context)
{
    if (!context)
        return std::nullopt;
    if (context->incoming.isEmpty())
        return QStringLiteral("使用输入框里的原稿");
    return QStringLiteral("针对") + context->sender.value_or(QStringLiteral("对方")) + QStringLiteral("的最新一条");
}

QString normalizedComposerDraft(const QString& text)
{
    QString stripped = text;
    stripped.remove(QChar(0x200B));
    return text::trimmedWhitespaceAndNewlines(stripped);
}

} // namespace wexora
