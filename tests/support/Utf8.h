#pragma once

// Texts as UTF-8 std::strings, so assertion failures print readable Chinese instead of UTF-16 units.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <initializer_list>
#include <string>
#include <vector>

namespace wexora {

// A UTF-16 literal as a QString, for tables of Chinese texts.
inline QString q(const char16_t* text)
{
    return QString::fromUtf16(text);
}

inline std::string u8(QStringView text)
{
    return text.toString().toStdString();
}

inline std::vector<std::string> u8(const QStringList& list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

inline std::vector<std::string> u8(std::initializer_list<const char16_t*> list)
{
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const char16_t* s : list)
        out.push_back(QString::fromUtf16(s).toStdString());
    return out;
}

inline std::vector<std::string> utf8(const QStringList& list)
{
    return u8(list);
}

} // namespace wexora
