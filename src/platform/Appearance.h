#pragma once

#include "platform/ColorScheme.h"

#include <QtCore/QObject>

namespace wexora {

// The desktop's appearance settings the interface follows: its colour scheme and whether animations are
// wanted. Until the desktop has answered (or when it never does) the scheme is light and motion is on.
class Appearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Appearance() override = default;

    virtual ColorScheme colorScheme() const = 0;
    virtual bool reduceMotion() const = 0;

signals:
    // Emitted only when the value differs from the previous one.
    void colorSchemeChanged(wexora::ColorScheme scheme);
    void reduceMotionChanged(bool reduce);
};

// Settable by hand, for tests and for running without a desktop.
class ScriptedAppearance final : public Appearance {
    Q_OBJECT
public:
    explicit ScriptedAppearance(ColorScheme scheme = ColorScheme::light, bool reduceMotion = false,
                                QObject* parent = nullptr);

    ColorScheme colorScheme() const override { return m_scheme; }
    bool reduceMotion() const override { return m_reduceMotion; }
    void setColorScheme(ColorScheme scheme);
    void setReduceMotion(bool reduce);

private:
    ColorScheme m_scheme;
    bool m_reduceMotion;
};

} // namespace wexora
