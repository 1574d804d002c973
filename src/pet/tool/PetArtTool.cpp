// Turns the pet's text pixel maps into the sprite sheet and its manifest: one row per pose in the pose
// order, one 32 × 32 cell per frame.
//
//   wexora_pet_art <art folder> <output folder>
//
// The art folder holds palette.txt ("<char> #RRGGBBAA" per line, "." is clear) and one <pose>.txt per pose:
// "loop yes|no", then per frame "frame <ms>" followed by 32 lines of 32 characters. Lines starting with #
// are comments. Writes pet.png, pet.json and pet.qrc (prefix /PetBustAssets) into the output folder.
#include "pet/WexoraPetPose.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTextStream>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdio>

namespace {

constexpr int kCell = 32;

struct Frame {
    int durationMs = 0;
    QStringList lines;
};

struct Pose {
    bool loop = false;
    QList<Frame> frames;
};

[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "wexora_pet_art: %s\n", qPrintable(message));
    std::exit(1);
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read %1").arg(path));
    QStringList lines;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (!line.startsWith(QLatin1Char('#')) && !line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

Pose readPose(const QString& path)
{
    Pose pose;
    const QStringList lines = readLines(path);
    int i = 0;
    if (lines.isEmpty() || !lines[0].startsWith(QStringLiteral("loop ")))
        fail(QStringLiteral("%1: the first line must be \"loop yes|no\"").arg(path));
    pose.loop = lines[i++].mid(5).trimmed() == QStringLiteral("yes");
    while (i < lines.size()) {
        if (!lines[i].startsWith(QStringLiteral("frame ")))
            fail(QStringLiteral("%1: expected \"frame <ms>\", found \"%2\"").arg(path, lines[i]));
        bool ok = false;
        Frame frame{.durationMs = lines[i++].mid(6).trimmed().toInt(&ok), .lines = {}};
        if (!ok || frame.durationMs <= 0)
            fail(QStringLiteral("%1: a frame needs a positive duration").arg(path));
        for (int row = 0; row < kCell; ++row, ++i) {
            if (i >= lines.size() || lines[i].size() != kCell)
                fail(QStringLiteral("%1: frame %2 needs %3 lines of %3 characters")
                         .arg(path)
                         .arg(pose.frames.size())
                         .arg(kCell));
            frame.lines.append(lines[i]);
        }
        pose.frames.append(frame);
    }
    if (pose.frames.isEmpty())
        fail(QStringLiteral("%1: no frames").arg(path));
    return pose;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        fail(QStringLiteral("usage: wexora_pet_art <art folder> <output folder>"));
    const QString art = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);

    QHash<QChar, QRgb> palette;
    for (const QString& line : readLines(art + QStringLiteral("/palette.txt"))) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 2 || parts[0].size() != 1 || parts[1].size() != 9)
            fail(QStringLiteral("palette.txt: cannot read \"%1\"").arg(line));
        bool ok = false;
        const uint rgba = parts[1].mid(1).toUInt(&ok, 16);
        if (!ok)
            fail(QStringLiteral("palette.txt: cannot read \"%1\"").arg(line));
        palette.insert(parts[0][0],
                       qRgba(int(rgba >> 24), int((rgba >> 16) & 0xff), int((rgba >> 8) & 0xff), int(rgba & 0xff)));
    }

    QList<Pose> poses;
    int columns = 0;
    for (const wexora::WexoraPetPose id : wexora::kAllPetPoses) {
        const std::string_view name = wexora::petPoseName(id);
        poses.append(readPose(art + QLatin1Char('/') + QString::fromLatin1(name.data(), qsizetype(name.size())) +
                              QStringLiteral(".txt")));
        columns = std::max(columns, int(poses.last().frames.size()));
    }

    QImage sheet(columns * kCell, int(poses.size()) * kCell, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    QJsonArray states;
    for (int row = 0; row < poses.size(); ++row) {
        const Pose& pose = poses[row];
        QJsonArray durations;
        for (int column = 0; column < pose.frames.size(); ++column) {
            const Frame& frame = pose.frames[column];
            durations.append(frame.durationMs);
            for (int y = 0; y < kCell; ++y) {
                for (int x = 0; x < kCell; ++x) {
                    const QChar pixel = frame.lines[y][x];
                    if (!palette.contains(pixel))
                        fail(QStringLiteral("row %1 frame %2: the character '%3' is not in the palette")
                                 .arg(row)
                                 .arg(column)
                                 .arg(pixel));
                    sheet.setPixel(column * kCell + x, row * kCell + y, palette.value(pixel));
                }
            }
        }
        const std::string_view name = wexora::petPoseName(wexora::kAllPetPoses[size_t(row)]);
        states.append(QJsonObject{{QStringLiteral("id"), QString::fromLatin1(name.data(), qsizetype(name.size()))},
                                  {QStringLiteral("row"), row},
                                  {QStringLiteral("frames"), int(pose.frames.size())},
                                  {QStringLiteral("durationsMs"), durations},
                                  {QStringLiteral("loop"), pose.loop}});
    }
    if (!sheet.save(out + QStringLiteral("/pet.png"), "PNG"))
        fail(QStringLiteral("cannot write %1/pet.png").arg(out));
    const QJsonObject manifest{
        {QStringLiteral("version"), 1},
        {QStringLiteral("frameSize"), QJsonObject{{QStringLiteral("width"), kCell}, {QStringLiteral("height"), kCell}}},
        {QStringLiteral("spriteSheet"), QStringLiteral("pet.png")},
        {QStringLiteral("columns"), columns},
        {QStringLiteral("rows"), int(poses.size())},
        {QStringLiteral("states"), states}};
    QFile json(out + QStringLiteral("/pet.json"));
    if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(manifest).toJson()) < 0)
        fail(QStringLiteral("cannot write %1/pet.json").arg(out));
    QFile qrc(out + QStringLiteral("/pet.qrc"));
    if (!qrc.open(QIODevice::WriteOnly) ||
        qrc.write(
            "<RCC>\n  <qresource prefix=\"/PetBustAssets\">\n    <file>pet.json</file>\n    <file>pet.png</file>\n"
            "  </qresource>\n</RCC>\n") < 0)
        fail(QStringLiteral("cannot write %1/pet.qrc").arg(out));
    return 0;
}
