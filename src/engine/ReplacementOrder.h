#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <utility>
#include <vector>

namespace wexora {

// One literal replacement: (text to put back, placeholder that stands for it).
using ReplacementPair = std::pair<QString, QString>;

// Sorts the pairs in place by the character count of their second text, longest first; pairs of
// equal count keep their order. Restoring placeholders in this order means a placeholder that is
// the prefix of a longer one ("@P1" of "@P12") is never replaced inside the longer one.
void sortReplacementsLongestFirst(QList<ReplacementPair>& pairs);
void sortReplacementsLongestFirst(std::vector<ReplacementPair>& pairs);

} // namespace wexora
