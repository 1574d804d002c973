#include "engine/SoftenerRule.h"

#include "base/TextUnits.h"
#include "engine/SoftenerLexicons.h"

namespace wexora::Softener {

QString applyRules(const RuleTable& table, QStringView text)
{
    TextPresence presence = TextPresence::of(text);
    return applyRules(table, text, presence);
}

QString applyRules(const RuleTable& table, QStringView text, TextPresence& presence)
{
    QString current = text.toString();
    for (const Rule& rule : table) {
        // A row that cannot match leaves the text as it is.
        if (!rule.filter.mayMatch(presence))
            continue;
        current = rule.regex.replaceAll(current, rule.replacement);
        presence.mark(rule.replacement);
    }
    current = commaRunFilter().replaceAll(commaRun(), current, u"，", presence);
    presence.mark(u"，");
    current = leadingJunkFilter().replaceAll(leadingJunk(), current, u"", presence);
    current = commaBeforeStopFilter().replaceAll(commaBeforeStop(), current, u"$1", presence);
    return text::trimmedWhitespaceAndNewlines(current);
}

} // namespace wexora::Softener
