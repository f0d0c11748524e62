// Positional helpers for the typed containers, built on balance.hpp.
//
// Like balance.hpp these look at links and weights only. They differ from
// rank() and advance() there in which weights they read: only those of the
// nodes on the path between a node and the root, never those of the
// siblings beside it. In a tree larger than the cache each sibling is a
// memory access of its own, so this saves about one miss per level.
#ifndef PRTREE_PR_DETAIL_ORDER_HPP
#define PRTREE_PR_DETAIL_ORDER_HPP

#include <cstddef>
#include <cstdint>

#include "pr/detail/balance.hpp"

namespace pr {
namespace detail {

// The root of the tree that holds `n`.
template <class N>
inline const N *root_of(const N *n) noexcept {
    while (n->parent)
        n = n->parent;
    return n;
}

// Number of nodes before `n` in key order. Climbing from a right child c to
// its parent p passes p and p's left subtree, weight(p) - weight(c) nodes;
// the start counts n's left subtree as weight(n) - weight(n->rlink) - 1.
// `root` receives the root reached.
template <class N>
inline std::size_t rank_along_path(const N *n, const N **root) noexcept {
    std::size_t r = n->weight - weight(n->rlink) - 1u;
    for (const N *p = n->parent; p; n = p, p = p->parent)
        r += p->rlink == n ? p->weight - n->weight : 0u;  // a select, not a branch
    *root = n;
    return r;
}

template <class N>
inline std::size_t rank_along_path(const N *n) noexcept {
    const N *root;
    return rank_along_path(n, &root);
}

// `n` moved by `delta` positions (negative: backwards), or null when the
// target lies outside the tree. One climb and one descent.
template <class N>
inline N *advance_along_path(N *n, std::ptrdiff_t delta) noexcept {
    const N *root;
    const std::size_t r = rank_along_path<N>(n, &root);
    const std::size_t size = root->weight - 1u;
    if (delta < 0) {
        const std::size_t back = std::size_t(0) - std::size_t(delta);
        return back > r ? nullptr : const_cast<N *>(select(root, r - back));
    }
    const std::size_t fwd = std::size_t(delta);
    return fwd >= size - r ? nullptr : const_cast<N *>(select(root, r + fwd));
}

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_ORDER_HPP
