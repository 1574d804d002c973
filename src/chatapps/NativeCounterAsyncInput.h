#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// A composer the counter-reply panel reads and fills without owning it.
class NativeCounterAsyncInput {
public:
    virtual ~NativeCounterAsyncInput() = default;
    virtual std::optional<QRectF> frame() const = 0;
    virtual QString title() const = 0;
    virtual bool isRunning() const = 0;
    // The composer's current text; none when it cannot be read or the place changed.
    virtual std::optional<QString> read() const = 0;
    // Puts `text` in place of the user's original draft; none when done, else the refusal to show.
    virtual QCoro::Task<std::optional<QString>> fill(QString text, QString originalDraft) = 0;
};

} // namespace wexora
