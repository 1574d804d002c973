#include "doubles/ManualClock.h"
#include "doubles/MemoryPreferences.h"
#include "platform/Clock.h"
#include "platform/FilePreferences.h"
#include "platform/PropertyList.h"
#include "platform/SystemLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wexora;

namespace {

QByteArray binaryData()
{
    QByteArray bytes("\x00\x01\xff\xfe\x80 text \x00\xc3\x28", 14); // NUL and invalid UTF-8
    return bytes;
}

// A value of every property-list type, nested ones included.
QVariantMap sampleValues()
{
    QVariantMap nested{
        {QStringLiteral("flag"), false},
        {QStringLiteral("count"), qint64(-7)},
        {QStringLiteral("bytes"), QByteArray("\x00z", 2)},
        {QStringLiteral("inner"), QVariantList{QVariantMap{{QStringLiteral("x"), 1.5}}, QVariantList{}}}};
    return {
        {QStringLiteral("bool.true"), true},
        {QStringLiteral("bool.false"), false},
        {QStringLiteral("int.zero"), qint64(0)},
        {QStringLiteral("int.big"), qint64((1LL << 53) + 1)},
        {QStringLiteral("int.max"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("int.min"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("real.tenth"), 0.1},
        {QStringLiteral("real.huge"), 1e308},
        {QStringLiteral("real.tiny"), 5e-324},
        {QStringLiteral("real.whole"), 1.0},
        {QStringLiteral("string.empty"), QString()},
        {QStringLiteral("string.zh"), QStringLiteral("项目群「周报」😀")},
        {QStringLiteral("data"), binaryData()},
        {QStringLiteral("data.empty"), QByteArray()},
        {QStringLiteral("languages"), QStringList{QStringLiteral("zh-Hans")}},
        {QStringLiteral("array"), QVariantList{qint64(1), QStringLiteral("二"), 3.0, QVariantList{true}}},
        {QStringLiteral("dict"), nested},
        {QStringLiteral("键名.中文"), QStringLiteral("值")},
    };
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

int preferencesFileMode(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QStringList filesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Filesystem checks of this thread run as an unprivileged user while alive, so permission bits bite even
// when the tests run as root.
class UnprivilegedFiles {
public:
    UnprivilegedFiles()
    {
        if (::geteuid() != 0)
            return;
        ::setfsgid(65534);
        ::setfsuid(65534);
        m_active = ::setfsuid(static_cast<uid_t>(-1)) == 65534;
    }
    ~UnprivilegedFiles()
    {
        if (::geteuid() != 0)
            return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    bool works() const { return ::geteuid() != 0 || m_active; }

private:
    bool m_active = false;
};

class PreferencesFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        // Lets an unprivileged file user reach the folders below.
        QFile::setPermissions(m_temp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadOther | QFileDevice::ExeOther);
        m_folder = m_temp.path() + QStringLiteral("/config/Quendlewarrow");
    }

    std::unique_ptr<FilePreferences> open(const QString& domain = QStringLiteral("app.wexora.Wexora"),
                                          FilePreferences::Writes writes = FilePreferences::Writes::immediate)
    {
        return std::make_unique<FilePreferences>(m_folder, domain, QStringLiteral("app.wexora.Wexora"), &m_log,
                                                 &m_clock, writes);
    }
    std::unique_ptr<FilePreferences> openLimited(qint64 maxFileBytes, FilePreferences::Writes writes)
    {
        return std::make_unique<FilePreferences>(m_folder, QStringLiteral("app.wexora.Wexora"),
                                                 QStringLiteral("app.wexora.Wexora"), &m_log, &m_clock, writes,
                                                 maxFileBytes);
    }
    std::unique_ptr<FilePreferences> openDeferred()
    {
        return open(QStringLiteral("app.wexora.Wexora"), FilePreferences::Writes::deferred);
    }
    QString file(const QString& domain = QStringLiteral("app.wexora.Wexora")) const
    {
        return m_folder + QLatin1Char('/') + domain + QStringLiteral(".json");
    }
    // Lets an unprivileged file user reach (not write) the folders above the domain files.
    void openUpParents()
    {
        ASSERT_TRUE(QFile::setPermissions(m_temp.path() + QStringLiteral("/config"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther));
    }
    // A regular file where the domain folder's parent belongs, so the folder cannot be made; its path.
    QString blockParentFolder() const
    {
        const QString blocker = m_temp.path() + QStringLiteral("/config");
        writeBytes(blocker, "a regular file where the folder's parent belongs");
        return blocker;
    }
    // The domain file written, then made unreadable to everyone.
    void writeUnreadable(const QByteArray& bytes)
    {
        writeBytes(file(), bytes);
        ASSERT_TRUE(QFile::setPermissions(file(), QFileDevice::Permissions()));
    }
    // The domain folder reachable but not writable (an unprivileged file user can neither add nor move files).
    void lockFolder()
    {
        openUpParents();
        ASSERT_TRUE(QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                        QFileDevice::ReadOther | QFileDevice::ExeOther));
    }
    void unlockFolder()
    {
        ASSERT_TRUE(
            QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    std::vector<CapturingSystemLog::Entry> warnings() const
    {
        std::vector<CapturingSystemLog::Entry> out;
        for (const auto& e : m_log.entries())
            if (e.category == QLatin1String("app") && e.level == SystemLogLevel::warning)
                out.push_back(e);
        return out;
    }

    QTemporaryDir m_temp;
    QString m_folder;
    CapturingSystemLog m_log;
    ManualClock m_clock{QDateTime::fromString(QStringLiteral("2025-03-01T09:00:00Z"), Qt::ISODate)};
};

const QString kCorruptName = QStringLiteral("app.wexora.Wexora.json.corrupt-20250301T090000Z");

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Property-list values

TEST(PropertyListTest, EveryTypeSurvivesJsonTextWithItsType)
{
    const QVariantMap values = sampleValues();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QJsonValue json = plist::toJson(it.value());
        ASSERT_FALSE(json.isUndefined());
        // Through real JSON text, as it is stored.
        const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("v"), json}}).toJson(QJsonDocument::Compact);
        const auto back = plist::fromJson(QJsonDocument::fromJson(text).object().value(QStringLiteral("v")));
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(plist::equal(*back, it.value()));
        EXPECT_EQ(back->typeId(), plist::normalized(it.value())->typeId());
    }
}

TEST(PropertyListTest, DoublesRoundTripBitForBit)
{
    const double cases[] = {0.1,
                            1e308,
                            -1e-308,
                            5e-324,
                            1.0 / 3.0,
                            -0.0,
                            9007199254740993.0,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (double d : cases) {
        SCOPED_TRACE(d);
        const auto back = plist::fromJson(plist::toJson(d));
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(back->typeId(), QMetaType::Double);
        const double got = back->toDouble();
        EXPECT_EQ(std::memcmp(&got, &d, sizeof d), 0);
    }
    const auto nan = plist::fromJson(plist::toJson(std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(nan->toDouble()));
}

TEST(PropertyListTest, IntegerRealBoolDataAndStringStayDistinct)
{
    EXPECT_FALSE(plist::equal(qint64(1), 1.0));
    EXPECT_FALSE(plist::equal(true, qint64(1)));
    EXPECT_FALSE(plist::equal(QByteArray("a"), QStringLiteral("a")));
    EXPECT_FALSE(plist::equal(QVariantList{qint64(1)}, QVariantList{1.0}));
    EXPECT_TRUE(plist::equal(int(5), qint64(5)));
    EXPECT_TRUE(plist::equal(QStringList{QStringLiteral("a")}, QVariantList{QStringLiteral("a")}));
    EXPECT_FALSE(plist::equal(QVariantMap{{QStringLiteral("a"), 1}}, QVariantMap{{QStringLiteral("b"), 1}}));

    EXPECT_EQ(plist::fromJson(plist::toJson(1))->typeId(), QMetaType::LongLong);
    EXPECT_EQ(plist::fromJson(plist::toJson(1.0))->typeId(), QMetaType::Double);
    EXPECT_EQ(plist::fromJson(plist::toJson(true))->typeId(), QMetaType::Bool);
    EXPECT_EQ(plist::fromJson(plist::toJson(QByteArray("x")))->typeId(), QMetaType::QByteArray);
}

TEST(PropertyListTest, AcceptsOnlyPropertyListTypes)
{
    struct Case {
        const char* name;
        QVariant value;
        bool valid;
    };
    const Case cases[] = {
        {"unsigned int", QVariant(uint(7)), true},
        {"short", QVariant::fromValue<short>(-3), true},
        {"float", QVariant(1.5f), true},
        {"uint64 in range", QVariant(qulonglong(1) << 62), true},
        {"uint64 beyond int64", QVariant(std::numeric_limits<qulonglong>::max()), false},
        {"invalid", QVariant(), false},
        {"date", QVariant(QDateTime::currentDateTimeUtc()), false},
        {"hash", QVariant(QVariantHash{{QStringLiteral("a"), 1}}), false},
        {"list holding a date", QVariant(QVariantList{1, QDateTime::currentDateTimeUtc()}), false},
        {"map holding invalid", QVariant(QVariantMap{{QStringLiteral("a"), QVariant()}}), false},
        {"deep map", QVariant(QVariantMap{{QStringLiteral("a"), QVariantList{QVariantMap{}}}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plist::isPropertyListValue(c.value), c.valid);
        EXPECT_EQ(plist::normalized(c.value).has_value(), c.valid);
        EXPECT_EQ(plist::toJson(c.value).isUndefined(), !c.valid);
    }
    EXPECT_EQ(plist::normalized(uint(7))->typeId(), QMetaType::LongLong);
    EXPECT_EQ(plist::normalized(1.5f)->typeId(), QMetaType::Double);
    EXPECT_EQ(plist::normalized(QStringList{QStringLiteral("a")})->typeId(), QMetaType::QVariantList);
}

TEST(PropertyListTest, StrictDecodingRejectsAnythingUnexpected)
{
    const char* cases[] = {
        R"({"v":{}})",
        R"({"v":{"int":"1","real":"1"}})",
        R"({"v":{"int":12}})",
        R"({"v":{"int":"1.5"}})",
        R"({"v":{"int":"99999999999999999999"}})",
        R"({"v":{"int":" 1"}})",
        R"({"v":{"int":"+1"}})",
        R"({"v":{"int":""}})",
        R"({"v":{"real":1.5}})",
        R"({"v":{"real":"abc"}})",
        R"({"v":{"real":"1e999"}})",
        R"({"v":{"real":"0x10"}})",
        R"({"v":{"bool":"true"}})",
        R"({"v":{"bool":1}})",
        R"({"v":{"data":"!!!"}})",
        R"({"v":{"data":3}})",
        R"({"v":{"string":3}})",
        R"({"v":{"array":{}}})",
        R"({"v":{"array":[1]}})",
        R"({"v":{"dict":[]}})",
        R"({"v":{"dict":{"a":5}}})",
        R"({"v":{"date":"2025-03-01T09:00:00Z"}})",
        R"({"v":"plain"})",
        R"({"v":3})",
        R"({"v":null})",
        R"({"v":[]})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const QJsonValue json = QJsonDocument::fromJson(text).object().value(QStringLiteral("v"));
        EXPECT_FALSE(plist::fromJson(json).has_value());
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Domain names

TEST(PreferencesDomainNameTest, AcceptsIdentifiersAndRefusesPathTricks)
{
    for (const char* good : {"ai.torvix.Quendlewarrow", "app.wexora.Wexora", "a-b_c.9"})
        EXPECT_TRUE(Preferences::isValidDomainName(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", ".", "..", "a/b", "../x", ".hidden", "a..b", "a\\b", "a b", "名字", "a\nb"})
        EXPECT_FALSE(Preferences::isValidDomainName(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(Preferences::isValidDomainName(QString(201, QLatin1Char('a'))));
}

// ---------------------------------------------------------------------------------------------------------------
// File preferences

TEST_F(PreferencesFileTest, EveryTypeSurvivesARestart)
{
    const QVariantMap values = sampleValues();
    {
        auto prefs = open();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ASSERT_TRUE(prefs->setValue(it.key(), it.value())) << it.key().toStdString();
    }
    auto restarted = open();
    const QVariantMap read = restarted->dictionary();
    ASSERT_EQ(read.size(), values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant got = restarted->value(it.key());
        EXPECT_TRUE(plist::equal(got, it.value()));
        EXPECT_EQ(got.typeId(), plist::normalized(it.value())->typeId());
    }
    EXPECT_EQ(restarted->value(QStringLiteral("data")).toByteArray(), binaryData());
    EXPECT_EQ(restarted->value(QStringLiteral("int.big")).toLongLong(), (1LL << 53) + 1);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(PreferencesFileTest, WritesTheDocumentedFileWithPrivateModes)
{
    auto prefs = open();
    ASSERT_TRUE(prefs->setValue(QStringLiteral("shield.settings.v1"), QByteArray("{\"a\":1}")));
    ASSERT_TRUE(prefs->setValue(QStringLiteral("n"), 3));

    const QJsonObject root = QJsonDocument::fromJson(readBytes(file())).object();
    EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), 1);
    const QJsonObject values = root.value(QStringLiteral("values")).toObject();
    EXPECT_EQ(values.value(QStringLiteral("shield.settings.v1")).toObject(),
              (QJsonObject{{QStringLiteral("data"), QStringLiteral("eyJhIjoxfQ==")}}));
    EXPECT_EQ(values.value(QStringLiteral("n")).toObject(),
              (QJsonObject{{QStringLiteral("int"), QStringLiteral("3")}}));

    EXPECT_EQ(preferencesFileMode(file()), 0600);
    EXPECT_EQ(preferencesFileMode(m_folder), 0700);
    EXPECT_EQ(preferencesFileMode(m_temp.path() + QStringLiteral("/config")), 0700);
    // Only the domain file: the atomic replace leaves no temporary behind.
    EXPECT_EQ(filesUnder(m_folder), QStringList{QStringLiteral("app.wexora.Wexora.json")});
}

TEST_F(PreferencesFileTest, RemovingAndReplacingPersist)
{
    {
        auto prefs = open();
        prefs->setValue(QStringLiteral("a"), 1);
        prefs->setValue(QStringLiteral("b"), 2);
        prefs->removeValue(QStringLiteral("a"));
        prefs->removeValue(QStringLiteral("absent"));
        EXPECT_FALSE(prefs->contains(QStringLiteral("a")));
    }
    EXPECT_EQ(open()->dictionary(), (QVariantMap{{QStringLiteral("b"), qint64(2)}}));

    {
        auto prefs = open();
        ASSERT_TRUE(prefs->setPersistentDomain(QStringLiteral("app.wexora.Wexora"),
                                               {{QStringLiteral("c"), QStringLiteral("三")}}));
        EXPECT_FALSE(prefs->contains(QStringLiteral("b"))); // the cache follows a replace of this domain
        EXPECT_EQ(prefs->value(QStringLiteral("c")).toString(), QStringLiteral("三"));
    }
    EXPECT_EQ(open()->dictionary(), (QVariantMap{{QStringLiteral("c"), QStringLiteral("三")}}));
}

TEST_F(PreferencesFileTest, OtherDomainsAreReadAndReplacedWhole)
{
    auto prefs = open();
    const QString legacy = QStringLiteral("ai.torvix.Quendlewarrow");
    EXPECT_FALSE(prefs->persistentDomain(legacy).has_value());
    EXPECT_FALSE(prefs->persistentDomain(QStringLiteral("app.wexora.Wexora")).has_value());

    const QVariantMap first{{QStringLiteral("A"), qint64(1)}, {QStringLiteral("B"), QByteArray("\x00", 1)}};
    ASSERT_TRUE(prefs->setPersistentDomain(legacy, first));
    ASSERT_TRUE(prefs->setPersistentDomain(legacy, {{QStringLiteral("C"), 2.5}}));

    auto restarted = open();
    const auto read = restarted->persistentDomain(legacy);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(plist::equal(*read, QVariantMap{{QStringLiteral("C"), 2.5}}));
    EXPECT_TRUE(restarted->dictionary().isEmpty()); // this domain is untouched

    // An empty domain exists; an absent one does not.
    ASSERT_TRUE(restarted->setPersistentDomain(QStringLiteral("empty.domain"), {}));
    EXPECT_EQ(restarted->persistentDomain(QStringLiteral("empty.domain")), QVariantMap());

    restarted->setValue(QStringLiteral("k"), true);
    EXPECT_EQ(restarted->persistentDomain(QStringLiteral("app.wexora.Wexora")),
              (QVariantMap{{QStringLiteral("k"), true}}));
}

TEST_F(PreferencesFileTest, RefusesValuesAndKeysThatCannotBeStored)
{
    auto prefs = open();
    ASSERT_TRUE(prefs->setValue(QStringLiteral("kept"), 1));
    const QByteArray before = readBytes(file());

    EXPECT_FALSE(prefs->setValue(QStringLiteral("date"), QDateTime::currentDateTimeUtc()));
    EXPECT_FALSE(prefs->setValue(QStringLiteral("nothing"), QVariant()));
    EXPECT_FALSE(prefs->setValue(QString(), 1));
    EXPECT_FALSE(prefs->setPersistentDomain(QStringLiteral("other"), {{QString(), 1}}));
    EXPECT_FALSE(prefs->setPersistentDomain(QStringLiteral("other"), {{QStringLiteral("d"), QDate(2025, 3, 1)}}));

    EXPECT_EQ(prefs->dictionary().keys(), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(readBytes(file()), before);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("other"))));
    EXPECT_EQ(warnings().size(), 5u);
}

TEST_F(PreferencesFileTest, InvalidDomainNamesNeverReachTheDisk)
{
    auto prefs = open();
    const char* names[] = {"", ".", "..", "a/b", "../x", ".hidden", "../../escaped"};
    for (const char* raw : names) {
        const QString name = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        EXPECT_FALSE(prefs->setPersistentDomain(name, {{QStringLiteral("a"), 1}}));
        EXPECT_FALSE(prefs->persistentDomain(name).has_value());
        EXPECT_TRUE(prefs->fileForDomain(name).isEmpty());
    }
    // This object's own domain named from outside: nothing is written either.
    auto hostile = open(QStringLiteral("../../escaped"));
    EXPECT_FALSE(hostile->setValue(QStringLiteral("a"), 1));
    EXPECT_FALSE(hostile->contains(QStringLiteral("b")));

    EXPECT_EQ(filesUnder(m_temp.path()), QStringList());
}

TEST_F(PreferencesFileTest, UndecodableFilesAreKeptAsideAndTheDomainStartsEmpty)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"garbage", QByteArray("\x00\xff s3cret-token \x01", 18)},
        {"empty", QByteArray()},
        {"truncated", R"({"version":1,"values":{"token":{"string":"s3cret-token"})"},
        {"top-level array", R"([{"string":"s3cret-token"}])"},
        {"future version", R"({"version":2,"values":{"token":{"string":"s3cret-token"}}})"},
        {"values not an object", R"({"version":1,"values":["s3cret-token"]})"},
        {"extra key", R"({"version":1,"values":{},"token":"s3cret-token"})"},
        {"unknown type tag", R"({"version":1,"values":{"token":{"date":"s3cret-token"}}})"},
        {"integer as number", R"({"version":1,"values":{"token":{"int":3}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_folder).removeRecursively();
        const std::size_t earlier = warnings().size();
        writeBytes(file(), c.bytes);

        auto prefs = open();
        EXPECT_TRUE(prefs->dictionary().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(file()));
        const QString aside = m_folder + QLatin1Char('/') + kCorruptName;
        ASSERT_TRUE(QFileInfo::exists(aside));
        EXPECT_EQ(readBytes(aside), c.bytes);

        const auto logged = warnings();
        ASSERT_EQ(logged.size(), earlier + 1);
        EXPECT_TRUE(logged.back().message.contains(kCorruptName));
        EXPECT_FALSE(logged.back().message.contains(QLatin1String("s3cret")));

        // The next write starts a fresh file and leaves the kept one alone.
        ASSERT_TRUE(prefs->setValue(QStringLiteral("fresh"), 1));
        EXPECT_EQ(open()->dictionary().keys(), QStringList{QStringLiteral("fresh")});
        EXPECT_EQ(readBytes(aside), c.bytes);
    }
}

TEST_F(PreferencesFileTest, AKeptFileIsNeverReplacedByALaterOne)
{
    writeBytes(file(), "first");
    open()->dictionary();
    writeBytes(file(), "second"); // same clock second
    open()->dictionary();
    writeBytes(file(), "third");
    open()->dictionary();

    EXPECT_EQ(readBytes(m_folder + QLatin1Char('/') + kCorruptName), "first");
    EXPECT_EQ(readBytes(m_folder + QLatin1Char('/') + kCorruptName + QStringLiteral("-2")), "second");
    EXPECT_EQ(readBytes(m_folder + QLatin1Char('/') + kCorruptName + QStringLiteral("-3")), "third");

    m_clock.advance(60'000);
    writeBytes(file(), "later");
    open()->dictionary();
    EXPECT_EQ(readBytes(m_folder + QStringLiteral("/app.wexora.Wexora.json.corrupt-20250301T090100Z")), "later");
}

TEST_F(PreferencesFileTest, UndecodableOtherDomainIsKeptAsideBeforeItIsReadOrReplaced)
{
    auto prefs = open();
    const QString legacy = QStringLiteral("ai.torvix.Quendlewarrow");
    const QString aside = file(legacy) + QStringLiteral(".corrupt-20250301T090000Z");

    writeBytes(file(legacy), "not json");
    EXPECT_FALSE(prefs->persistentDomain(legacy).has_value());
    EXPECT_EQ(readBytes(aside), "not json");

    m_clock.advance(1000);
    writeBytes(file(legacy), "also not json");
    ASSERT_TRUE(prefs->setPersistentDomain(legacy, {{QStringLiteral("A"), 1}}));
    EXPECT_EQ(readBytes(file(legacy) + QStringLiteral(".corrupt-20250301T090001Z")), "also not json");
    EXPECT_EQ(prefs->persistentDomain(legacy), (QVariantMap{{QStringLiteral("A"), qint64(1)}}));
    EXPECT_EQ(warnings().size(), 2u);
}

TEST_F(PreferencesFileTest, ADirectoryInPlaceOfTheFileIsMovedAsideNotOpened)
{
    ASSERT_TRUE(QDir().mkpath(file()));
    writeBytes(file() + QStringLiteral("/inside"), "kept");
    auto prefs = open();
    EXPECT_TRUE(prefs->dictionary().isEmpty());
    EXPECT_EQ(readBytes(m_folder + QLatin1Char('/') + kCorruptName + QStringLiteral("/inside")), "kept");
    EXPECT_TRUE(prefs->setValue(QStringLiteral("a"), 1));
    EXPECT_EQ(open()->dictionary().size(), 1);
}

TEST_F(PreferencesFileTest, AFailedWriteKeepsTheOldFileAndTheNextWriteSavesEverything)
{
    auto prefs = open();
    ASSERT_TRUE(prefs->setValue(QStringLiteral("a"), 1));
    const QByteArray before = readBytes(file());

    ASSERT_NO_FATAL_FAILURE(lockFolder());
    {
        UnprivilegedFiles unprivileged;
        if (!unprivileged.works())
            GTEST_SKIP() << "cannot drop file privileges here";
        // The loaded domain is written from the cache, so only the write itself is affected.
        EXPECT_FALSE(prefs->setValue(QStringLiteral("b"), 2));
        EXPECT_EQ(prefs->value(QStringLiteral("b")).toLongLong(), 2);
    }
    EXPECT_EQ(readBytes(file()), before);
    EXPECT_EQ(warnings().size(), 1u);

    ASSERT_NO_FATAL_FAILURE(unlockFolder());
    ASSERT_TRUE(prefs->setValue(QStringLiteral("c"), 3));
    EXPECT_EQ(open()->dictionary(), (QVariantMap{{QStringLiteral("a"), qint64(1)},
                                                 {QStringLiteral("b"), qint64(2)},
                                                 {QStringLiteral("c"), qint64(3)}}));
}

// Every start sets values it already stored (the language list, window frames): the file is then not replaced.
TEST_F(PreferencesFileTest, SettingTheStoredValueAgainLeavesTheFileAlone)
{
    const auto inode = [this] {
        struct stat info {};
        return ::stat(QFile::encodeName(file()).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    struct Case {
        const char* name;
        QVariant stored;
        QVariant next;
        bool rewritten;
    };
    const QVariantMap frame{{QStringLiteral("x"), 250}, {QStringLiteral("width"), 1420}};
    const Case cases[] = {
        {"same integer", 1, 1, false},
        {"same list", QStringList{QStringLiteral("zh-Hans")}, QVariantList{QStringLiteral("zh-Hans")}, false},
        {"same dictionary", frame, frame, false},
        {"other value", 1, 2, true},
        {"integer then real", 1, 1.0, true},
        {"integer then bool", 1, true, true},
        {"dictionary with one value changed", frame,
         QVariantMap{{QStringLiteral("x"), 251}, {QStringLiteral("width"), 1420}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        ASSERT_TRUE(open()->setValue(QStringLiteral("k"), c.stored));
        // A later start: the value comes from the file.
        auto prefs = open();
        const ino_t before = inode();
        ASSERT_TRUE(prefs->setValue(QStringLiteral("k"), c.next));
        EXPECT_EQ(inode() != before, c.rewritten);
        EXPECT_TRUE(plist::equal(open()->value(QStringLiteral("k")), *plist::normalized(c.next)));
    }
}

// Memory then holds what the file lacks, so the same value is written once the folder can be made.
TEST_F(PreferencesFileTest, TheSameValueAfterAFailedWriteIsWrittenAgain)
{
    const QString blocker = m_temp.path() + QStringLiteral("/config");
    writeBytes(blocker, "a regular file where the folder's parent belongs");
    auto prefs = open();
    EXPECT_FALSE(prefs->setValue(QStringLiteral("a"), 1));
    EXPECT_FALSE(prefs->setValue(QStringLiteral("a"), 1));

    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(prefs->setValue(QStringLiteral("a"), 1));
    EXPECT_EQ(open()->dictionary(), (QVariantMap{{QStringLiteral("a"), qint64(1)}}));
}

TEST_F(PreferencesFileTest, AFolderThatCannotBeCreatedFailsTheWriteUntilItCan)
{
    const QString blocker = blockParentFolder();
    auto prefs = open();
    EXPECT_FALSE(prefs->setValue(QStringLiteral("a"), 1));
    EXPECT_FALSE(prefs->setPersistentDomain(QStringLiteral("other"), {{QStringLiteral("x"), 1}}));
    EXPECT_EQ(prefs->value(QStringLiteral("a")).toLongLong(), 1);
    EXPECT_EQ(warnings().size(), 2u);

    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(prefs->setValue(QStringLiteral("b"), 2));
    EXPECT_EQ(open()->dictionary(), (QVariantMap{{QStringLiteral("a"), qint64(1)}, {QStringLiteral("b"), qint64(2)}}));
}

TEST_F(PreferencesFileTest, AnUnreadableFileThatCannotBeMovedIsNeverOverwritten)
{
    const QByteArray original = R"({"version":1,"values":{"old":{"int":"1"}}})";
    ASSERT_NO_FATAL_FAILURE(writeUnreadable(original));
    ASSERT_NO_FATAL_FAILURE(lockFolder());
    auto prefs = open();
    {
        UnprivilegedFiles unprivileged;
        if (!unprivileged.works())
            GTEST_SKIP() << "cannot drop file privileges here";
        EXPECT_TRUE(prefs->dictionary().isEmpty());
        EXPECT_FALSE(prefs->setValue(QStringLiteral("new"), 2));
        EXPECT_EQ(prefs->value(QStringLiteral("new")).toLongLong(), 2);
        EXPECT_FALSE(prefs->setPersistentDomain(QStringLiteral("app.wexora.Wexora"), {{QStringLiteral("x"), 1}}));
    }
    EXPECT_EQ(readBytes(file()), original);
    EXPECT_FALSE(QFileInfo::exists(m_folder + QLatin1Char('/') + kCorruptName));
    EXPECT_GE(warnings().size(), 2u);

    // Once the file can be moved, the next change moves it aside and writes everything held in memory.
    ASSERT_NO_FATAL_FAILURE(unlockFolder());
    ASSERT_TRUE(prefs->setValue(QStringLiteral("y"), 3));
    EXPECT_EQ(readBytes(m_folder + QLatin1Char('/') + kCorruptName), original);
    EXPECT_EQ(open()->dictionary(), (QVariantMap{{QStringLiteral("x"), qint64(1)}, {QStringLiteral("y"), qint64(3)}}));
}

// A preferences file the user keeps elsewhere and links into the folder stays linked: writes go to the link's
// target.
TEST_F(PreferencesFileTest, AWriteGoesThroughASymbolicLinkToItsTarget)
{
    const QString elsewhere = m_temp.path() + QStringLiteral("/dotfiles/prefs.json");
    writeBytes(elsewhere, R"({"version":1,"values":{"a":{"int":"1"}}})");
    ASSERT_TRUE(QDir().mkpath(m_folder));
    ASSERT_TRUE(QFile::link(elsewhere, file()));
    auto prefs = open();
    EXPECT_EQ(prefs->value(QStringLiteral("a")).toLongLong(), 1);
    ASSERT_TRUE(prefs->setValue(QStringLiteral("b"), 2));

    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    EXPECT_EQ(open()->dictionary(), (QVariantMap{{QStringLiteral("a"), qint64(1)}, {QStringLiteral("b"), qint64(2)}}));
    EXPECT_EQ(filesUnder(m_temp.path() + QStringLiteral("/dotfiles")), QStringList{QStringLiteral("prefs.json")});
}

TEST_F(PreferencesFileTest, ConcurrentWritersLoseNothing)
{
    auto prefs = open();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&prefs, t] {
            for (int i = 0; i < 10; ++i)
                prefs->setValue(QStringLiteral("t%1.%2").arg(t).arg(i), i);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(open()->dictionary().size(), 40);
}

// Deferred writes: reads see a change at once, the file follows on the writer thread, and nothing is lost at
// the end of the object, however many threads wrote.
TEST_F(PreferencesFileTest, DeferredWritesAreReadAtOnceAndAllReachTheFile)
{
    {
        auto prefs = openDeferred();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&prefs, t] {
                for (int i = 0; i < 50; ++i) {
                    const QString key = QStringLiteral("t%1.%2").arg(t).arg(i);
                    prefs->setValue(key, i);
                    if (prefs->value(key).toLongLong() != i)
                        ADD_FAILURE() << "a read did not see its own write";
                }
            });
        for (auto& thread : threads)
            thread.join();
        ASSERT_TRUE(prefs->setValue(QStringLiteral("data"), binaryData()));
        prefs->removeValue(QStringLiteral("t0.0"));
        ASSERT_TRUE(prefs->flush());
        QVariantMap expected = prefs->dictionary();
        EXPECT_EQ(open()->dictionary(), expected);

        // The last changes are only in memory until the writer catches up; the end of the object waits for it.
        ASSERT_TRUE(prefs->setValue(QStringLiteral("last"), QStringLiteral("退出前最后一次")));
        prefs->removeValue(QStringLiteral("t1.1"));
    }
    const QVariantMap read = open()->dictionary();
    EXPECT_EQ(read.size(), 4 * 50 - 2 + 2);
    EXPECT_EQ(read.value(QStringLiteral("last")).toString(), QStringLiteral("退出前最后一次"));
    EXPECT_FALSE(read.contains(QStringLiteral("t1.1")));
    EXPECT_EQ(read.value(QStringLiteral("data")).toByteArray(), binaryData());
    EXPECT_EQ(preferencesFileMode(file()), 0600);
    EXPECT_EQ(filesUnder(m_folder), QStringList{QStringLiteral("app.wexora.Wexora.json")});
    EXPECT_TRUE(warnings().empty());
}

TEST_F(PreferencesFileTest, ADeferredWriteThatFailsIsLoggedAndTheNextChangeWritesEverything)
{
    const QString blocker = blockParentFolder();
    auto prefs = openDeferred();
    EXPECT_TRUE(prefs->setValue(QStringLiteral("a"), 1));
    EXPECT_FALSE(prefs->flush());
    EXPECT_EQ(prefs->value(QStringLiteral("a")).toLongLong(), 1);
    EXPECT_EQ(warnings().size(), 1u);

    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(prefs->setValue(QStringLiteral("b"), 2));
    EXPECT_TRUE(prefs->flush());
    EXPECT_EQ(open()->dictionary(), (QVariantMap{{QStringLiteral("a"), qint64(1)}, {QStringLiteral("b"), qint64(2)}}));
}

// The writer thread never replaces a file this object could not read: the change is refused on the caller's
// thread until the file can be moved aside.
TEST_F(PreferencesFileTest, DeferredWritesNeverReplaceAnUnreadableFileThatCannotBeMoved)
{
    const QByteArray original = R"({"version":1,"values":{"old":{"int":"1"}}})";
    ASSERT_NO_FATAL_FAILURE(writeUnreadable(original));
    ASSERT_NO_FATAL_FAILURE(lockFolder());
    auto prefs = openDeferred();
    {
        UnprivilegedFiles unprivileged;
        if (!unprivileged.works())
            GTEST_SKIP() << "cannot drop file privileges here";
        EXPECT_TRUE(prefs->dictionary().isEmpty());
        EXPECT_FALSE(prefs->setValue(QStringLiteral("new"), 2));
        EXPECT_EQ(prefs->value(QStringLiteral("new")).toLongLong(), 2);
    }
    EXPECT_TRUE(prefs->flush());
    EXPECT_EQ(readBytes(file()), original);

    ASSERT_NO_FATAL_FAILURE(unlockFolder());
    ASSERT_TRUE(prefs->setValue(QStringLiteral("y"), 3));
    ASSERT_TRUE(prefs->flush());
    EXPECT_EQ(readBytes(m_folder + QLatin1Char('/') + kCorruptName), original);
    EXPECT_EQ(open()->dictionary(),
              (QVariantMap{{QStringLiteral("new"), qint64(2)}, {QStringLiteral("y"), qint64(3)}}));
}

// The writer keeps the size it will write in step with every change, so it can refuse one before memory or
// the file changes: every kind of value, replaced, removed, with text that JSON escapes.
TEST_F(PreferencesFileTest, TheSizeKeptInStepIsTheSizeWritten)
{
    auto prefs = open();
    const QVariantList steps[] = {
        {QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("data"), QByteArray(1000, 'd')},
        {QStringLiteral("text \"quoted\" \\ 中文\n"), QStringLiteral("\t\"控制\x01/")},
        {QStringLiteral("number"), qint64(-42)},
        {QStringLiteral("real"), 0.1},
        {QStringLiteral("flag"), true},
        {QStringLiteral("list"), QVariantList{1, QStringLiteral("a"), QByteArray("xy")}},
        {QStringLiteral("map"), QVariantMap{{QStringLiteral("k"), QByteArray(7, 'z')}}},
        {QStringLiteral("data"), QByteArray()},
    };
    for (const QVariantList& step : steps) {
        ASSERT_TRUE(prefs->setValue(step[0].toString(), step[1]));
        EXPECT_EQ(prefs->fileBytes(), QFileInfo(file()).size()) << step[0].toString().toStdString();
    }
    for (const QString& key : {QStringLiteral("number"), QStringLiteral("data"), QStringLiteral("absent")}) {
        prefs->removeValue(key);
        EXPECT_EQ(prefs->fileBytes(), QFileInfo(file()).size()) << key.toStdString();
    }
    // A restart counts from the file.
    EXPECT_EQ(open()->fileBytes(), QFileInfo(file()).size());
    // Replacing the whole domain counts it entry by entry too.
    QVariantMap whole;
    for (const QVariantList& step : steps)
        whole.insert(step[0].toString(), step[1]);
    for (const QVariantMap& contents : {whole, QVariantMap()}) {
        ASSERT_TRUE(prefs->setPersistentDomain(prefs->domainName(), contents));
        EXPECT_EQ(prefs->fileBytes(), QFileInfo(file()).size()) << contents.size();
    }
}

// Writer and reader share one limit: a change that would make the file one the next start refuses is refused
// itself, and neither memory nor the file changes.
TEST_F(PreferencesFileTest, AChangePastTheReadLimitIsRefusedAndChangesNothing)
{
    constexpr qint64 kLimit = 4096;
    for (const auto writes : {FilePreferences::Writes::immediate, FilePreferences::Writes::deferred}) {
        SCOPED_TRACE(writes == FilePreferences::Writes::immediate ? "immediate" : "deferred");
        QDir(m_folder).removeRecursively();
        auto prefs = openLimited(kLimit, writes);
        ASSERT_TRUE(prefs->setValue(QStringLiteral("drafts"), QByteArray(1000, 'a')));
        // Filled up to the limit exactly: still written and read back.
        const qint64 room = kLimit - prefs->fileBytes();
        const QString key = QStringLiteral("pad");
        ASSERT_TRUE(prefs->setValue(key, QString(room - qint64(sizeof(R"(,"pad":{"string":""})") - 1), u'p')));
        ASSERT_TRUE(prefs->flush());
        ASSERT_EQ(QFileInfo(file()).size(), kLimit);
        const QByteArray before = readBytes(file());
        const std::size_t warningsBefore = warnings().size();

        // One byte more, a new key, a grown value: each refused.
        EXPECT_FALSE(prefs->setValue(key, QString(room - qint64(sizeof(R"(,"pad":{"string":""})") - 1) + 1, u'p')));
        EXPECT_FALSE(prefs->setValue(QStringLiteral("more"), true));
        EXPECT_FALSE(prefs->setValue(QStringLiteral("drafts"), QByteArray(3000, 'b')));
        EXPECT_FALSE(prefs->setPersistentDomain(prefs->domainName(), {{QStringLiteral("big"), QByteArray(5000, 'c')}}));
        ASSERT_TRUE(prefs->flush());
        EXPECT_EQ(prefs->value(QStringLiteral("drafts")).toByteArray(), QByteArray(1000, 'a'));
        EXPECT_FALSE(prefs->contains(QStringLiteral("more")));
        EXPECT_EQ(readBytes(file()), before);
        EXPECT_EQ(warnings().size(), warningsBefore + 4);
        EXPECT_TRUE(warnings().back().message.contains(QString::number(kLimit)));

        // A change that makes room is taken, and the next start reads everything.
        ASSERT_TRUE(prefs->setValue(QStringLiteral("drafts"), QByteArray(10, 'a')));
        ASSERT_TRUE(prefs->setValue(QStringLiteral("more"), true));
        ASSERT_TRUE(prefs->flush());
        prefs.reset();
        auto reread = openLimited(kLimit, writes);
        EXPECT_EQ(reread->value(QStringLiteral("more")), QVariant(true));
        EXPECT_TRUE(QDir(m_folder).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files).isEmpty());
    }
}

// A crash between staging and renaming leaves a whole copy beside the file: gone at the next start; names
// that only look alike stay.
TEST_F(PreferencesFileTest, StagedCopiesOfAnInterruptedWriteAreRemovedAtStart)
{
    ASSERT_TRUE(open()->setValue(QStringLiteral("draft"), QStringLiteral("机密")));
    const QByteArray copy = readBytes(file());
    for (const char* suffix : {".tmp-a1B2c3", ".tmp-ZZZZZZ"})
        writeBytes(file() + QLatin1String(suffix), copy);
    const QStringList strangers{QStringLiteral("app.wexora.Wexora.json.tmp-short"),
                                QStringLiteral("other.domain.json.tmp-a1B2c3"), QStringLiteral("notes.txt")};
    for (const QString& name : strangers)
        writeBytes(m_folder + QLatin1Char('/') + name, "x");

    auto prefs = open();
    EXPECT_EQ(prefs->value(QStringLiteral("draft")), QVariant(QStringLiteral("机密")));
    EXPECT_TRUE(QDir(m_folder).entryList({QStringLiteral("app.wexora.Wexora.json.tmp-??????")}, QDir::Files).isEmpty());
    for (const QString& name : strangers)
        EXPECT_TRUE(QFileInfo::exists(m_folder + QLatin1Char('/') + name)) << name.toStdString();
}

// A file read ahead stands for the domain only while it is still the file that was read: whatever happened to
// it after the read is what the first use sees.
TEST_F(PreferencesFileTest, AFileReadAheadIsTakenOnlyWhileItIsStillTheSameFile)
{
    struct Case {
        const char* name;
        std::optional<QVariantMap> before; // none: no file
        std::function<void()> after;       // done once the file was read ahead
        QVariantMap seen;
    };
    const QVariantMap one{{QStringLiteral("draft"), QByteArray("一")}};
    const QVariantMap two{{QStringLiteral("draft"), QByteArray("第二版")}};
    const auto replaceWith = [this](const QVariantMap& contents) {
        return [this, contents] {
            ASSERT_TRUE(open()->setPersistentDomain(QStringLiteral("app.wexora.Wexora"), contents));
        };
    };
    const Case cases[] = {
        {"unchanged", one, [] {}, one},
        {"replaced", one, replaceWith(two), two},
        {"created", std::nullopt, replaceWith(two), two},
        {"removed", one, [this] { ASSERT_TRUE(QFile::remove(file())); }, {}},
        {"edited in place",
         one,
         [this] {
             QFile edited(file());
             ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
             edited.write(R"({"version":1,"values":{"draft":{"data":"5Zyo5Zyw"}}})");
         },
         {{QStringLiteral("draft"), QByteArray("在地")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_folder).removeRecursively();
        if (c.before) {
            ASSERT_TRUE(open()->setPersistentDomain(QStringLiteral("app.wexora.Wexora"), *c.before));
        }
        auto preread = std::make_shared<FilePreferences::Preread>(m_folder, QStringLiteral("app.wexora.Wexora"));
        preread->waitUntilRead();
        c.after();
        FilePreferences prefs(m_folder, QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora"),
                              &m_log, &m_clock, FilePreferences::Writes::immediate, FilePreferences::kMaxFileBytes,
                              preread);
        EXPECT_EQ(prefs.dictionary(), c.seen);
        // The size counted from the read is the file's.
        if (QFileInfo::exists(file())) {
            EXPECT_EQ(prefs.fileBytes(), QFileInfo(file()).size());
        }
    }
}

// Reading ahead only reads; a damaged file is kept aside and logged at the first use, as without it.
TEST_F(PreferencesFileTest, ReadingAheadChangesNothingAndDamageIsHandledAtTheFirstUse)
{
    writeBytes(file(), "{damaged");
    writeBytes(file() + QStringLiteral(".tmp-q1w2e3"), "old copy");
    const QStringList before = QDir(m_folder).entryList(QDir::Files);
    {
        // A second launch reads ahead and leaves without using it.
        FilePreferences::Preread unused(m_folder, QStringLiteral("app.wexora.Wexora"));
        unused.waitUntilRead();
    }
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), before);
    EXPECT_EQ(readBytes(file()), QByteArray("{damaged"));
    EXPECT_TRUE(warnings().empty());

    auto preread = std::make_shared<FilePreferences::Preread>(m_folder, QStringLiteral("app.wexora.Wexora"));
    FilePreferences prefs(m_folder, QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora"), &m_log,
                          &m_clock, FilePreferences::Writes::deferred, FilePreferences::kMaxFileBytes, preread);
    EXPECT_TRUE(prefs.dictionary().isEmpty());
    EXPECT_EQ(prefs.filesKeptAside(), QStringList{kCorruptName});
    EXPECT_EQ(readBytes(m_folder + QLatin1Char('/') + kCorruptName), QByteArray("{damaged"));
    EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral(".tmp-q1w2e3")));
    ASSERT_EQ(warnings().size(), 1U);
    EXPECT_TRUE(warnings().front().message.contains(kCorruptName));
}

// Erasing leaves no copy of the domain beside its file: staged files and unreadable files kept aside.
TEST_F(PreferencesFileTest, DiscardingLeftoversRemovesEveryCopyAndWaitsForPendingWrites)
{
    writeBytes(file(), "{damaged");
    auto prefs = openDeferred();
    EXPECT_TRUE(prefs->dictionary().isEmpty());
    EXPECT_EQ(prefs->filesKeptAside(), QStringList{kCorruptName});
    writeBytes(file() + QStringLiteral(".tmp-q1w2e3"), "old copy");
    ASSERT_TRUE(prefs->setValue(QStringLiteral("chats"), QStringLiteral("[]")));

    prefs->discardLeftovers();

    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList{QStringLiteral("app.wexora.Wexora.json")});
    EXPECT_TRUE(prefs->filesKeptAside().isEmpty());
    EXPECT_EQ(open(QStringLiteral("app.wexora.Wexora"))->value(QStringLiteral("chats")),
              QVariant(QStringLiteral("[]")));
}

namespace {

// Bytes of every value, sized past the lazy threshold; its base64 has '/' and '+'.
QByteArray largeData()
{
    QByteArray bytes(FilePreferences::kLazyValueBytes + 1000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}

QVariantList largeList()
{
    QVariantList list;
    for (int i = 0; i < 20000; ++i)
        list.append(
            QVariantMap{{QStringLiteral("日"), QStringLiteral("2024-01-%1").arg(i)}, {QStringLiteral("n"), qint64(i)}});
    return list;
}

// A domain file as text: `entries` are `"key":<stored value>` pieces.
QByteArray domainText(const QList<QByteArray>& entries)
{
    return R"({"version":1,"values":{)" + entries.join(',') + "}}";
}

} // namespace

// A large value stays in its stored form until read; what it reads back equals what was stored, with a read-ahead
// or without, whatever form its text takes.
TEST_F(PreferencesFileTest, ALargeValueIsDecodedWhenFirstReadAndEqualsTheStoredValue)
{
    // 草稿"「周报」\"\\"<line break>\ as text.
    const QString kEscapes = QStringLiteral("草稿\"「周报」\\\"\\\\\"\n\\");
    QByteArray escaped = largeData().toBase64();
    ASSERT_TRUE(escaped.contains('/'));
    escaped.replace("/", "\\/");
    struct Case {
        const char* name;
        QByteArray file;
        QVariant expected;
    };
    const auto written = [this](const QVariant& value) {
        QDir(m_folder).removeRecursively();
        EXPECT_TRUE(open()->setValue(QStringLiteral("big"), value));
        return readBytes(file());
    };
    const Case cases[] = {
        {"data", written(largeData()), largeData()},
        {"array of dictionaries", written(largeList()), largeList()},
        // Quotes after runs of backslashes, odd and even, and escaped line breaks.
        {"string with escapes", written(kEscapes.repeated(30000)), kEscapes.repeated(30000)},
        {"data with escaped slashes and spaces", domainText({R"( "big" : { "data" : ")" + escaped + R"(" } )"}),
         largeData()},
    };
    for (const Case& c : cases) {
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ahead ? ", read ahead" : ""));
            QDir(m_folder).removeRecursively();
            writeBytes(file(), c.file);
            std::shared_ptr<FilePreferences::Preread> preread;
            if (ahead)
                preread = std::make_shared<FilePreferences::Preread>(m_folder, QStringLiteral("app.wexora.Wexora"));
            FilePreferences prefs(m_folder, QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora"),
                                  &m_log, &m_clock, FilePreferences::Writes::immediate, FilePreferences::kMaxFileBytes,
                                  preread);
            EXPECT_TRUE(prefs.isUndecoded(QStringLiteral("big")));
            EXPECT_TRUE(prefs.contains(QStringLiteral("big")));
            EXPECT_TRUE(prefs.isUndecoded(QStringLiteral("big"))) << "contains() decodes nothing";
            const QVariant value = prefs.value(QStringLiteral("big"));
            EXPECT_TRUE(plist::equal(value, c.expected));
            EXPECT_EQ(value.typeId(), c.expected.typeId());
            EXPECT_FALSE(prefs.isUndecoded(QStringLiteral("big")));
            EXPECT_TRUE(plist::equal(prefs.dictionary().value(QStringLiteral("big")), c.expected));
            EXPECT_EQ(prefs.fileBytes(), QFileInfo(file()).size());
        }
    }
    EXPECT_TRUE(warnings().empty());
}

// Changes to other keys copy a large value's stored text as it is, decoded or not; changing or removing the key
// itself replaces it. Nothing else is lost, and the size kept in step is the size written.
TEST_F(PreferencesFileTest, WritesKeepALargeValuesStoredTextUntilItChanges)
{
    QByteArray escaped = largeData().toBase64();
    escaped.replace("/", "\\/");
    const QByteArray stored = R"({ "data" : ")" + escaped + R"(" })";
    for (const auto writes : {FilePreferences::Writes::immediate, FilePreferences::Writes::deferred}) {
        SCOPED_TRACE(writes == FilePreferences::Writes::immediate ? "immediate" : "deferred");
        QDir(m_folder).removeRecursively();
        writeBytes(file(), domainText({R"("big":)" + stored, R"("small":{"int":"1"})"}));
        auto prefs = open(QStringLiteral("app.wexora.Wexora"), writes);

        ASSERT_TRUE(prefs->setValue(QStringLiteral("small"), qint64(2)));
        ASSERT_TRUE(prefs->setValue(QStringLiteral("added"), QStringLiteral("新")));
        ASSERT_TRUE(prefs->flush());
        EXPECT_TRUE(prefs->isUndecoded(QStringLiteral("big")));
        EXPECT_TRUE(readBytes(file()).contains(R"("big":)" + stored)) << "copied as stored";
        EXPECT_EQ(prefs->fileBytes(), QFileInfo(file()).size());

        // Decoded, but unchanged: still copied.
        EXPECT_TRUE(plist::equal(prefs->value(QStringLiteral("big")), largeData()));
        prefs->removeValue(QStringLiteral("added"));
        ASSERT_TRUE(prefs->flush());
        EXPECT_TRUE(readBytes(file()).contains(R"("big":)" + stored));
        EXPECT_EQ(prefs->fileBytes(), QFileInfo(file()).size());

        const auto reopened = open();
        EXPECT_TRUE(plist::equal(reopened->value(QStringLiteral("big")), largeData()));
        EXPECT_EQ(reopened->value(QStringLiteral("small")), QVariant(qint64(2)));
        EXPECT_FALSE(reopened->contains(QStringLiteral("added")));

        // Replaced: written in the usual form.
        const QByteArray changed = largeData().repeated(2);
        ASSERT_TRUE(prefs->setValue(QStringLiteral("big"), changed));
        ASSERT_TRUE(prefs->flush());
        EXPECT_FALSE(readBytes(file()).contains(stored));
        EXPECT_EQ(prefs->fileBytes(), QFileInfo(file()).size());
        EXPECT_TRUE(plist::equal(open()->value(QStringLiteral("big")), changed));
        prefs->removeValue(QStringLiteral("big"));
        ASSERT_TRUE(prefs->flush());
        EXPECT_EQ(open()->dictionary(), (QVariantMap{{QStringLiteral("small"), qint64(2)}}));
    }
    EXPECT_TRUE(warnings().empty());
}

// A large value whose text is sound JSON but not a stored value is found when it is decoded: the file as read is
// kept aside (a copy) and logged, the key reads as absent and is dropped from the file; the other keys stay.
TEST_F(PreferencesFileTest, ALargeValueThatDoesNotDecodeIsKeptAsideWhenRead)
{
    const QByteArray bad = "s3cret" + QByteArray(FilePreferences::kLazyValueBytes, '@');
    struct Case {
        const char* name;
        QByteArray stored;
    };
    const Case cases[] = {
        {"bad base64", R"({"data":")" + bad + R"("})"},
        {"unknown type", R"({"date":")" + bad + R"("})"},
        {"not tagged", R"([")" + bad + R"("])"},
        {"extra key", R"({"data":"AAAA","x":")" + bad + R"("})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_folder).removeRecursively();
        const std::size_t earlier = warnings().size();
        const QByteArray original = domainText({R"("big":)" + c.stored, R"("small":{"string":"留"})"});
        writeBytes(file(), original);
        auto prefs = open();
        EXPECT_EQ(prefs->value(QStringLiteral("small")), QVariant(QStringLiteral("留")));
        EXPECT_TRUE(prefs->filesKeptAside().isEmpty()) << "nothing found before the value is read";

        EXPECT_FALSE(prefs->value(QStringLiteral("big")).isValid());
        EXPECT_EQ(prefs->filesKeptAside(), QStringList{kCorruptName});
        EXPECT_EQ(readBytes(m_folder + QLatin1Char('/') + kCorruptName), original);
        ASSERT_EQ(warnings().size(), earlier + 1);
        EXPECT_TRUE(warnings().back().message.contains(kCorruptName));
        EXPECT_FALSE(warnings().back().message.contains(QLatin1String("s3cret")));
        EXPECT_FALSE(prefs->contains(QStringLiteral("big")));
        EXPECT_EQ(open()->dictionary(), (QVariantMap{{QStringLiteral("small"), QStringLiteral("留")}}));
        EXPECT_EQ(prefs->fileBytes(), QFileInfo(file()).size());
        EXPECT_EQ(warnings().size(), earlier + 1) << "found once";
    }
}

// A large value whose text is not even sound JSON makes the file unreadable as a whole, as any damage did.
TEST_F(PreferencesFileTest, ABrokenLargeValueMakesTheWholeFileUnreadable)
{
    const QByteArray body(FilePreferences::kLazyValueBytes, 'A');
    const QByteArray cases[] = {
        domainText({R"("big":{"data":")" + body + R"(})"}),             // the string never ends
        domainText({R"("big":{"data":")" + body + "\"}}", R"("x":1)"}), // one brace too many
        domainText({R"("big":{"data":")" + body + "\n\"}"}),            // a raw line break in a string
    };
    for (const QByteArray& bytes : cases) {
        QDir(m_folder).removeRecursively();
        writeBytes(file(), bytes);
        auto prefs = open();
        EXPECT_FALSE(prefs->isUndecoded(QStringLiteral("big")));
        EXPECT_TRUE(prefs->dictionary().isEmpty());
        EXPECT_EQ(readBytes(m_folder + QLatin1Char('/') + kCorruptName), bytes);
    }
}

// Reads of other keys and writes go on while a large value decodes on another thread, and none is lost.
TEST_F(PreferencesFileTest, ALargeValueDecodesOnAnotherThreadWhileTheDomainIsUsed)
{
    QDir(m_folder).removeRecursively();
    ASSERT_TRUE(open()->setValue(QStringLiteral("big"), largeList()));
    auto prefs = openDeferred();
    ASSERT_TRUE(prefs->isUndecoded(QStringLiteral("big")));
    QVariant decoded;
    std::thread worker([&] { decoded = prefs->value(QStringLiteral("big")); });
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(prefs->setValue(QStringLiteral("n"), qint64(i)));
    worker.join();
    EXPECT_TRUE(plist::equal(decoded, largeList()));
    ASSERT_TRUE(prefs->flush());
    const auto reopened = open();
    EXPECT_TRUE(plist::equal(reopened->value(QStringLiteral("big")), largeList()));
    EXPECT_EQ(reopened->value(QStringLiteral("n")), QVariant(qint64(49)));
}

TEST_F(PreferencesFileTest, StandardDomainIsRecognised)
{
    EXPECT_TRUE(open()->isStandard());
    EXPECT_FALSE(open(QStringLiteral("scratch"))->isStandard());
    EXPECT_FALSE(FilePreferences(m_folder, QStringLiteral("x"), QString()).isStandard());
    EXPECT_FALSE(FilePreferences(m_folder, QString(), QString()).isStandard());
}

// ---------------------------------------------------------------------------------------------------------------
// Memory preferences

TEST(PreferencesMemoryTest, ObjectsOverOneBackingShareTheirData)
{
    auto first =
        std::make_unique<MemoryPreferences>(QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora"));
    ASSERT_TRUE(first->setValue(QStringLiteral("n"), 7));
    ASSERT_TRUE(first->setValue(QStringLiteral("d"), QByteArray("\x00", 1)));
    first->removeValue(QStringLiteral("n"));
    ASSERT_TRUE(first->setPersistentDomain(QStringLiteral("ai.torvix.Quendlewarrow"), {{QStringLiteral("A"), 1}}));

    MemoryPreferences restarted(QStringLiteral("app.wexora.Wexora"), QString(), first->backing());
    first.reset();
    EXPECT_FALSE(restarted.contains(QStringLiteral("n")));
    EXPECT_EQ(restarted.value(QStringLiteral("d")).toByteArray(), QByteArray("\x00", 1));
    EXPECT_EQ(restarted.persistentDomain(QStringLiteral("ai.torvix.Quendlewarrow")),
              (QVariantMap{{QStringLiteral("A"), qint64(1)}}));
    EXPECT_FALSE(restarted.persistentDomain(QStringLiteral("absent")).has_value());
    EXPECT_EQ(restarted.persistentDomain(QStringLiteral("app.wexora.Wexora"))->size(), 1);

    MemoryPreferences separate(QStringLiteral("app.wexora.Wexora"));
    EXPECT_TRUE(separate.dictionary().isEmpty());
}

TEST(PreferencesMemoryTest, RefusesWhatAFileCouldNotStore)
{
    MemoryPreferences prefs;
    EXPECT_FALSE(prefs.setValue(QStringLiteral("date"), QDateTime::currentDateTimeUtc()));
    EXPECT_FALSE(prefs.setValue(QString(), 1));
    EXPECT_FALSE(prefs.setPersistentDomain(QStringLiteral("../x"), {}));
    EXPECT_FALSE(prefs.persistentDomain(QStringLiteral("a/b")).has_value());
    EXPECT_FALSE(prefs.setPersistentDomain(QStringLiteral("ok"), {{QStringLiteral("a"), QVariant()}}));
    EXPECT_FALSE(prefs.persistentDomain(QStringLiteral("ok")).has_value());
    ASSERT_TRUE(prefs.setValue(QStringLiteral("i"), uint(3)));
    EXPECT_EQ(prefs.value(QStringLiteral("i")).typeId(), QMetaType::LongLong);
}

TEST(PreferencesMemoryTest, StandardOnlyWhenNamedAfterANonEmptyStandardDomain)
{
    EXPECT_TRUE(
        MemoryPreferences(QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora")).isStandard());
    EXPECT_FALSE(MemoryPreferences(QStringLiteral("test"), QStringLiteral("app.wexora.Wexora")).isStandard());
    EXPECT_FALSE(MemoryPreferences(QString(), QString()).isStandard());
}
