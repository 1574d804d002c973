#pragma once

#include <QtCore/QStringView>

namespace wexora {

// Whether a text may go into an HTTP header value as it is. Control characters (line breaks, NUL, the rest
// of C0 and DEL) are refused: the HTTP stack writes values verbatim, so a line break would end the header
// early and let the text add headers of its own.
bool isSafeHeaderValue(QStringView value);

} // namespace wexora
