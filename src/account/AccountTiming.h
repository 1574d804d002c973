#pragma once

#include <chrono>

namespace wexora {

// The account service's time-outs and intervals; tests shorten them.
struct AccountTiming {
    std::chrono::milliseconds accountTimeout{20'000};
    std::chrono::milliseconds preparedLifetime{300'000};
    std::chrono::milliseconds vaultRetryInterval{30'000};
};

} // namespace wexora
