#include "engine/RewriteOutcome.h"

#include "base/TextUnits.h"
#include "engine/FaithfulnessChecker.h"
#include "engine/NameMasking.h"

namespace wexora::RewriteOutcome {

namespace {

bool hasNonBlank(const QStringList& values)
{
    for (const QString& value : values) {
        if (!text::isBlank(value))
            return true;
    }
    return false;
}

} // namespace

Outcome fromServiceRewrite(const RewriteOutput& output, QStringView message, SoftenLevel level, const MaskMap* names)
{
    const std::optional<QString> text = restoredText(output.text, names);
    const QStringList points = restoredList(output.points, names);

    if (text) {
        if (const auto failure = FaithfulnessChecker::check(message, *text, {}, true))
            return Outcome::unsafe(*failure);
    }
    if (level != SoftenLevel::points) {
        // Nothing at all to show in place of the message is no rewrite, not an empty softening.
        if ((!text || text::isBlank(*text)) && !hasNonBlank(points))
            return Outcome::unsafe(FaithfulnessFailure::noRewrite);
        return Outcome::softened(text, points);
    }
    const QStringList usable = usablePoints(message, points, text, std::nullopt, {});
    if (!usable.isEmpty())
        return Outcome::softened(std::nullopt, usable);
    if (!text || text::isBlank(*text))
        return Outcome::unsafe(FaithfulnessFailure::noRewrite);
    if (const auto failure = FaithfulnessChecker::check(message, *text, {}, true))
        return Outcome::unsafe(*failure);
    return Outcome::softened(text, {});
}

Outcome fromVerdict(QStringView message, const MessageVerdict& verdict, SoftenLevel level, const MaskMap* names)
{
    const std::optional<QString> chosen = restoredText(verdict.output.text, names);
    const QStringList points = restoredList(verdict.output.points, names);
    const std::optional<QString> mid = restoredText(verdict.mid, names);
    const std::optional<QString> light = restoredText(verdict.light, names);
    const QStringList fragments = restoredList(verdict.fragments, names);

    // Blanking the quoted hostile fragments keeps their content from being demanded of the rewrite.
    if (chosen) {
        if (const auto failure = FaithfulnessChecker::check(message, *chosen, fragments, true))
            return Outcome::unsafe(*failure);
    }
    if (level != SoftenLevel::points) {
        if ((!chosen || text::isBlank(*chosen)) && !hasNonBlank(points))
            return Outcome::unsafe(FaithfulnessFailure::noRewrite);
        return Outcome::softened(chosen, points);
    }
    const QStringList usable = usablePoints(message, points, mid ? mid : chosen, light, fragments);
    if (!usable.isEmpty())
        return Outcome::softened(std::nullopt, usable);

    const std::optional<QString> text = chosen ? chosen : (mid ? mid : light);
    if (!text || text::isBlank(*text))
        return Outcome::unsafe(FaithfulnessFailure::noRewrite);
    if (const auto failure = FaithfulnessChecker::check(message, *text, fragments, true))
        return Outcome::unsafe(*failure);
    return Outcome::softened(text, {});
}

QStringList usablePoints(QStringView message, const QStringList& points, const std::optional<QString>& firstFallback,
                         const std::optional<QString>& secondFallback, const QStringList& ignoredNames)
{
    QStringList trimmed;
    for (const QString& point : points) {
        QString value = text::trimmedWhitespaceAndNewlines(point);
        if (!value.isEmpty())
            trimmed.append(std::move(value));
    }
    if (!trimmed.isEmpty() && !FaithfulnessChecker::checkPoints(message, trimmed))
        return trimmed;

    for (const std::optional<QString>* fallback : {&firstFallback, &secondFallback}) {
        if (!*fallback)
            continue;
        const QString value = text::trimmedWhitespaceAndNewlines(**fallback);
        if (value.isEmpty())
            continue;
        if (!FaithfulnessChecker::checkPoints(message, {value}) ||
            !FaithfulnessChecker::check(message, value, ignoredNames, true))
            return {value};
    }
    return {};
}

} // namespace wexora::RewriteOutcome
