// Writes deterministic configuration-like text for the benchmarks: lists of hosts and options
// with sloppy blank and comma separators, parenthesised groups, comments of every kind, blank
// lines, tabs, directive lines and now and then a long line. The same arguments always give
// the same bytes, so outputs can be compared by checksum from one machine to the next.
//
//   make_corpus BYTES FILE          one file of about BYTES bytes
//   make_corpus BYTES DIR COUNT     COUNT files of about BYTES bytes each in DIR

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// splitmix64: tiny, fast and the same everywhere.
uint64_t random_state = 0x9E3779B97F4A7C15ULL;

uint64_t next_random()
{
    uint64_t z = (random_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
}

unsigned below(unsigned bound)
{
    return static_cast<unsigned>(next_random() % bound);
}

bool one_in(unsigned odds)
{
    return below(odds) == 0;
}

const char *const words[] = {
    "alpha", "beta",  "gamma",  "delta", "web",   "db",     "cache", "mail",   "ns",
    "proxy", "edge",  "backup", "log",   "queue", "worker", "auth",  "search", "api",
    "store", "front", "gw",     "vpn",   "ldap",  "ntp",    "build", "ci",     "mirror",
};
const char *const domains[] = {"example.org", "corp.example.net", "lan", "internal"};
const char *const comment_words[] = {"primary", "fallback",  "moved",  "see", "ticket",
                                     "retired", "temporary", "owner:", "ops", "rack"};

template <size_t N> const char *pick(const char *const (&list)[N])
{
    return list[below(N)];
}

void add_number(std::string &line, unsigned number)
{
    line += std::to_string(number);
}

void add_item(std::string &line)
{
    switch (below(6)) {
    case 0:
        add_number(line, 10 + below(240));
        for (unsigned i = 0; i < 3; i++) {
            line += '.';
            add_number(line, i < 2 ? below(256) : 1 + below(254));
        }
        break;
    case 1:
        line += pick(words);
        line += '-';
        add_number(line, below(40));
        line += '.';
        line += pick(domains);
        break;
    case 2:
        line += pick(words);
        add_number(line, below(100));
        break;
    default:
        line += pick(words);
        break;
    }
}

// The separators people actually leave between items.
void add_separator(std::string &line)
{
    static const char *const separators[] = {" ",  " ",  " ",   ", ", ",",
                                             "  ", "\t", " , ", ",,", " \t"};
    line += pick(separators);
}

void add_group(std::string &line)
{
    line += one_in(2) ? " (" : "(";
    const unsigned items = 1 + below(3);
    for (unsigned i = 0; i < items; i++) {
        if (i > 0) {
            line += one_in(2) ? " " : ", ";
        }
        add_item(line);
    }
    line += one_in(4) ? " )" : ")";
}

void add_comment(std::string &line)
{
    line += one_in(3) ? "#" : "# ";
    const unsigned count = 1 + below(4);
    for (unsigned i = 0; i < count; i++) {
        line += i > 0 ? " " : "";
        line += pick(comment_words);
    }
}

void add_list(std::string &line, unsigned items)
{
    for (unsigned i = 0; i < items; i++) {
        if (i > 0) {
            add_separator(line);
        }
        add_item(line);
        if (one_in(12)) {
            add_group(line);
        }
    }
}

void add_directive(std::string &line)
{
    static const char *const keywords[] = {"file", "file", "delete", "adjust"};
    static const char *const gaps[] = {" ", "", "\t", "  "};
    line += pick(keywords);
    line += pick(gaps);
    line += "{";
    line += pick(words);
    line += "}";
}

void make_line(std::string &line)
{
    line.clear();
    const unsigned kind = below(100);
    if (kind < 8) {
        add_comment(line); // a full-line comment
    } else if (kind < 11) {
        line += one_in(2) ? "    " : "\t";
        add_comment(line);
    } else if (kind < 17) {
        line += one_in(3) ? " \t" : ""; // a blank line, now and then with blanks on it
    } else if (kind < 19) {
        add_directive(line);
    } else {
        if (one_in(6)) {
            line += one_in(2) ? "  " : "\t";
        }
        add_list(line, 1 + below(one_in(20000) ? 300 : 7));
        if (one_in(6)) {
            line += one_in(2) ? "  " : " ";
            add_comment(line);
        } else if (one_in(10)) {
            line += one_in(2) ? " " : "\t ";
        }
    }
    line += '\n';
}

bool write_corpus(const char *path, uint64_t bytes)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        perror(path);
        return false;
    }
    std::string line;
    for (uint64_t written = 0; written < bytes; written += line.size()) {
        make_line(line);
        if (line.size() > 4000) { // stay under the line limit so every mode reads it all
            line.resize(3999);
            line += '\n';
        }
        (void)fwrite(line.data(), 1, line.size(), file);
    }
    return fclose(file) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 && argc != 4) {
        (void)fprintf(stderr, "usage: make_corpus BYTES FILE | make_corpus BYTES DIR COUNT\n");
        return 2;
    }
    const uint64_t bytes = strtoull(argv[1], nullptr, 10);
    if (argc == 3) {
        return write_corpus(argv[2], bytes) ? 0 : 1;
    }
    const unsigned long count = strtoul(argv[3], nullptr, 10);
    for (unsigned long i = 0; i < count; i++) {
        const std::string path = std::string(argv[2]) + "/" + std::to_string(100000 + i) + ".conf";
        if (!write_corpus(path.c_str(), bytes)) {
            return 1;
        }
    }
    return 0;
}
