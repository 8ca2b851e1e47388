// Tables of end-to-end cases run as parameterised tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

/// Names each test of a table after its case's `name`, so that test listings and CTest show
/// "table/cli.case/nul_plain" rather than an index.
struct case_name {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case> &info) const
    {
        return info.param.name;
    }
};
