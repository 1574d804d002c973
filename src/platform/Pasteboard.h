#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace wexora {

// One item of the pasteboard: its data under each type, in the order the types were written.
struct PasteboardItem {
    QStringList types;
    QHash<QString, QByteArray> data;
    bool operator==(const PasteboardItem&) const = default;
};

// The general pasteboard with a change count that grows with every change, so a writer can tell
// whether somebody else wrote after it.
class Pasteboard {
public:
    static constexpr auto kPlainTextType = "public.utf8-plain-text";

    virtual ~Pasteboard() = default;
    virtual qint64 changeCount() const = 0;
    virtual QList<PasteboardItem> items() const = 0;
    // Empties the pasteboard; answers the new change count.
    virtual qint64 clearContents() = 0;
    // Adds a plain-text item; false when the pasteboard refused it.
    virtual bool setString(const QString& text) = 0;
    // Adds the items as they are; false when the pasteboard refused them.
    virtual bool writeItems(const QList<PasteboardItem>& items) = 0;
    // The plain text of the first item that has one.
    virtual std::optional<QString> string() const = 0;
};

} // namespace wexora
