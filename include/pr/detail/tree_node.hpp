// SPDX-License-Identifier: MIT
// The nodes of the typed tree: the links and weight the balancing core works
// on, the node that adds a value, and the containers' header node.
#ifndef PRTREE_PR_DETAIL_TREE_NODE_HPP
#define PRTREE_PR_DETAIL_TREE_NODE_HPP

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pr/detail/balance.hpp"

namespace pr {
namespace detail {

// Links and the weights of the two subtrees; the value lives in the derived
// node. balance.hpp works
// on this type alone, so its templates are instantiated once per program
// rather than once per value type.
//
// The child links come last so that they sit right before the value: a
// descent reads llink or rlink and the key, and these 24 bytes share a
// cache line more often than when the counters sit between them. The C
// module's node (src/pr_tree.cpp) and pr_link order their fields otherwise,
// each for its own reason given beside it; the balancing and search
// templates take any of the three, so the orders cost no second copy of the
// algorithms, only one instantiation per link type.
struct node_base {
    node_base *parent;
    std::uint32_t lweight;  // weight of the left subtree (its nodes + 1)
    std::uint32_t rweight;  // weight of the right subtree
    node_base *llink;
    node_base *rlink;
};

// The value sits in a union so that the allocator constructs it separately
// from the node's storage (allocator_traits::construct on the member).
template <class V>
struct value_node : node_base {
    union {
        V value;
    };
    value_node() noexcept {}
    ~value_node() {}
};

// Destroys the value of a node that the node allocator `na` made and frees
// the node; the containers and the node handles release nodes this way.
template <class NodeAlloc>
void release_node(NodeAlloc &na, node_base *b) noexcept {
    using traits = std::allocator_traits<NodeAlloc>;
    using node = typename traits::value_type;
    node *n = static_cast<node *>(b);
    traits::destroy(na, std::addressof(n->value));
    n->~node();
    traits::deallocate(na, std::pointer_traits<typename traits::pointer>::pointer_to(*n), 1);
}

// The container's own node, where every in-order walk ends: end() points
// here. Its left link is the root and the root's parent link points back to
// it; its right link stays null and its parent null, which is how it is told
// apart from the elements.
//
//          header        lweight = weight(root) = size + 1, rweight = 1
//          /
//       root
//       /  \     the elements
//     ...  ...
//
// So the core's unchanged steps treat it as one more node: next() of the
// largest element climbs out of the root's left-child side and lands here,
// rank(header) is size, and select(header, size) is the header, so stepping
// by rank onto end() and back needs no special case. An iterator is then a
// single pointer that never names its container, and moving or swapping the
// containers only repoints the root's parent: element iterators follow their
// elements, as std::map's do.
//
// The first and last elements are cached (the header itself when empty), so
// that begin() and --end() cost nothing. `N` is the link type of the
// container's nodes: node_base for the typed tree, pr_link for the
// intrusive set.
template <class N>
struct basic_header : N {
    N *leftmost;
    N *rightmost;

    basic_header() noexcept { reset(); }
    basic_header(const basic_header &) = delete;
    basic_header &operator=(const basic_header &) = delete;

    N *root() const noexcept { return this->llink; }
    N *end_node() const noexcept { return const_cast<N *>(static_cast<const N *>(this)); }
    // The left counter is size + 1 (counters are 32-bit; max_size keeps the
    // header's whole weight, size + 2, in range).
    std::size_t size() const noexcept { return this->lweight - 1u; }

    void reset() noexcept {
        this->parent = this->llink = this->rlink = nullptr;
        this->lweight = this->rweight = 1;
        leftmost = rightmost = end_node();
    }

    // Hangs a detached tree (root->parent null, or no tree at all) below the
    // header, replacing what was there without releasing it.
    void adopt(N *r) noexcept {
        if (!r) {
            reset();
            return;
        }
        this->llink = r;
        r->parent = end_node();
        this->lweight = weight(r);
        this->rweight = 1;
        leftmost = detail::leftmost(r);
        rightmost = detail::rightmost(r);
    }

    // Takes the tree from the header `o`, which is left empty.
    void take(basic_header &o) noexcept {
        if (!o.llink) {
            reset();
            return;
        }
        this->llink = o.llink;
        this->llink->parent = end_node();
        this->lweight = o.lweight;
        this->rweight = o.rweight;
        leftmost = o.leftmost;
        rightmost = o.rightmost;
        o.reset();
    }

    void swap(basic_header &o) noexcept {
        basic_header t;
        t.take(o);
        o.take(*this);
        take(t);
    }

    // Unhooks the tree and returns its root (parent null), leaving the
    // header empty.
    N *release() noexcept {
        N *r = this->llink;
        if (r)
            r->parent = nullptr;
        reset();
        return r;
    }
};

using tree_header = basic_header<node_base>;

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_TREE_NODE_HPP
