#pragma once

#include <QtCore/QString>

#include <optional>

namespace wexora {

// One message as the shield's decisions read it, whichever client it was read from: the web client's rows and
// the native clients' snapshot rows are converted to it, so both paths decide by the same rules.
struct ShieldRow {
    QString text; // as read; the text judged and fingerprinted
    std::optional<QString> sender;
    // Written by someone else, or the client cannot tell who wrote it. Own messages and system lines are never
    // judged.
    bool fromOthers = true;
    // The kind of a row with no text to judge ("image", "file", "card"…); none for a text.
    std::optional<QString> nonTextKind;

    bool operator==(const ShieldRow&) const = default;
};

} // namespace wexora
