// SPDX-License-Identifier: MIT
// The iterator of every ordered container (pr::map, pr::set,
// pr::intrusive_set): one node pointer, moved by the balancing core's
// in-order and rank steps.
#ifndef PRTREE_PR_DETAIL_TREE_ITERATOR_HPP
#define PRTREE_PR_DETAIL_TREE_ITERATOR_HPP

#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>

#include "pr/detail/tree_node.hpp"

namespace pr {
namespace detail {

template <class Traits, class Compare>
class ordered_core;

/// @cond PRTREE_INTERNAL
// How an iterator reaches the element of a node: the value inside the typed
// tree's node. The intrusive set has its own, from a link to the object
// around it.
template <class V>
struct node_value {
    using node = node_base;
    using value_type = V;
    static V &value(node_base *n) noexcept { return static_cast<value_node<V> *>(n)->value; }
};
/// @endcond

/// The iterator of the ordered containers: bidirectional, plus moves by rank
/// and distances in O(log n). It stays valid until its element is erased,
/// and follows its element through swap and move of the container; an end()
/// iterator belongs to the container object it came from.
//
// It holds one node: an element, or the container's header for end(). Every
// move goes through the links and weights, which lead to the header of
// whichever container holds the node now.
// `ValueTraits` gives the link type (`node`), the element type and the
// element of a node.
template <class ValueTraits, bool Const>
class tree_iterator {
    template <class, class>
    friend class ordered_core;
    friend class tree_iterator<ValueTraits, !Const>;

    using node = typename ValueTraits::node;
    using V = typename ValueTraits::value_type;

    node *n_ = nullptr;

    explicit tree_iterator(node *n) noexcept : n_(n) {}

public:
    /// Bidirectional: the O(log n) moves by rank do not make it random-access.
    using iterator_category = std::bidirectional_iterator_tag;
    /// The element type.
    using value_type = V;
    /// Signed distance type.
    using difference_type = std::ptrdiff_t;
    /// Pointer to the element.
    using pointer = std::conditional_t<Const, const V *, V *>;
    /// Reference to the element.
    using reference = std::conditional_t<Const, const V &, V &>;

    /// A singular iterator, to be assigned before use.
    tree_iterator() noexcept = default;

    /// An iterator converted to a const_iterator.
    template <bool C = Const, class = std::enable_if_t<C>>
    tree_iterator(const tree_iterator<ValueTraits, false> &it) noexcept : n_(it.n_) {}

    /// The element. O(1).
    reference operator*() const noexcept { return ValueTraits::value(n_); }
    /// Pointer to the element. O(1).
    pointer operator->() const noexcept { return std::addressof(ValueTraits::value(n_)); }

    /// Steps to the next element (or end()): amortized O(1), O(log n) at worst.
    tree_iterator &operator++() noexcept {
        n_ = next(n_);
        return *this;
    }
    /// @overload
    tree_iterator operator++(int) noexcept {
        tree_iterator t = *this;
        n_ = next(n_);
        return t;
    }
    // From end() the cached last element, rather than a descent from the
    // root: the header is the only node without a parent.
    /// Steps to the previous element; from end() to the largest, in O(1).
    tree_iterator &operator--() noexcept {
        n_ = n_->parent ? prev(n_) : static_cast<basic_header<node> *>(n_)->rightmost;
        return *this;
    }
    /// @overload
    tree_iterator operator--(int) noexcept {
        tree_iterator t = *this;
        --*this;
        return t;
    }

    /// Moves by `d` positions in O(log n), by rank; landing one past the largest element gives
    /// end(). Moving further is undefined, as for std::map.
    tree_iterator &operator+=(difference_type d) noexcept {
        // A few steps are cheaper along the links than through the root.
        if (d >= 0 && d <= 2) {
            while (d--)
                ++*this;
        } else if (d < 0 && d >= -2) {
            while (d++)
                --*this;
        } else {
            n_ = detail::advance(n_, d);
        }
        return *this;
    }
    /// Moves back by `d` positions, as `*this += -d`.
    tree_iterator &operator-=(difference_type d) noexcept { return *this += -d; }
    /// The iterator `d` positions away. O(log n).
    friend tree_iterator operator+(tree_iterator it, difference_type d) noexcept {
        return it += d;
    }
    /// @overload
    friend tree_iterator operator+(difference_type d, tree_iterator it) noexcept {
        return it += d;
    }
    /// The iterator `d` positions back. O(log n).
    friend tree_iterator operator-(tree_iterator it, difference_type d) noexcept {
        return it -= d;
    }

    /// The distance from `b` to `a`, by rank, in O(log n); both must be of the same container.
    friend difference_type operator-(const tree_iterator &a, const tree_iterator &b) noexcept {
        return difference_type(detail::rank<node>(a.n_)) -
               difference_type(detail::rank<node>(b.n_));
    }

    /// Whether both point to the same element (or both are the same end()).
    friend bool operator==(const tree_iterator &a, const tree_iterator &b) noexcept {
        return a.n_ == b.n_;
    }
    /// Whether they differ.
    friend bool operator!=(const tree_iterator &a, const tree_iterator &b) noexcept {
        return a.n_ != b.n_;
    }
};

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_TREE_ITERATOR_HPP
