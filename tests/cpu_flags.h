// What the processor has as the operating system lists it, so that the tests of the kernels and
// of their feature test do not rest on the program's own answer.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
/// Whether /proc/cpuinfo lists the flag ("avx2", "popcnt"); where /proc is not mounted, as the
/// compiler's runtime sees the two the kernels use.
inline bool processor_lists(std::string_view flag)
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            for (std::string word; words >> word;) {
                if (word == flag) {
                    return true;
                }
            }
            return false;
        }
    }
    if (flag == "avx2") {
        return __builtin_cpu_supports("avx2");
    }
    return flag == "popcnt" && __builtin_cpu_supports("popcnt");
}
#endif
