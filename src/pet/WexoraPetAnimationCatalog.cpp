#include "pet/WexoraPetAnimationCatalog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtGui/QImageReader>

#include <cmath>

static void initPetResources()
{
    Q_INIT_RESOURCE(pet);
}

namespace wexora {

Q_LOGGING_CATEGORY(lcPetArt, "wexora.pet.art")

namespace {

// Required keys of exactly the JSON type the manifest names.
std::optional<int> manifestIntOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::floor(number) || std::abs(number) > 1e9)
        return std::nullopt;
    return int(number);
}

std::optional<int> manifestIntValue(const QJsonObject& object, const QString& key)
{
    return manifestIntOf(object.value(key));
}

} // namespace

std::optional<WexoraPetAnimationManifest> WexoraPetAnimationManifest::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    WexoraPetAnimationManifest manifest;
    const auto version = manifestIntValue(root, QStringLiteral("version"));
    const QJsonValue frameSize = root.value(QStringLiteral("frameSize"));
    const QJsonValue sheet = root.value(QStringLiteral("spriteSheet"));
    const auto columns = manifestIntValue(root, QStringLiteral("columns"));
    const auto rows = manifestIntValue(root, QStringLiteral("rows"));
    const QJsonValue states = root.value(QStringLiteral("states"));
    if (!version || !frameSize.isObject() || !sheet.isString() || !columns || !rows || !states.isArray())
        return std::nullopt;
    const auto width = manifestIntValue(frameSize.toObject(), QStringLiteral("width"));
    const auto height = manifestIntValue(frameSize.toObject(), QStringLiteral("height"));
    if (!width || !height)
        return std::nullopt;
    manifest.version = *version;
    manifest.frameWidth = *width;
    manifest.frameHeight = *height;
    manifest.spriteSheet = sheet.toString();
    manifest.columns = *columns;
    manifest.rows = *rows;
    for (const QJsonValue& entry : states.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject object = entry.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const auto row = manifestIntValue(object, QStringLiteral("row"));
        const auto frames = manifestIntValue(object, QStringLiteral("frames"));
        const QJsonValue durations = object.value(QStringLiteral("durationsMs"));
        const QJsonValue loop = object.value(QStringLiteral("loop"));
        if (!id.isString() || !row || !frames || !durations.isArray() || !loop.isBool())
            return std::nullopt;
        const auto pose = petPoseFromName(id.toString());
        if (!pose)
            return std::nullopt;
        State state{.id = *pose, .row = *row, .frames = *frames, .durationsMs = {}, .loop = loop.toBool()};
        for (const QJsonValue& duration : durations.toArray()) {
            const auto ms = manifestIntOf(duration);
            if (!ms)
                return std::nullopt;
            state.durationsMs.append(*ms);
        }
        manifest.states.append(std::move(state));
    }
    return manifest;
}

const WexoraPetAnimationManifest::State* WexoraPetAnimationManifest::state(WexoraPetPose pose) const
{
    for (const State& state : states) {
        if (state.id == pose)
            return &state;
    }
    return nullptr;
}

int petFrameIndex(const WexoraPetAnimationManifest::State& state, double elapsedSeconds)
{
    if (state.durationsMs.isEmpty())
        return 0;
    double total = 0;
    for (const int ms : state.durationsMs)
        total += ms;
    if (total <= 0)
        return 0;
    // NaN counts as no time at all.
    double t = elapsedSeconds >= 0 ? elapsedSeconds * 1000.0 : 0.0;
    if (state.loop)
        t = std::fmod(t, total);
    else
        t = std::min(t, total - 0.001);
    const int last = std::max(state.frames - 1, 0);
    double sum = 0;
    for (int j = 0; j < state.durationsMs.size(); ++j) {
        sum += state.durationsMs[j];
        if (sum > t)
            return std::min(j, last);
    }
    return std::clamp(state.frames - 1, 0, int(state.durationsMs.size()) - 1);
}

std::optional<double> petMsUntilNextFrame(const WexoraPetAnimationManifest::State& state, double elapsedSeconds)
{
    const int frame = petFrameIndex(state, elapsedSeconds);
    double total = 0;
    for (const int ms : state.durationsMs)
        total += ms;
    if (total <= 0 || std::min(int(state.durationsMs.size()), state.frames) < 2)
        return std::nullopt;
    const double t = elapsedSeconds >= 0 ? elapsedSeconds * 1000.0 : 0.0;
    // Step through the boundaries ahead (at most one loop) until the frame shown differs.
    const double start = state.loop ? t - std::fmod(t, total) : 0.0;
    double boundary = start;
    for (int lap = 0; lap < 2; ++lap) {
        for (const int ms : state.durationsMs) {
            boundary += ms;
            if (boundary <= t)
                continue;
            if (!state.loop && boundary >= total)
                return std::nullopt;
            if (petFrameIndex(state, boundary / 1000.0 + 1e-9) != frame)
                return boundary - t;
        }
        if (!state.loop)
            break;
    }
    return std::nullopt;
}

WexoraPetAnimationCatalog::WexoraPetAnimationCatalog(const QStringList& folders)
{
    QString folder;
    for (const QString& candidate : folders) {
        if (QFileInfo::exists(candidate + QStringLiteral("/pet.json"))) {
            folder = candidate;
            break;
        }
    }
    if (folder.isNull()) {
        qCWarning(lcPetArt) << "the pet artwork's manifest pet.json is missing; the pet is not drawn";
        return;
    }
    QFile file(folder + QStringLiteral("/pet.json"));
    if (!file.open(QIODevice::ReadOnly) || !(m_manifest = WexoraPetAnimationManifest::decode(file.readAll()))) {
        qCWarning(lcPetArt) << "the pet artwork's manifest cannot be read; the pet is not drawn";
        return;
    }
    // The sheet is looked up by its own name in the same places, and stays null when it cannot be read.
    const QString sheetName = QFileInfo(m_manifest->spriteSheet).fileName();
    for (const QString& candidate : folders) {
        const QString path = candidate + QLatin1Char('/') + sheetName;
        if (!sheetName.isEmpty() && QFileInfo::exists(path)) {
            QImageReader reader(path);
            m_sheet = reader.read();
            break;
        }
    }
    if (m_sheet.isNull())
        qCWarning(lcPetArt) << "the pet's sprite sheet" << sheetName << "cannot be read; the pet is not drawn";
}

const WexoraPetAnimationCatalog& WexoraPetAnimationCatalog::shared()
{
    static const WexoraPetAnimationCatalog catalog = [] {
        ensurePetResources();
        return WexoraPetAnimationCatalog({QStringLiteral(":"), QStringLiteral(":/PetBustAssets")});
    }();
    return catalog;
}

const WexoraPetAnimationManifest::State* WexoraPetAnimationCatalog::state(WexoraPetPose pose) const
{
    const WexoraPetAnimationManifest::State* found = m_manifest ? m_manifest->state(pose) : nullptr;
    if (!found && m_manifest && !m_reportedMissingState) {
        m_reportedMissingState = true;
        qCWarning(lcPetArt) << "the pet artwork has no state for the pose" << petPoseName(pose).data();
    }
    return found;
}

int WexoraPetAnimationCatalog::frameIndex(WexoraPetPose pose, double elapsedSeconds, bool reduceMotion) const
{
    const auto* found = state(pose);
    if (!found || reduceMotion)
        return 0;
    return petFrameIndex(*found, elapsedSeconds);
}

int WexoraPetAnimationCatalog::lengthMs(WexoraPetPose pose) const
{
    const auto* found = state(pose);
    if (!found)
        return 0;
    int total = 0;
    for (const int ms : found->durationsMs)
        total += ms;
    return total;
}

void ensurePetResources()
{
    static const bool done = [] {
        initPetResources();
        return true;
    }();
    Q_UNUSED(done)
}

} // namespace wexora
