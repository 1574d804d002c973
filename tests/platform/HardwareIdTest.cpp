#include <gtest/gtest.h>

#include "platform/HardwareId.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace wexora {
namespace {

struct MachineIdCase {
    const char* name;
    QByteArray content;
    std::optional<QString> expected;
};

class MachineIdFile : public ::testing::TestWithParam<MachineIdCase> {
protected:
    QString writeFile(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("machine-id"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(content), content.size());
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_P(MachineIdFile, GivesUpperCaseUuidOrNone)
{
    const MachineIdCase& c = GetParam();
    ASSERT_TRUE(m_dir.isValid());
    const MachineIdHardwareId id(writeFile(c.content));
    EXPECT_EQ(id.platformUuid(), c.expected);
}

const QString kUuid = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");

INSTANTIATE_TEST_SUITE_P(
    Contents, MachineIdFile,
    ::testing::Values(MachineIdCase{"plain", "0a1b2c3d4e5f60718293a4b5c6d7e8f9", kUuid},
                      MachineIdCase{"trailingNewline", "0a1b2c3d4e5f60718293a4b5c6d7e8f9\n", kUuid},
                      MachineIdCase{"surroundingWhitespace", " \t0a1b2c3d4e5f60718293a4b5c6d7e8f9\r\n", kUuid},
                      MachineIdCase{"upperCaseInput", "0A1B2C3D4E5F60718293A4B5C6D7E8F9\n", kUuid},
                      MachineIdCase{"tooShort", "0a1b2c3d4e5f60718293a4b5c6d7e8f\n", std::nullopt},
                      MachineIdCase{"tooLong", "0a1b2c3d4e5f60718293a4b5c6d7e8f90\n", std::nullopt},
                      MachineIdCase{"nonHex", "0a1b2c3d4e5f60718293a4b5c6d7e8fg\n", std::nullopt},
                      MachineIdCase{"alreadyDashed", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9\n", std::nullopt},
                      MachineIdCase{"innerSpace", "0a1b2c3d4e5f6071 8293a4b5c6d7e8f9\n", std::nullopt},
                      MachineIdCase{"placeholderDuringBoot", "uninitialized\n", std::nullopt},
                      MachineIdCase{"allZeros", "00000000000000000000000000000000\n", std::nullopt},
                      MachineIdCase{"empty", "", std::nullopt}, MachineIdCase{"onlyNewline", "\n", std::nullopt},
                      MachineIdCase{"idFollowedByMuchPadding",
                                    QByteArray("0a1b2c3d4e5f60718293a4b5c6d7e8f9") + QByteArray(4096, ' '),
                                    std::nullopt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(MachineIdHardwareId, MissingFileOrFolderGivesNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(MachineIdHardwareId(dir.filePath(QStringLiteral("absent"))).platformUuid(), std::nullopt);
    EXPECT_EQ(MachineIdHardwareId(dir.path()).platformUuid(), std::nullopt);
}

TEST(MachineIdHardwareId, UnreadableFileGivesNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("machine-id"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0a1b2c3d4e5f60718293a4b5c6d7e8f9\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::WriteOwner));
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "running with privileges that ignore file permissions";
    }
    EXPECT_EQ(MachineIdHardwareId(path).platformUuid(), std::nullopt);
}

TEST(FixedHardwareId, GivesItsValue)
{
    EXPECT_EQ(FixedHardwareId(kUuid).platformUuid(), kUuid);
    EXPECT_EQ(FixedHardwareId(std::nullopt).platformUuid(), std::nullopt);
}

} // namespace
} // namespace wexora
