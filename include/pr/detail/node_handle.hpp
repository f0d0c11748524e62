// SPDX-License-Identifier: MIT
// Node handles of pr::map and pr::set: the owner of one element taken out of
// a container by extract(), which insert() can hang into a container again
// without allocating or copying anything.
#ifndef PRTREE_PR_DETAIL_NODE_HANDLE_HPP
#define PRTREE_PR_DETAIL_NODE_HANDLE_HPP

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "pr/detail/tree_node.hpp"

namespace pr {
namespace detail {

template <class Key, class V, class KeyOf, class Compare, class Allocator, bool MutableValues,
          bool Unique>
class tree;

/// The member types a node handle names: `value_type` for a set's keys.
template <class V, bool IsMap>
struct node_handle_types {
    using value_type = V;  ///< The element type of the set.
};
/// The member types a node handle names: `key_type` and `mapped_type` for a
/// map's pairs.
template <class V>
struct node_handle_types<V, true> {
    using key_type = std::remove_const_t<typename V::first_type>;  ///< The map's key type.
    using mapped_type = typename V::second_type;                   ///< The map's mapped type.
};

/// A node handle, as std::map::node_type and std::set::node_type: it owns
/// one extracted element with the allocator it came from, or is empty.
/// Move-only; destroying a non-empty handle destroys the element and frees
/// its node through that allocator. `Node` is the container's node type.
template <class V, class Allocator, bool IsMap, class Node = value_node<V>>
class node_handle : public node_handle_types<V, IsMap> {
    template <class, class, class, class, class, bool, bool>
    friend class tree;

    using stored_node = Node;
    using alloc_traits = std::allocator_traits<Allocator>;
    using node_allocator = typename alloc_traits::template rebind_alloc<stored_node>;

    stored_node *node_ = nullptr;
    std::optional<Allocator> alloc_;

    // The tag keeps braced arguments of insert({k, v}) from ever reading as
    // this constructor's.
    struct adopt {};
    node_handle(adopt, stored_node *n, const Allocator &a) : node_(n), alloc_(a) {}

    // Gives the node back to a container; the handle is left empty.
    stored_node *release() noexcept {
        stored_node *n = node_;
        node_ = nullptr;
        alloc_.reset();
        return n;
    }

    void destroy() noexcept {
        // A handle with a node always has its allocator; testing both lets
        // GCC see that too (it cannot follow the pair through moves, and
        // warns of a maybe-uninitialized allocator in optimized builds).
        if (!node_ || !alloc_)
            return;
        node_allocator na(*alloc_);
        release_node(na, node_);
        node_ = nullptr;
    }

    // Allocators need not be assignable (std::pmr::polymorphic_allocator is
    // not), so the optional is rebuilt rather than assigned.
    static void move_alloc(std::optional<Allocator> &to, std::optional<Allocator> &from) noexcept {
        to.reset();
        if (from)
            to.emplace(std::move(*from));
        from.reset();
    }

public:
    /// The allocator type of the container the handle works with.
    using allocator_type = Allocator;

    /// An empty handle.
    constexpr node_handle() noexcept = default;
    /// Takes the element of `o`, which is left empty.
    node_handle(node_handle &&o) noexcept : node_(o.node_) {
        move_alloc(alloc_, o.alloc_);
        o.node_ = nullptr;
    }
    /// Destroys the element held (if any), then takes the element of `o`,
    /// which is left empty. The allocator is taken when this handle had
    /// none or the allocator propagates on move assignment.
    node_handle &operator=(node_handle &&o) noexcept {
        if (this == std::addressof(o))
            return *this;
        destroy();
        node_ = o.node_;
        o.node_ = nullptr;
        if (!alloc_ || alloc_traits::propagate_on_container_move_assignment::value)
            move_alloc(alloc_, o.alloc_);
        else
            o.alloc_.reset();
        if (!node_)
            alloc_.reset();
        return *this;
    }
    node_handle(const node_handle &) = delete;
    node_handle &operator=(const node_handle &) = delete;
    /// Destroys the element held (if any) and frees its node.
    ~node_handle() { destroy(); }

    /// Whether the handle holds no element.
    [[nodiscard]] bool empty() const noexcept { return node_ == nullptr; }
    /// Whether the handle holds an element.
    explicit operator bool() const noexcept { return node_ != nullptr; }
    /// The allocator of the container the element came from; the handle must
    /// not be empty.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 loses track of the optional's state across swaps and reports the
// engaged allocator as maybe uninitialized.
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    allocator_type get_allocator() const { return *alloc_; }
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic pop
#endif

    /// The key of a map's element, which may be changed before the handle is
    /// inserted again; the handle must not be empty.
    template <bool M = IsMap, class = std::enable_if_t<M>>
    typename node_handle_types<V, M>::key_type &key() const noexcept {
        return const_cast<typename node_handle_types<V, M>::key_type &>(node_->value.first);
    }
    /// The mapped value of a map's element; the handle must not be empty.
    template <bool M = IsMap, class = std::enable_if_t<M>>
    typename node_handle_types<V, M>::mapped_type &mapped() const noexcept {
        return node_->value.second;
    }
    /// A set's element; the handle must not be empty.
    template <bool M = IsMap, class = std::enable_if_t<!M>>
    V &value() const noexcept {
        return node_->value;
    }

    /// Exchanges the elements (and the allocators, when either handle is
    /// empty or the allocator propagates on swap).
    void swap(node_handle &o) noexcept {
        std::swap(node_, o.node_);
        if (!alloc_ || !o.alloc_ || alloc_traits::propagate_on_container_swap::value) {
            std::optional<Allocator> t;
            move_alloc(t, alloc_);
            move_alloc(alloc_, o.alloc_);
            move_alloc(o.alloc_, t);
        }
    }
    /// Exchanges the elements of two handles.
    friend void swap(node_handle &a, node_handle &b) noexcept { a.swap(b); }
};

/// What inserting a node handle returns, as std::map::insert_return_type:
/// where the element with that key is, whether the handle's element went in,
/// and the handle itself, empty unless the key was present.
template <class Iterator, class NodeType>
struct insert_return_type {
    Iterator position;  ///< The inserted element, the one that blocked it, or end().
    bool inserted;      ///< Whether the handle's element was inserted.
    NodeType node;      ///< Empty, or the element that was not inserted.
};

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_NODE_HANDLE_HPP
