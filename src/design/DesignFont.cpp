#include "design/DesignFont.h"

#include <QtCore/QHash>
#include <QtWidgets/QApplication>

#include <mutex>

namespace wexora {

QString designFontFamily()
{
    return QStringLiteral("Noto Sans CJK SC");
}

namespace {

QFont makeFont(int pixels, FontWeight weight)
{
    QFont font(designFontFamily());
    font.setPixelSize(pixels);
    switch (weight) {
    case FontWeight::regular:
    case FontWeight::medium:
        font.setWeight(QFont::Normal);
        break;
    case FontWeight::semibold:
    case FontWeight::bold:
    case FontWeight::heavy:
    case FontWeight::black:
        font.setWeight(QFont::Bold);
        break;
    }
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

void applyDesignFontToApplication()
{
    QFont font = QApplication::font();
    font.setFamilies({designFontFamily()});
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
}

QFont designFont(double size, FontWeight weight, bool rounded)
{
    Q_UNUSED(rounded) // no rounded face is installed; the default design stands in
    const int pixels = qMax(1, qRound(size));
    // Components ask for the same few fonts on every paint; a copy of a kept QFont shares its resolved face.
    // The cache is never destroyed: a QFont must not outlive Qt's font machinery at exit.
    static std::mutex mutex;
    static auto* const fonts = new QHash<int, QFont>;
    const int key = pixels * 8 + static_cast<int>(weight);
    const std::lock_guard lock(mutex);
    if (const auto found = fonts->constFind(key); found != fonts->constEnd())
        return *found;
    if (fonts->size() > 256)
        fonts->clear();
    return *fonts->insert(key, makeFont(pixels, weight));
}

} // namespace wexora
