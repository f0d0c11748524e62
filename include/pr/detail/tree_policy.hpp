// SPDX-License-Identifier: MIT
// Small policies of the typed tree: how a stored value yields its key,
// which comparisons are cheap enough to test equality on the way down, and
// the empty-base holder that lets stateless comparators and allocators take
// no room.
#ifndef PRTREE_PR_DETAIL_TREE_POLICY_HPP
#define PRTREE_PR_DETAIL_TREE_POLICY_HPP

#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "pr/comparators_order_alike.hpp"

namespace pr {
namespace detail {

// Key extraction policies.
struct identity_key {
    template <class V>
    const V &operator()(const V &v) const noexcept {
        return v;
    }
};

struct first_key {
    template <class P>
    const typename P::first_type &operator()(const P &p) const noexcept {
        return p.first;
    }
};

// Comparisons that cost next to nothing: built-in keys under the standard
// function objects. For these an extra comparison per level is cheaper than
// the cache misses of the levels it lets a lookup skip.
template <class Key, class Compare>
struct cheap_compare
    : std::integral_constant<bool,
                             (std::is_arithmetic<Key>::value || std::is_pointer<Key>::value) &&
                                 (std::is_same<Compare, std::less<Key>>::value ||
                                  std::is_same<Compare, std::greater<Key>>::value ||
                                  std::is_same<Compare, std::less<>>::value ||
                                  std::is_same<Compare, std::greater<>>::value)> {};

// Empty-base holder so that stateless comparators and allocators take no
// room.
template <class T, int Tag, bool = std::is_empty<T>::value && !std::is_final<T>::value>
struct ebo {
    T value_;
    ebo() = default;
    template <class U>
    explicit ebo(U &&u) : value_(std::forward<U>(u)) {}
    T &get() noexcept { return value_; }
    const T &get() const noexcept { return value_; }
};

template <class T, int Tag>
struct ebo<T, Tag, true> : private T {
    ebo() = default;
    template <class U>
    explicit ebo(U &&u) : T(std::forward<U>(u)) {}
    T &get() noexcept { return *this; }
    const T &get() const noexcept { return *this; }
};

// What the deduction guides of pr::map and pr::set need to know, as the
// standard containers' guides do: whether a type is an input iterator or an
// allocator (so that a comparator is not taken for an allocator), and the
// key and mapped types of a range of pairs.
template <class It, class = void>
struct is_input_iterator : std::false_type {};
template <class It>
struct is_input_iterator<
    It, std::enable_if_t<std::is_convertible<typename std::iterator_traits<It>::iterator_category,
                                             std::input_iterator_tag>::value>> : std::true_type {};

template <class A, class = void>
struct is_allocator : std::false_type {};
template <class A>
struct is_allocator<A, std::void_t<typename A::value_type,
                                   decltype(std::declval<A &>().allocate(std::size_t{}))>>
    : std::true_type {};

template <class It>
using iter_value_t = typename std::iterator_traits<It>::value_type;
template <class It>
using iter_key_t = std::remove_const_t<typename iter_value_t<It>::first_type>;
template <class It>
using iter_mapped_t = typename iter_value_t<It>::second_type;
template <class It>
using iter_alloc_value_t = std::pair<const iter_key_t<It>, iter_mapped_t<It>>;

template <bool B>
using require = std::enable_if_t<B, int>;

// C++20's std::type_identity_t: a parameter of this type takes no part in
// deduction, so (container, allocator) deduces from the container alone and
// the allocator argument need only convert, as with the standard containers.
template <class T>
struct type_identity {
    using type = T;
};
template <class T>
using type_identity_t = typename type_identity<T>::type;

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_TREE_POLICY_HPP
