// SPDX-License-Identifier: MIT
// The word count as a C++ programmer would first write it, for comparison
// with `prtree words`: the same words (runs of ASCII letters, digits and
// apostrophes, lower-cased, apostrophes at either end dropped), counted in
// a std::map<std::string, size_t>, printed the same way (most frequent
// first, ties in key order). Reads standard input or the files named.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

void end_word(std::map<std::string, size_t> &counts, std::string &cur) {
    size_t lo = 0, hi = cur.size();
    while (lo < hi && cur[lo] == '\'')
        ++lo;
    while (hi > lo && cur[hi - 1] == '\'')
        --hi;
    if (lo < hi)
        ++counts[cur.substr(lo, hi - lo)];
    cur.clear();
}

void count(std::FILE *in, std::map<std::string, size_t> &counts) {
    std::string cur;
    for (int c; (c = std::getc(in)) != EOF;) {
        if (c >= 'A' && c <= 'Z')
            cur.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'')
            cur.push_back(static_cast<char>(c));
        else if (!cur.empty())
            end_word(counts, cur);
    }
    if (!cur.empty())
        end_word(counts, cur);
}

}  // namespace

int main(int argc, char **argv) {
    std::map<std::string, size_t> counts;
    if (argc < 2)
        count(stdin, counts);
    for (int i = 1; i < argc; ++i) {
        std::FILE *in = std::fopen(argv[i], "rb");
        if (!in) {
            std::perror(argv[i]);
            return 1;
        }
        count(in, counts);
        std::fclose(in);
    }
    std::vector<const std::pair<const std::string, size_t> *> order;
    order.reserve(counts.size());
    for (const auto &e : counts)
        order.push_back(&e);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto *a, const auto *b) { return a->second > b->second; });
    for (const auto *e : order)
        std::printf("%7zu %s\n", e->second, e->first.c_str());
    return 0;
}
