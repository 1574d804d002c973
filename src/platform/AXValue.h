#pragma once

#include "platform/AXElement.h"
#include "platform/AXError.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>
#include <variant>

namespace wexora {

// A text range in UTF-16 units (AXSelectedTextRange, AXMarkedTextRange).
struct AXRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const AXRange&) const = default;
};

// An opaque text-marker range: only ever handed back to the backend that produced it.
struct AXTextMarkerRange {
    QByteArray data;
    bool operator==(const AXTextMarkerRange&) const = default;
};

// One attribute value as the accessibility layer reports it. Plain and attributed strings both
// arrive as QString; numbers and booleans stay apart so "a number's boolean value" can be asked.
using AXValue = std::variant<QString, bool, double, AXElement, QList<AXElement>, QStringList, QPointF, QSizeF, QRectF,
                             AXRange, AXTextMarkerRange>;

// A read: the value, or why there is none.
using AXResult = std::expected<AXValue, AXError>;

} // namespace wexora
