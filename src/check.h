/* SPDX-License-Identifier: MIT */
// Precondition checks and internal invariants, always compiled in whatever
// NDEBUG says.
#ifndef PRTREE_SRC_CHECK_H
#define PRTREE_SRC_CHECK_H

#include "pr/detail/config.hpp"

// The failure line names the source file by its base name only, so that
// messages do not depend on where the library was built.
#if defined(__FILE_NAME__)
#  define PR_FILE_NAME __FILE_NAME__
#else
#  define PR_FILE_NAME (pr_base_name(__FILE__))
constexpr const char *pr_base_name(const char *path) {
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}
#endif

// Writes the failure line to standard error and aborts.
[[noreturn]] void check_failed(const char *file, int line, const char *func,
                               const char *cond);

// The condition is turned into text where the caller wrote it, before any
// macro in it (NULL) is expanded.
#define PR_CHECK_AT(func, cond, text)                                   \
    do {                                                                \
        if (PRTREE_UNLIKELY(!(cond)))                                   \
            check_failed(PR_FILE_NAME, __LINE__, func, text);           \
    } while (0)

#define PR_CHECK(cond) PR_CHECK_AT(__func__, cond, #cond)

// An internal invariant, apart from the preconditions above: it can fail
// only when a tree record was corrupted (by a stray write, say), never
// through a caller's mistake in using the interface. Always compiled in like
// the checks and reported on the same line, naming `func`, the public
// operation that found it (the helper making it is shared by several).
#define PR_INVARIANT_FOR(func, cond) PR_CHECK_AT(func, cond, #cond)

#endif  // PRTREE_SRC_CHECK_H
