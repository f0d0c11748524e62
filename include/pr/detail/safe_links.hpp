// SPDX-License-Identifier: MIT
// The safe-link mode of the intrusive trees (C pr_link and pr::intrusive_set):
// whether it is on, and the one-line report of a misuse it catches.
//
// In safe mode a link knows whether it is in a tree: a link in no tree has
// both counters 0 (a linked one's subtrees weigh at least 1 each), every
// removal leaves it so, and
// insertion, removal and iterator_to check it, removal also checking that
// the link is in the tree it is removed from. PRTREE_SAFE_LINKS set to 1
// turns it on, 0 off; left undefined it follows NDEBUG, on when NDEBUG is
// not defined. For the C functions what counts is how the library was
// built, and their insertion check, which needs links that start zeroed,
// is made only when it is set to 1 explicitly (see pr_link.h); for
// pr::intrusive_set, whose links always start zeroed (C++ zeroes every
// pr_link it makes), it is how the code using it is compiled. One program
// should use one setting for pr::intrusive_set throughout.
#ifndef PRTREE_PR_DETAIL_SAFE_LINKS_HPP
#define PRTREE_PR_DETAIL_SAFE_LINKS_HPP

#include <cstdio>
#include <cstdlib>

#ifndef PRTREE_SAFE_LINKS
#  ifdef NDEBUG
#    define PRTREE_SAFE_LINKS 0
#  else
#    define PRTREE_SAFE_LINKS 1
#  endif
#endif

namespace pr {
namespace detail {

// Writes "WHERE: WHAT" as one line to standard error and aborts: a misuse
// of a link is a bug in the program, which must not go on with a tree that
// may already be corrupt.
[[noreturn]] inline void link_misuse(const char *where, const char *what) noexcept {
    std::fprintf(stderr, "%s: %s\n", where, what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_SAFE_LINKS_HPP
