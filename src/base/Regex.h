#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <expected>
#include <memory>
#include <optional>
#include <source_location>
#include <vector>

#include <unicode/regex.h>

namespace wexora {

enum class RegexOption { none, caseInsensitive };

// A match range in UTF-16 code units of the searched text, with the ranges of its capture groups
// (index 0 is the whole match; a group that did not take part has start -1).
struct RegexMatch {
    struct Range {
        qsizetype start = -1;
        qsizetype end = -1;
        bool matched() const { return start >= 0; }
        qsizetype length() const { return end - start; }
    };
    std::vector<Range> groups;

    qsizetype start() const { return groups.front().start; }
    qsizetype end() const { return groups.front().end; }
    qsizetype length() const { return end() - start(); }
    // The text of group n inside `text` (the text that was searched); empty when the group did not take part.
    QStringView captured(QStringView text, int n = 0) const;
};

struct RegexError {
    QString pattern;
    QString message;       // the engine's error name
    qsizetype offset = -1; // UTF-16 offset of the fault in the pattern, when the engine knows it
};

// A compiled ICU expression, shared read-only between threads. Every search makes its own matcher,
// so one Regex may be used from any number of threads at once.
class Regex {
public:
    Regex() = default;

    bool isNull() const { return !m_pattern; }
    QString patternText() const { return m_text; }
    RegexOption option() const { return m_option; }
    const icu::RegexPattern& pattern() const { return *m_pattern; }

    // Whether the expression matches anywhere in the text.
    bool matchesIn(QStringView text) const;
    // Whether the expression matches the whole text.
    bool matchesWhole(QStringView text) const;
    // The first match that starts at or after `from`.
    std::optional<RegexMatch> firstMatch(QStringView text, qsizetype from = 0) const;
    // Every match left to right, as the engine enumerates them.
    std::vector<RegexMatch> allMatches(QStringView text) const;
    // Calls `visit(match)` for every match in order; stops early when it returns false.
    template <typename Visit>
    void forEachMatch(QStringView text, Visit&& visit) const;
    // Replaces every match by the template: "$n" is capture group n, "\" takes the next character
    // literally, everything else is literal.
    QString replaceAll(QStringView text, QStringView replacementTemplate) const;
    // Expands a template for one match of this expression in `text`.
    static QString expandTemplate(QStringView text, const RegexMatch& match, QStringView replacementTemplate);

private:
    friend std::expected<Regex, RegexError> makeRegex(QStringView, RegexOption);
    using VisitFn = bool (*)(void* context, const RegexMatch&);
    void visitMatches(QStringView text, void* context, VisitFn fn) const;

    std::shared_ptr<const icu::RegexPattern> m_pattern;
    QString m_text;
    RegexOption m_option = RegexOption::none;
};

template <typename Visit>
void Regex::forEachMatch(QStringView text, Visit&& visit) const
{
    visitMatches(text, &visit, [](void* context, const RegexMatch& match) -> bool {
        return (*static_cast<std::remove_reference_t<Visit>*>(context))(match);
    });
}

// The one factory through which every lexicon is compiled: the pattern with the given option and
// nothing else added; fails with the engine's error.
std::expected<Regex, RegexError> makeRegex(QStringView pattern, RegexOption option = RegexOption::none);

// Lexicons are fixed texts, so a pattern that does not compile is a programming error: stop at once,
// naming the file and line that asked for it.
Regex requireRegex(QStringView pattern, RegexOption option = RegexOption::none,
                   std::source_location where = std::source_location::current());

} // namespace wexora
