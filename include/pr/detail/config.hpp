// SPDX-License-Identifier: MIT
// Build macros shared by the balancing core, the C module and the typed
// containers. Each has a plain fallback, so any C++17 compiler builds the
// library; gcc and clang get the hints.
#ifndef PRTREE_PR_DETAIL_CONFIG_HPP
#define PRTREE_PR_DETAIL_CONFIG_HPP

#include <cassert>
#include <cstdint>

// Branch hint for the rare case.
#if defined(__GNUC__) || defined(__clang__)
#  define PRTREE_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#  define PRTREE_UNLIKELY(x) (x)
#endif

// Asks the cache for the line holding `p`. A hint only: it never faults,
// and compiles to nothing where the builtin is missing.
#if defined(__GNUC__) || defined(__clang__)
#  define PRTREE_PREFETCH(p) __builtin_prefetch(p)
#else
#  define PRTREE_PREFETCH(p) ((void)0)
#endif

// The index of the highest set bit of a non-zero `x`.
#if defined(__GNUC__) || defined(__clang__)
#  define PRTREE_HIGHEST_BIT(x) (63u - static_cast<unsigned>(__builtin_clzll(x)))
#else
#  define PRTREE_HIGHEST_BIT(x) (::pr::detail::highest_bit_plain(x))
namespace pr {
namespace detail {
inline unsigned highest_bit_plain(std::uint64_t x) noexcept {
    unsigned d = 0;
    while (x >>= 1)
        ++d;
    return d;
}
}  // namespace detail
}  // namespace pr
#endif

// The core's own preconditions and bounds (a rotation's child, the nesting
// of the rebalancing loop, the load's stack): checked in debug builds only,
// as they cost a test in the innermost loops and no caller can break them
// without first corrupting a tree.
#define PRTREE_ASSERT(cond) assert(cond)

// Rotation counting for the benchmarks only; the shipped library never
// defines PRTREE_COUNT_ROTATIONS, so the hook costs nothing there.
#ifdef PRTREE_COUNT_ROTATIONS
extern "C" unsigned long long prtree_rotation_count;
#  define PRTREE_ROTATION_HOOK() (++prtree_rotation_count)
#else
#  define PRTREE_ROTATION_HOOK() ((void)0)
#endif

// Three-way comparison of whole containers, as the standard containers
// have it from C++20 on: operator<=> and operator== there, the four
// relational operators (then rewritten from <=>) only before.
#if defined(__has_include)
#  if __has_include(<version>)
#    include <version>
#  endif
#endif
#if defined(__cpp_impl_three_way_comparison) && __cpp_impl_three_way_comparison >= 201907L && \
    defined(__cpp_lib_three_way_comparison) && __cpp_lib_three_way_comparison >= 201907L
#  define PRTREE_THREE_WAY 1
#endif

// Exceptions, or none. Built with -fno-exceptions (or with
// PRTREE_NO_EXCEPTIONS defined), the containers do what libstdc++'s do
// there: where an exception would be thrown, one line naming it goes to
// stderr and the program aborts; the handlers, which only restore a valid
// state before passing an exception on, are compiled out with it. User
// callbacks cannot throw in such a build, so nothing is lost.
//
//     PRTREE_TRY { ... } PRTREE_CATCH_ALL { ...; PRTREE_RETHROW; }
//     PRTREE_THROW(std::length_error, "pr container: too many elements");
#if !defined(PRTREE_NO_EXCEPTIONS) && \
    !(defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND))
#  define PRTREE_NO_EXCEPTIONS 1
#endif

#ifdef PRTREE_NO_EXCEPTIONS
#  include <cstdio>
#  include <cstdlib>
namespace pr {
namespace detail {
// Out of line in effect (cold, never inlined into the fast paths).
[[noreturn]] inline void abort_instead_of_throw(const char *type, const char *what) noexcept {
    std::fprintf(stderr, "prtree: %s: %s (built without exceptions: aborting)\n", type, what);
    std::fflush(stderr);
    std::abort();
}
}  // namespace detail
}  // namespace pr
#  define PRTREE_TRY if (true)
#  define PRTREE_CATCH_ALL else
#  define PRTREE_RETHROW std::abort()
#  define PRTREE_THROW(type, what) ::pr::detail::abort_instead_of_throw(#type, what)
#else
#  define PRTREE_TRY try
#  define PRTREE_CATCH_ALL catch (...)
#  define PRTREE_RETHROW throw
#  define PRTREE_THROW(type, what) throw type(what)
#endif

#endif  // PRTREE_PR_DETAIL_CONFIG_HPP
