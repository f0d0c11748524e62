// SPDX-License-Identifier: MIT
// Shared pieces of the prtree command: errors with their exit codes, and the
// shape report printed by both subcommands.
#ifndef PRTREE_TOOLS_CLI_HPP
#define PRTREE_TOOLS_CLI_HPP

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "pr/detail/bulk.hpp"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace cli {

// Exit codes of the command.
enum Exit : int { exit_ok = 0, exit_failure = 1, exit_usage = 2 };

// A mistake on the command line or in the keys given: exit 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file that cannot be read, a failed write, no memory: exit 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How far `actual` lies above `best`, as "+12.5%". Both zero is "+0.0%".
inline std::string percent_above(unsigned long long actual, unsigned long long best) {
    char buf[64];
    const double pct =
        best == 0 ? 0.0 : (static_cast<double>(actual) - static_cast<double>(best)) * 100.0 /
                              static_cast<double>(best);
    std::snprintf(buf, sizeof buf, "%+.1f%%", pct);
    return buf;
}

// The statistics block: count, heights and internal path length, each of the
// two measured against the best any binary tree of that many nodes can do.
inline void print_stats(std::FILE *out, const char *count_label, unsigned long long count,
                        unsigned long long height, unsigned long long mheight,
                        unsigned long long pathlen) {
    const unsigned long long best_h = pr::detail::least_height(count);
    const unsigned long long best_p = pr::detail::least_path_length(count);
    std::fprintf(out, "%s: %llu\n", count_label, count);
    std::fprintf(out, "height: %llu (optimum %llu, %s)\n", height, best_h,
                 percent_above(height, best_h).c_str());
    std::fprintf(out, "minimum height: %llu\n", mheight);
    std::fprintf(out, "internal path length: %llu (optimum %llu, %s)\n", pathlen, best_p,
                 percent_above(pathlen, best_p).c_str());
}

// A person who runs a subcommand without arguments at a terminal would
// otherwise face a silent wait: say what it is reading. Pipes and files get
// no such line.
inline void note_reading_stdin(const char *where, const char *what) {
#if defined(__unix__) || defined(__APPLE__)
    if (isatty(STDIN_FILENO))
        std::fprintf(stderr, "%s: reading %s from standard input (end with Ctrl-D)\n", where,
                     what);
#else
    (void)where;
    (void)what;
#endif
}

// Subcommands: each takes its arguments after the subcommand name and
// returns the exit code, throwing UsageError or Failure on errors.
int run_shape(int argc, char **argv);
int run_words(int argc, char **argv);

extern const char shape_help[];
extern const char words_help[];

}  // namespace cli

#endif  // PRTREE_TOOLS_CLI_HPP
