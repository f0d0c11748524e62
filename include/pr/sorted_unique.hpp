// SPDX-License-Identifier: MIT
// Said first, and the rest skipped, so that a C++14 compile stops with this
// one error rather than a page of them from the C++17 code below.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/sorted_unique.hpp> needs C++17 or later (e.g. -std=c++17)"
#else
// pr::sorted_unique: the tag of the constructors of pr::map and pr::set that
// take input already in strictly ascending key order; pr::sorted_equivalent,
// that of pr::multimap and pr::multiset, for ascending input with repeats.
#ifndef PRTREE_PR_SORTED_UNIQUE_HPP
#define PRTREE_PR_SORTED_UNIQUE_HPP

namespace pr {

/// Tag for the constructors that take input already in strictly ascending key
/// order (the caller's promise, checked on the way at no extra cost), as
/// C++23's flat_map spells it.
struct sorted_unique_t {
    explicit sorted_unique_t() = default;
};
/// The value of the tag: `pr::map<int, int> m(pr::sorted_unique, first, last);`.
inline constexpr sorted_unique_t sorted_unique{};

/// Tag for the constructors of the multi containers that take input already
/// in ascending key order with repeats allowed (no key before the one in
/// front of it; the caller's promise, checked on the way), as C++23's
/// flat_multimap spells it.
struct sorted_equivalent_t {
    explicit sorted_equivalent_t() = default;
};
/// The value of the tag: `pr::multiset<int> s(pr::sorted_equivalent, first, last);`.
inline constexpr sorted_equivalent_t sorted_equivalent{};

}  // namespace pr

#endif  // PRTREE_PR_SORTED_UNIQUE_HPP

#endif  // C++17
