// SPDX-License-Identifier: MIT
// Said first, and the rest skipped, so that a C++14 compile stops with this
// one error rather than a page of them from the C++17 code below.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/container_ops.hpp> needs C++17 or later (e.g. -std=c++17)"
#else
// What pr::map, pr::set, pr::multimap and pr::multiset share as free
// functions: the comparisons of whole containers and erase_if. They take
// the containers' common base, so one template serves all four (deduction
// sees through to a base class), and
// argument-dependent lookup finds them in pr, as it finds std::erase_if for
// std::map.
#ifndef PRTREE_PR_CONTAINER_OPS_HPP
#define PRTREE_PR_CONTAINER_OPS_HPP

#include <algorithm>

#include "pr/detail/tree.hpp"

#ifdef PRTREE_THREE_WAY
#  include <compare>
#endif

namespace pr {

#ifdef PRTREE_THREE_WAY
namespace detail {
// The standard's synth-three-way: the elements' own <=> where they have
// one, else an order built from their <, as std::map compares with.
struct synth_three_way {
    template <class T>
    constexpr auto operator()(const T &a, const T &b) const {
        if constexpr (std::three_way_comparable<T>)
            return a <=> b;
        else
            return a < b   ? std::weak_ordering::less
                   : b < a ? std::weak_ordering::greater
                           : std::weak_ordering::equivalent;
    }
};
template <class T>
using synth_three_way_result =
    decltype(synth_three_way()(std::declval<const T &>(), std::declval<const T &>()));

}  // namespace detail
#endif

/// Whether both hold equal elements in the same order. O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
bool operator==(const detail::tree<K, V, KO, C, A, M, U> &a,
                const detail::tree<K, V, KO, C, A, M, U> &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
#ifdef PRTREE_THREE_WAY
/// Lexicographical three-way comparison of the elements, by their `<=>` or else their `<`
/// (C++20; `<`, `>`, `<=`, `>=` and `!=` are rewritten from it and from `==`). O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
detail::synth_three_way_result<V> operator<=>(const detail::tree<K, V, KO, C, A, M, U> &a,
                                              const detail::tree<K, V, KO, C, A, M, U> &b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end(),
                                                  detail::synth_three_way());
}
#else
/// Whether the contents differ. O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
bool operator!=(const detail::tree<K, V, KO, C, A, M, U> &a,
                const detail::tree<K, V, KO, C, A, M, U> &b) {
    return !(a == b);
}
/// Lexicographical comparison of the elements. O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
bool operator<(const detail::tree<K, V, KO, C, A, M, U> &a,
               const detail::tree<K, V, KO, C, A, M, U> &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}
/// Lexicographical comparison of the elements. O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
bool operator>(const detail::tree<K, V, KO, C, A, M, U> &a,
               const detail::tree<K, V, KO, C, A, M, U> &b) {
    return b < a;
}
/// Lexicographical comparison of the elements. O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
bool operator<=(const detail::tree<K, V, KO, C, A, M, U> &a,
                const detail::tree<K, V, KO, C, A, M, U> &b) {
    return !(b < a);
}
/// Lexicographical comparison of the elements. O(n).
template <class K, class V, class KO, class C, class A, bool M, bool U>
bool operator>=(const detail::tree<K, V, KO, C, A, M, U> &a,
                const detail::tree<K, V, KO, C, A, M, U> &b) {
    return !(a < b);
}
#endif  // PRTREE_THREE_WAY


/// Removes the elements that satisfy `pred`; returns how many. O(n log n) at
/// worst; iterators to the other elements stay valid.
template <class K, class V, class KO, class C, class A, bool M, bool U, class Pred>
typename detail::tree<K, V, KO, C, A, M, U>::size_type erase_if(detail::tree<K, V, KO, C, A, M, U> &c,
                                                             Pred pred) {
    const auto before = c.size();
    for (auto it = c.begin(); it != c.end();) {
        if (pred(*it))
            it = c.erase(it);
        else
            ++it;
    }
    return before - c.size();
}

}  // namespace pr

#endif  // PRTREE_PR_CONTAINER_OPS_HPP

#endif  // C++17
