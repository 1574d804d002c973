#pragma once

#include "doubles/SimulatedAccessibility.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <gtest/gtest.h>

namespace wexora::testing {

inline QString fixturePath(const char* name)
{
    return QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/") + QString::fromUtf8(name);
}

// Loads a fixture file; a broken fixture fails the test that loads it.
inline qint64 loadFixture(SimulatedAccessibility& ax, const char* name)
{
    const auto pid = ax.loadApplicationFile(fixturePath(name));
    EXPECT_TRUE(pid.has_value()) << (pid ? "" : pid.error().toStdString());
    return pid.value_or(0);
}

inline QJsonObject jsonObject(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace wexora::testing
