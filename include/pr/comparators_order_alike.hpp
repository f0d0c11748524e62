// SPDX-License-Identifier: MIT
// Said first, and the rest skipped, so that a C++14 compile stops with this
// one error rather than a page of them from the C++17 code below.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/comparators_order_alike.hpp> needs C++17 or later (e.g. -std=c++17)"
#else
// pr::comparators_order_alike: whether two objects of one comparator type
// always order keys alike, which decides how the set algebra of two
// containers of one type walks them (see docs/cpp.md).
#ifndef PRTREE_PR_COMPARATORS_ORDER_ALIKE_HPP
#define PRTREE_PR_COMPARATORS_ORDER_ALIKE_HPP

#include <type_traits>

namespace pr {

/// Whether any two objects of the comparator type `C` order keys alike. Set algebra between two
/// containers of one type (merge, intersect, subtract, join) walks both trees at once, taking
/// one's order for the other's, only where this holds; elsewhere it takes a path that is right
/// under the target's comparator whatever order the other keeps (see docs/cpp.md). True for
/// empty classes (std::less, std::greater, captureless lambdas); function pointers are compared
/// by value instead. Specialise it as `std::true_type` for a comparator with state that never
/// changes the order (a counter, a cache, a locale always the same).
template <class C>
struct comparators_order_alike : std::is_empty<C> {};

namespace detail {

// Whether the comparators `a` and `b` are known to order alike.
template <class C>
bool order_alike(const C &a, const C &b) {
    if constexpr (comparators_order_alike<C>::value)
        return true;
    else if constexpr (std::is_pointer<C>::value &&
                       std::is_function<std::remove_pointer_t<C>>::value)
        return a == b;
    else
        return (void)a, (void)b, false;
}

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_COMPARATORS_ORDER_ALIKE_HPP

#endif  // C++17
