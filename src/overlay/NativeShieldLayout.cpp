#include "overlay/NativeShieldLayout.h"

#include "design/DesignFont.h"

#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>

#include <algorithm>
#include <cmath>

namespace wexora {

namespace {

constexpr double kHoleGrowth = 14;
constexpr double kPendingContentHeight = 56;

QRectF grown(const QRectF& rect, double dx, double dy)
{
    return rect.adjusted(-dx, -dy, dx, dy);
}

// Geometry read from a client that is not a number cannot be placed: such a row or message is left out.
bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

QString joinedPoints(const QStringList& points)
{
    return points.join(QStringLiteral("；"));
}

} // namespace

const NativeShieldLayout& NativeShieldLayout::empty()
{
    static const NativeShieldLayout layout;
    return layout;
}

QList<QRectF> NativeShieldLayout::interactiveRects() const
{
    QList<QRectF> rects;
    rects.reserve(cards.size() + reveals.size() + fills.size() + blockedRows.size());
    for (const NativeCard& card : cards)
        rects.append(card.rect);
    for (const NativeReveal& reveal : reveals)
        rects.append(reveal.tab);
    rects.append(fills);
    rects.append(blockedRows);
    return rects;
}

NativeShieldLayout NativeShieldLayout::build(const ConversationSnapshot& snapshot,
                                             const QList<NativeMessageDecision>& decisions,
                                             const QSet<QString>& revealedKeys)
{
    return build(snapshot, decisions, revealedKeys, systemCardTextMeasure());
}

NativeShieldLayout NativeShieldLayout::build(const ConversationSnapshot& snapshot,
                                             const QList<NativeMessageDecision>& decisions,
                                             const QSet<QString>& revealedKeys, const NativeTextMeasure& measure)
{
    if (!snapshot.visibleFrame || !isFinite(*snapshot.visibleFrame))
        return empty();
    const QRectF visible = *snapshot.visibleFrame;
    const QPointF origin = visible.topLeft();
    const double frameWidth = visible.width();

    NativeShieldLayout layout;
    QList<QRectF> holes;
    holes.reserve(snapshot.rowFrames.size());
    for (const QRectF& row : snapshot.rowFrames) {
        if (!isFinite(row))
            continue;
        holes.append(grown(row.translated(-origin), 0, kHoleGrowth));
    }
    layout.holes = mergeHoleRects(std::move(holes));

    QHash<QString, int> occurrences;
    const qsizetype count = std::min(snapshot.messages.size(), decisions.size());
    for (qsizetype i = 0; i < count; ++i) {
        const ConversationMessage& message = snapshot.messages[i];
        const NativeMessageDecision& decision = decisions[i];
        if (decision.kind == NativeMessageDecision::Kind::show || !message.frame || !isFinite(*message.frame))
            continue;
        const QRectF rect = message.frame->translated(-origin);
        const QString key = message.key();
        const QString id = key + QLatin1Char('#') + QString::number(occurrences[key]++);

        if (revealedKeys.contains(key)) {
            layout.reveals.append(NativeReveal{
                .id = id, .outline = grown(rect, 8, 6), .tab = QRectF(rect.left() - 8, rect.bottom() + 8, 210, 24)});
            continue;
        }

        const double x = std::max(rect.left() - 10, 4.0);
        const double available = std::max(frameWidth - x - 16, 160.0);
        const double width = std::min({std::max(rect.width() + 24, 300.0), available, 600.0});

        NativeCard card{.id = id, .originalLength = static_cast<int>(message.text.size())};
        double contentHeight = kPendingContentHeight;
        switch (decision.kind) {
        case NativeMessageDecision::Kind::softened:
            card.kind = NativeCard::Kind::softened;
            break;
        case NativeMessageDecision::Kind::notice:
            card.kind = NativeCard::Kind::notice;
            break;
        case NativeMessageDecision::Kind::pending:
        case NativeMessageDecision::Kind::show:
            card.kind = NativeCard::Kind::pending;
            break;
        }
        if (card.kind != NativeCard::Kind::pending) {
            card.text = decision.text;
            card.tags = decision.tags;
            const double measured = measure ? measure(card.text, std::max(width - 24, 1.0)) : 0;
            // A measure that fails must not make a card of no or endless height.
            const double textHeight = std::isfinite(measured) ? std::clamp(measured, 0.0, 10000.0) : 0;
            contentHeight = std::ceil(textHeight) + 2 + 38;
        }
        const double height = std::max(contentHeight, rect.height() + 12);
        card.rect = QRectF(x, rect.top() - 6, width, height);

        const QRectF fill = grown(rect, NativeShieldLayout::kFillGrowthX, NativeShieldLayout::kFillGrowthY);
        const QRectF row = message.rowFrame && isFinite(*message.rowFrame)
                               ? message.rowFrame->translated(-origin)
                               : QRectF(0, fill.top(), frameWidth, fill.height());
        layout.fills.append(fill);
        layout.blockedRows.append(grown(row, 0, kHoleGrowth));
        layout.fills.append(card.rect);
        layout.cards.append(std::move(card));
    }
    return layout;
}

void setUpCardTextDocument(QTextDocument& document)
{
    document.setDefaultFont(designFont(13));
    document.setDocumentMargin(0);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft);
    document.setDefaultTextOption(option);
    document.setUndoRedoEnabled(false);
}

const NativeTextMeasure& systemCardTextMeasure()
{
    static const NativeTextMeasure measure = [](const QString& text, double width) {
        // Main thread only, as the layout is; one document reused for every card.
        static QTextDocument* document = [] {
            auto* made = new QTextDocument;
            setUpCardTextDocument(*made);
            return made;
        }();
        document->setPlainText(text);
        document->setTextWidth(width);
        return document->size().height();
    };
    return measure;
}

QStringList trimmedPoints(const QStringList& points)
{
    QStringList result;
    for (const QString& point : points) {
        const QString trimmed = point.trimmed();
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

QString softenedDisplayText(SoftenLevel level, const std::optional<QString>& text, const QStringList& points)
{
    const QStringList kept = trimmedPoints(points);
    if (level == SoftenLevel::points) {
        if (!kept.isEmpty())
            return joinedPoints(kept);
        return text ? text->trimmed() : QString();
    }
    if (text && !text->isEmpty())
        return *text;
    return joinedPoints(kept);
}

QList<QRectF> mergeHoleRects(QList<QRectF> rects)
{
    std::stable_sort(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    QList<QRectF> result;
    for (const QRectF& rect : rects) {
        if (!result.isEmpty()) {
            QRectF& last = result.last();
            const bool close = rect.top() - last.bottom() <= 60;
            const bool overlapsHorizontally = rect.right() > last.left() && rect.left() < last.right();
            if (close && overlapsHorizontally) {
                last = last.united(rect);
                continue;
            }
        }
        result.append(rect);
    }
    return result;
}

QList<QRectF> subtractRects(const QRectF& bounds, const QList<QRectF>& cuts)
{
    QList<QRectF> pieces{bounds};
    for (const QRectF& cut : cuts) {
        if (cut.isEmpty())
            continue;
        QList<QRectF> next;
        next.reserve(pieces.size() + 3);
        for (const QRectF& piece : pieces) {
            const QRectF cross = piece.intersected(cut);
            if (cross.isEmpty()) {
                next.append(piece);
                continue;
            }
            const auto keep = [&](const QRectF& part) {
                if (part.width() > 0 && part.height() > 0)
                    next.append(part);
            };
            keep(QRectF(piece.left(), piece.top(), piece.width(), cross.top() - piece.top()));
            keep(QRectF(piece.left(), cross.bottom(), piece.width(), piece.bottom() - cross.bottom()));
            keep(QRectF(piece.left(), cross.top(), cross.left() - piece.left(), cross.height()));
            keep(QRectF(cross.right(), cross.top(), piece.right() - cross.right(), cross.height()));
        }
        pieces = std::move(next);
    }
    return pieces;
}

} // namespace wexora
