#pragma once

#include "engine/ToneTag.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace wexora {

// What the overlay does with one message: fold it behind a softened or notice card, let it show through
// a hole, or fold it behind a pending card until its outcome is known. Equal memberwise.
struct NativeMessageDecision {
    enum class Kind { softened, notice, show, pending };

    Kind kind = Kind::show;
    QString text;        // softened and notice only
    QList<ToneTag> tags; // softened and notice only

    static NativeMessageDecision softened(QString text, QList<ToneTag> tags)
    {
        return {Kind::softened, std::move(text), std::move(tags)};
    }
    static NativeMessageDecision notice(QString text, QList<ToneTag> tags = {})
    {
        return {Kind::notice, std::move(text), std::move(tags)};
    }
    static NativeMessageDecision show() { return {Kind::show, {}, {}}; }
    static NativeMessageDecision pending() { return {Kind::pending, {}, {}}; }

    bool operator==(const NativeMessageDecision&) const = default;
};

} // namespace wexora
