#pragma once

class QTextDocument;

#include "chatapps/ConversationSnapshot.h"
#include "engine/SoftenLevel.h"
#include "overlay/NativeCard.h"
#include "overlay/NativeMessageDecision.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace wexora {

// The height of a card's text wrapped at a width, in points (the system font at 13 points in the
// product; tests give a measure of their own so the rules run without a display).
using NativeTextMeasure = std::function<double(const QString& text, double width)>;

// The geometry of one render of the overlay, in panel coordinates: origin at the top left of the read's
// visible message area, y downwards. Equal memberwise.
struct NativeShieldLayout {
    QList<QRectF> holes; // where the chat shows through, sorted by top edge
    QList<QRectF> fills; // per card: the grown message area, then the card
    QList<NativeCard> cards;
    QList<NativeReveal> reveals;
    QList<QRectF> blockedRows; // per card: the folded message's row, where clicks must not reach the chat

    // How far a folded message's fill reaches beyond the message on each side.
    static constexpr double kFillGrowthX = 12;
    static constexpr double kFillGrowthY = 9;

    bool operator==(const NativeShieldLayout&) const = default;

    static const NativeShieldLayout& empty();

    // The layout of a read: holes from its row frames, and per message not shown (up to the last decision)
    // a card, or a reveal when its key is among `revealedKeys`. Empty without a visible frame.
    static NativeShieldLayout build(const ConversationSnapshot& snapshot, const QList<NativeMessageDecision>& decisions,
                                    const QSet<QString>& revealedKeys, const NativeTextMeasure& measure);
    // The same, measuring with the system font (needs a running GUI application).
    static NativeShieldLayout build(const ConversationSnapshot& snapshot, const QList<NativeMessageDecision>& decisions,
                                    const QSet<QString>& revealedKeys);

    // Where the overlay takes clicks instead of the chat: cards, reveal tabs, fills, blocked rows.
    QList<QRectF> interactiveRects() const;
};

// The card font's measure: the system font at 13 points, made once. Needs a running GUI application.
const NativeTextMeasure& systemCardTextMeasure();

// How a card's text is set: the card font, no margin, plain text wrapped at word boundaries and, for a word
// wider than the card (a link, say), anywhere inside it. The measure and the card's view use this one setup.
void setUpCardTextDocument(QTextDocument& document);

// The text of a softened card: at the points level the trimmed points joined by "；" (else the trimmed
// text); at the other levels the text as it is (else the points joined).
QString softenedDisplayText(SoftenLevel level, const std::optional<QString>& text, const QStringList& points);
// Points trimmed of white space, empty ones dropped, order kept.
QStringList trimmedPoints(const QStringList& points);
// Rectangles sorted by top edge; one merges into the previous result when it starts at most 60 points
// below its bottom and the two overlap horizontally.
QList<QRectF> mergeHoleRects(QList<QRectF> rects);
// The area of `bounds` outside every cut, as non-overlapping rectangles (per cut: top, bottom, left,
// right pieces of each piece it meets). Empty cuts are ignored; [bounds] when nothing cuts it.
QList<QRectF> subtractRects(const QRectF& bounds, const QList<QRectF>& cuts);

} // namespace wexora
