// Writes the seeds of the pipeline fuzzer that hold an over-long line into the folder named on
// its command line. They are made from the line limit as the fuzzers are built, so that they are
// over-long whatever the limit is: kept as files, they would fall within a larger one unseen.
//
// usage: over_long_seeds FOLDER

#include "tests/line_limit.h"

#include <cstdio>
#include <string>

namespace {

using namespace std::string_literals;

struct seed {
    const char *name;
    std::string bytes; // the options byte, the name and padding byte, then the text
};

bool write_seed(const std::string &path, const std::string &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        (void)fprintf(stderr, "usage: over_long_seeds FOLDER\n");
        return 2;
    }
    const seed seeds[] = {
        // No options: a line one byte over the limit, after a first line, and a line after it
        // that is not read.
        {"over_long", "\0\0a\n"s + line_of(MAX_LINE_LENGTH + 1, 'x') + "after\n"},
        // -c, after the padding that the second byte chooses: a line a quarter of the limit
        // over it.
        {"padded_over_long",
         "b\x80"s + line_of(MAX_LINE_LENGTH + MAX_LINE_LENGTH / 4, 'y') + "z\n"},
    };
    for (const seed &each : seeds) {
        const std::string path = std::string(argv[1]) + "/" + each.name;
        if (!write_seed(path, each.bytes)) {
            perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
