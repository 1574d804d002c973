#pragma once

#include "engine/StoredJudgment.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <optional>
#include <utility>
#include <vector>

namespace wexora {

// A direct reader for the judgment file as this program writes it: one object mapping entry keys to
// stored judgments with known keys only, plain strings and canonical "yyyy-MM-ddTHH:mm:ssZ" dates.
// It builds the judgments straight from the bytes, without an intermediate JSON tree, which is most of
// the cost of opening a full cache. Anything it does not recognise as exactly that form (numbers,
// unknown or repeated keys, null, odd dates, invalid UTF-8, U+FEFF in a string, bad syntax) gives none,
// and the caller decodes the document with the general strict decoder instead, so the result never
// differs.
std::optional<std::vector<std::pair<QString, StoredJudgment>>> decodeCanonicalJudgmentFile(QByteArrayView json);

} // namespace wexora
