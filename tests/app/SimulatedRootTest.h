#pragma once

#include "SimulatedProductLayers.h"

#include "app/ProductLayers.h"
#include "platform/HardwareId.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace wexora {

// The composition root's tests over simulated layers: an updater that does not check by itself and a fixed
// machine identity. Windows a test leaves open are hidden after it, so the next one starts on a clear desktop.
class SimulatedRootTest : public ::testing::Test {
protected:
    // The root's layers; a fixture that needs more (a tray mark of its own) adds them to these.
    ProductLayers layers()
    {
        ProductLayers layers = m_simulated.layers();
        layers.hardware = &m_hardware;
        return layers;
    }

    void TearDown() override
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            window->hide();
    }

    SimulatedProductLayers m_simulated{{.automaticUpdates = false}};
    FixedHardwareId m_hardware{QStringLiteral("0B7E2A52-3C4D-4E5F-8A9B-0C1D2E3F4A5B")};
};

// Where a test's renders go: "renders" in the folder the test runs in (the build folder), made on first use.
inline QString renderPath(const QString& name)
{
    const QString dir = QDir::current().filePath(QStringLiteral("renders"));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// The shown top-level window of type T (the last one Qt lists), or none: a dialog the code under test opened.
template <typename T>
T* shownTopLevel()
{
    T* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible())
            shown = found;
    }
    return shown;
}

} // namespace wexora
