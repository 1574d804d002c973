#pragma once

#include "platform/AXElement.h"
#include "platform/CancellationToken.h"
#include "platform/Pasteboard.h"

#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace wexora {

class KeyPoster;

// How a write through the composer element's own text interface went.
enum class DirectComposerWrite {
    written,    // the composer reads back the text
    refused,    // the client took the write but keeps something else
    notOffered, // the element takes no write (Chromium and Electron composers): only keys can change it
};

// Writes the text through the element (Qt clients offer it); safe on any thread, as the accessibility layer is.
DirectComposerWrite writeComposerDirectly(const QString& text, const AXElement& composer);

// Whether the composer reads as the text: zero-width spaces dropped and line breaks trimmed at both ends (a
// web editor's value ends in one), canonically equal.
bool composerReads(const AXElement& composer, const QString& text);

// What a paste acts through; without either only the direct write is tried. Both must outlive the write, which
// once the paste key is posted runs to its end (at most about 3 s) even when cancelled.
struct ComposerWriterLayers {
    KeyPoster* keys = nullptr;
    Pasteboard* pasteboard = nullptr;
};

// Puts the text into a chat client's composer in place of everything it holds, and reads it back: through the
// element where it takes the write, otherwise by focusing the composer, selecting its content and pasting. The
// pasteboard is saved before and put back afterwards, unless somebody else wrote to it meanwhile. Main thread
// only: the pasteboard is the display's, and the client fetches the pasted text from this process while the
// task waits. True when the composer reads back the text.
QCoro::Task<bool> writeComposerText(ComposerWriterLayers layers, QString text, AXElement composer,
                                    CancellationToken token = {});

// A copy of every item of the pasteboard; none when an item cannot be copied whole.
std::optional<QList<PasteboardItem>> backUpPasteboard(const Pasteboard& pasteboard);
// Puts saved items back, unless somebody wrote to the pasteboard since `expectedCount`.
void restorePasteboard(Pasteboard& pasteboard, qint64 expectedCount, const QList<PasteboardItem>& items);

} // namespace wexora
