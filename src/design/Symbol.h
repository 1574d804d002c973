#pragma once

#include "design/SymbolNames.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>
#include <string_view>

namespace wexora {

// A system symbol by name. A name written in code is checked while compiling against symbols.txt, so a
// symbol without artwork cannot reach the screen; names from data go through fromName.
class Symbol {
public:
    consteval Symbol(const char* name) : m_name(name)
    {
        if (!isKnown(m_name))
            throw "unknown symbol name: map it in src/design/symbols.txt";
    }

    static std::optional<Symbol> fromName(QStringView name);

    std::string_view name() const { return m_name; }
    // The SVG resource that draws the symbol.
    QString resourcePath() const;

    bool operator==(const Symbol& other) const { return m_name == other.m_name; }

private:
    struct Checked {};
    constexpr Symbol(std::string_view name, Checked) : m_name(name) {}

    static constexpr bool isKnown(std::string_view name)
    {
        for (const std::string_view known : kSymbolNames) {
            if (known == name)
                return true;
        }
        return false;
    }

    std::string_view m_name;
};

} // namespace wexora
