#include "platform/gui/ClipboardPasteboard.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace wexora {

namespace {

// The clipboard speaks MIME types; the plain-text type of the pasteboard maps onto text/plain.
QString mimeFor(const QString& type)
{
    return type == QString::fromLatin1(Pasteboard::kPlainTextType) ? QStringLiteral("text/plain") : type;
}

QString typeFor(const QString& mime)
{
    return mime == QStringLiteral("text/plain") ? QString::fromLatin1(Pasteboard::kPlainTextType) : mime;
}

} // namespace

ClipboardPasteboard::ClipboardPasteboard(QObject* parent) : QObject(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (m_pendingOwnSignals > 0) {
            --m_pendingOwnSignals;
        } else {
            ++m_changeCount;
        }
    });
}

void ClipboardPasteboard::ownWrite(const std::function<void()>& write)
{
    // Qt signals our own writes while they are made. One that did not is not waited for: a late
    // signal then counts as somebody else's change, which errs on the safe side (a restore is skipped
    // rather than written over another application's copy).
    ++m_pendingOwnSignals;
    write();
    m_pendingOwnSignals = 0;
    ++m_changeCount;
}

qint64 ClipboardPasteboard::changeCount() const
{
    return m_changeCount;
}

QList<PasteboardItem> ClipboardPasteboard::items() const
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || mime->formats().isEmpty()) {
        return {};
    }
    // The desktop clipboard holds one item with several representations.
    PasteboardItem item;
    for (const QString& format : mime->formats()) {
        const QString type = typeFor(format);
        if (item.types.contains(type)) {
            continue;
        }
        item.types.append(type);
        item.data.insert(type, mime->data(format));
    }
    return {item};
}

qint64 ClipboardPasteboard::clearContents()
{
    ownWrite([] { QGuiApplication::clipboard()->clear(); });
    return m_changeCount;
}

bool ClipboardPasteboard::setString(const QString& text)
{
    ownWrite([&text] { QGuiApplication::clipboard()->setText(text); });
    return QGuiApplication::clipboard()->text() == text;
}

bool ClipboardPasteboard::writeItems(const QList<PasteboardItem>& items)
{
    if (items.isEmpty()) {
        return true;
    }
    // One clipboard item: the first item's representations; later items have nowhere to go.
    auto* mime = new QMimeData;
    const PasteboardItem& first = items.first();
    for (const QString& type : first.types) {
        mime->setData(mimeFor(type), first.data.value(type));
    }
    ownWrite([mime] { QGuiApplication::clipboard()->setMimeData(mime); });
    return items.size() == 1;
}

std::optional<QString> ClipboardPasteboard::string() const
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText()) {
        return std::nullopt;
    }
    return mime->text();
}

} // namespace wexora
