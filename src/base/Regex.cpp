#include "base/Regex.h"

#include <QtCore/QtGlobal>

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <cstdio>
#include <cstdlib>

namespace wexora {

namespace {

// A read-only ICU alias of the QString buffer: no copy per search.
icu::UnicodeString alias(QStringView text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

RegexMatch currentMatch(const icu::RegexMatcher& matcher)
{
    RegexMatch match;
    const int32_t count = matcher.groupCount();
    match.groups.resize(static_cast<size_t>(count) + 1);
    for (int32_t g = 0; g <= count; ++g) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(g, status);
        const int32_t end = matcher.end(g, status);
        if (U_SUCCESS(status) && start >= 0)
            match.groups[static_cast<size_t>(g)] = {start, end};
    }
    return match;
}

} // namespace

QStringView RegexMatch::captured(QStringView text, int n) const
{
    if (n < 0 || static_cast<size_t>(n) >= groups.size() || !groups[static_cast<size_t>(n)].matched())
        return {};
    const Range& r = groups[static_cast<size_t>(n)];
    return text.mid(r.start, r.length());
}

void Regex::visitMatches(QStringView text, void* context, VisitFn fn) const
{
    if (!m_pattern)
        return;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return;
    while (matcher->find(status) && U_SUCCESS(status)) {
        if (!fn(context, currentMatch(*matcher)))
            return;
    }
}

bool Regex::matchesIn(QStringView text) const
{
    bool found = false;
    forEachMatch(text, [&](const RegexMatch&) {
        found = true;
        return false;
    });
    return found;
}

bool Regex::matchesWhole(QStringView text) const
{
    if (!m_pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return false;
    const bool whole = matcher->matches(status);
    return U_SUCCESS(status) && whole;
}

std::optional<RegexMatch> Regex::firstMatch(QStringView text, qsizetype from) const
{
    if (!m_pattern || from < 0 || from > text.size())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return std::nullopt;
    if (!matcher->find(static_cast<int64_t>(from), status) || U_FAILURE(status))
        return std::nullopt;
    return currentMatch(*matcher);
}

std::vector<RegexMatch> Regex::allMatches(QStringView text) const
{
    std::vector<RegexMatch> matches;
    forEachMatch(text, [&](const RegexMatch& match) {
        matches.push_back(match);
        return true;
    });
    return matches;
}

QString Regex::expandTemplate(QStringView text, const RegexMatch& match, QStringView replacementTemplate)
{
    QString out;
    out.reserve(replacementTemplate.size());
    const auto groupCount = static_cast<qsizetype>(match.groups.size()) - 1;
    for (qsizetype i = 0; i < replacementTemplate.size(); ++i) {
        const QChar c = replacementTemplate[i];
        if (c == u'\\' && i + 1 < replacementTemplate.size()) {
            out += replacementTemplate[++i];
            continue;
        }
        if (c == u'$' && i + 1 < replacementTemplate.size() && replacementTemplate[i + 1].isDigit()) {
            // The longest run of digits that still names an existing group.
            qsizetype j = i + 1;
            qsizetype group = replacementTemplate[j].digitValue();
            ++j;
            while (j < replacementTemplate.size() && replacementTemplate[j].isDigit()) {
                const qsizetype next = group * 10 + replacementTemplate[j].digitValue();
                if (next > groupCount)
                    break;
                group = next;
                ++j;
            }
            if (group <= groupCount)
                out += match.captured(text, static_cast<int>(group));
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

QString Regex::replaceAll(QStringView text, QStringView replacementTemplate) const
{
    QString out;
    qsizetype copied = 0;
    bool any = false;
    forEachMatch(text, [&](const RegexMatch& match) {
        if (!any)
            out.reserve(text.size());
        any = true;
        out += text.mid(copied, match.start() - copied);
        out += expandTemplate(text, match, replacementTemplate);
        copied = match.end();
        return true;
    });
    if (!any)
        return text.toString();
    out += text.mid(copied);
    return out;
}

std::expected<Regex, RegexError> makeRegex(QStringView pattern, RegexOption option)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const uint32_t flags = option == RegexOption::caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(pattern.utf16()),
                                    static_cast<int32_t>(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        return std::unexpected(RegexError{pattern.toString(), QString::fromLatin1(u_errorName(status)),
                                          parseError.offset >= 0 ? qsizetype(parseError.offset) : qsizetype(-1)});
    }
    Regex regex;
    regex.m_pattern = std::move(compiled);
    regex.m_text = pattern.toString();
    regex.m_option = option;
    return regex;
}

Regex requireRegex(QStringView pattern, RegexOption option, std::source_location where)
{
    auto compiled = makeRegex(pattern, option);
    if (!compiled) {
        std::fprintf(stderr, "%s:%u: lexicon pattern does not compile (%s at offset %lld): %s\n", where.file_name(),
                     static_cast<unsigned>(where.line()), qPrintable(compiled.error().message),
                     static_cast<long long>(compiled.error().offset), qPrintable(compiled.error().pattern));
        std::fflush(stderr);
        std::abort();
    }
    return std::move(*compiled);
}

} // namespace wexora
