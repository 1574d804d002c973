#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace wexora {

// A skin text with one value in it: the text before, the value, the text after. Numbers are written in
// decimal digits with no grouping (a minus sign first when negative); a text value is put in unchanged.
// A format that does not use its value gives `before` alone.
struct TextFormat {
    QString before;
    QString after;
    bool usesValue = true;

    QString operator()(qint64 count) const;
    QString operator()(QStringView text) const;

    bool operator==(const TextFormat&) const = default;
};

} // namespace wexora
