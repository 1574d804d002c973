#pragma once

#include <gtest/gtest.h>

#include <string>

namespace wexora {

// Names a parameterised case after its `name` field.
struct CaseName {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const
    {
        return info.param.name;
    }
};

} // namespace wexora
