#include "engine/SoftenerRule.h"

#include "engine/SoftenerLexicons.h"
#include "engine/TextUnits.h"

namespace wexora::Softener {

QString applyRules(const RuleTable& table, QStringView text)
{
    QString current = text.toString();
    for (const Rule& rule : table)
        current = rule.regex.replaceAll(current, rule.replacement);
    current = commaRun().replaceAll(current, u"，");
    current = leadingJunk().replaceAll(current, u"");
    current = commaBeforeStop().replaceAll(current, u"$1");
    return text::trimmedWhitespaceAndNewlines(current);
}

} // namespace wexora::Softener
