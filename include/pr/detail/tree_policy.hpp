// Small policies of the typed tree: how a stored value yields its key,
// which comparisons are cheap enough to test equality on the way down, and
// the empty-base holder that lets stateless comparators and allocators take
// no room.
#ifndef PRTREE_PR_DETAIL_TREE_POLICY_HPP
#define PRTREE_PR_DETAIL_TREE_POLICY_HPP

#include <functional>
#include <type_traits>
#include <utility>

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

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_TREE_POLICY_HPP
