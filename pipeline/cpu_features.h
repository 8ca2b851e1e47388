// What the processor that runs the program has, asked in one place.
#pragma once

#include <string_view>

/// Whether the processor has every feature of a comma-separated list, such as "avx2,popcnt",
/// named as the compiler's target attribute names them. The empty list holds everywhere; a
/// feature this file does not know is taken to be missing.
bool cpu_has_features(std::string_view features);
