// SPDX-License-Identifier: MIT
// prtree: shows what a path-reduction tree does with your keys, and counts
// words with one.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "cli.hpp"
#include "show.hpp"
#include "pr_tree.h"

namespace {

const char main_help[] =
    "Usage: prtree COMMAND [OPTION]... [ARG]...\n"
    "       prtree --help | --version\n"
    "\n"
    "Commands:\n"
    "  shape [--ascii | --dot] [--remove KEYS]... [--rebalance] [KEY ...]\n"
    "        insert keys (A..B for a range) into a path-reduction tree,\n"
    "        optionally remove some and rebalance, and draw the tree with\n"
    "        its statistics\n"
    "  words [--top N] [--by count|key] [FILE ...]\n"
    "        count the words of files or standard input\n"
    "\n"
    "'prtree COMMAND --help' describes a command.\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
    "2 for a usage error.\n"
    "\n"
    "Example: prtree shape 1..31\n";

// Prints to stderr and hands back exit code 2, so callers can report and return in one statement.
// where also forms the hint: "prtree shape" gives "try 'prtree shape --help'".
int usage_error(const char *where, const std::string &what) {
    std::fprintf(stderr, "%s: %s (try '%s --help')\n", where, what.c_str(), where);
    return cli::exit_usage;
}

// Every run ends here: output that could not be written (a full disk, a
// closed pipe, `> /dev/full`) is an error whatever was printed, help and
// version included.
int finish(const char *where, int rc) {
    // stdout may be buffered, so a write error can first appear on this flush; ferror also catches
    // one from an earlier write. Without the check a run could exit with 0 after losing output.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", where,
                     std::strerror(errno));
        return cli::exit_failure;
    }
    return rc;
}

}  // namespace

int main(int argc, char **argv) {
    // Must come before argv[1] is read.
    if (argc < 2)
        return usage_error("prtree", "no command given");
    const std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h") {
        std::fputs(main_help, stdout);
        return finish("prtree", cli::exit_ok);
    }
    if (cmd == "--version") {
        std::printf("prtree %s\n", PRTREE_VERSION_STRING);
        return finish("prtree", cli::exit_ok);
    }

    // Both subcommand branches set run and where together and the others return, so neither is
    // null at the call.
    int (*run)(int, char **) = nullptr;
    const char *where = nullptr;
    if (cmd == "shape") {
        run = cli::run_shape;
        where = "prtree shape";
    } else if (cmd == "words") {
        run = cli::run_words;
        where = "prtree words";
    } else if (!cmd.empty() && cmd[0] == '-') {
        // An empty command skips this branch, since cmd[0] is looked at only after the empty
        // check, and is reported below as '""'.
        return usage_error("prtree", "unknown option " + cli::in_quotes(cmd));
    } else {
        return usage_error("prtree", "unknown command " + cli::in_quotes(cmd));
    }

    // Each handler below returns, so rc is set whenever the final finish is reached.
    int rc;
    try {
        // Drops the program name and the subcommand: for "prtree shape 1..31" run gets argc 1 and
        // argv[0] "1..31".
        rc = run(argc - 2, argv + 2);
    } catch (const cli::UsageError &e) {
        return usage_error(where, e.what());
    } catch (const cli::Failure &e) {
        std::fprintf(stderr, "%s: %s\n", where, e.what());
        return cli::exit_failure;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "%s: out of memory\n", where);
        return cli::exit_failure;
    }
    return finish(where, rc);
}
