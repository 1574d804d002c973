#pragma once

#include <QtCore/QByteArray>

namespace wexora {

// An HTTP answer of the backend as the client hands it on: the status (0 when the reply was not HTTP)
// and the body, whatever the status.
struct BackendResponse {
    int status = 0;
    QByteArray body;

    bool operator==(const BackendResponse&) const = default;
};

} // namespace wexora
