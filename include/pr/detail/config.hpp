// SPDX-License-Identifier: MIT
// Build macros shared by the balancing core, the C module and the typed
// containers. Each has a plain fallback, so any C++17 compiler builds the
// library; gcc and clang get the hints.
#ifndef PRTREE_PR_DETAIL_CONFIG_HPP
#define PRTREE_PR_DETAIL_CONFIG_HPP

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

// Rotation counting for the benchmarks only; the shipped library never
// defines PRTREE_COUNT_ROTATIONS, so the hook costs nothing there.
#ifdef PRTREE_COUNT_ROTATIONS
extern "C" unsigned long long prtree_rotation_count;
#  define PRTREE_ROTATION_HOOK() (++prtree_rotation_count)
#else
#  define PRTREE_ROTATION_HOOK() ((void)0)
#endif

#endif  // PRTREE_PR_DETAIL_CONFIG_HPP
