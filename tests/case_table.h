// Tables of cases run as parameterised tests: each case is named, and the name is what a test
// listing, CTest and a failure message show of it.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace cases {

/// The first member of every case of a table, which its aggregate initialisation fills from the
/// case's first value, a string: `{"nul_plain", {"f"}, ...}`.
struct named_case {
    // Not explicit, so that the case's name converts into its first element.
    constexpr named_case(const char *name) : name(name) {}
    const char *name;
};

/// Prints a case as its name. Found by argument-dependent lookup through the base class, and
/// preferred to GoogleTest's own printer, which would dump the bytes of the case, as the more
/// constrained of the two.
template <typename Case>
requires std::derived_from<Case, named_case>
void PrintTo(const Case &each, std::ostream *os)
{
    *os << each.name;
}

} // namespace cases

using cases::named_case;

/// Names each test of a table after its case's `name`, so that test listings and CTest show
/// "pipeline/cli.case/nul_plain" rather than an index.
struct case_name {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case> &info) const
    {
        return info.param.name;
    }
};
