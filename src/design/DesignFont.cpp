#include "design/DesignFont.h"

namespace wexora {

QString designFontFamily()
{
    return QStringLiteral("Noto Sans CJK SC");
}

QFont designFont(double size, FontWeight weight, bool rounded)
{
    Q_UNUSED(rounded) // no rounded face is installed; the default design stands in
    QFont font(designFontFamily());
    font.setPixelSize(qMax(1, qRound(size)));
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

} // namespace wexora
