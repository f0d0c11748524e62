// SPDX-License-Identifier: MIT
// What an augmented tree adds to the typed tree: a node that keeps a summary
// of its subtree after its value, and the update policy that keeps those
// summaries exact as balance.hpp and bulk.hpp change links.
//
// The typed tree picks its node and policy through node_layout from the key
// policy: a key policy naming an `augmentation` gets these, any other the
// plain value_node and no_update, so the plain containers are built from
// exactly the code they had before.
#ifndef PRTREE_PR_DETAIL_AUGMENT_HPP
#define PRTREE_PR_DETAIL_AUGMENT_HPP

#include <type_traits>
#include <utility>

#include "pr/detail/balance.hpp"
#include "pr/detail/tree_node.hpp"
#include "pr/detail/tree_policy.hpp"

namespace pr {
namespace detail {

// The summary goes after the value, so that the node is still a value_node
// to the iterator and the node handles. It starts as the summary of nothing
// and is set when the node is linked.
template <class V, class Aug>
struct aug_node : value_node<V> {
    typename Aug::value_type summary;
    aug_node() : summary(Aug::identity()) {}
};

// The summaries of a subtree: the node's own value between its children's,
// in key order (combine need not be commutative). A missing child adds
// nothing, so no identity() is combined in.
template <class V, class Aug>
struct aug_update {
    static constexpr bool active = true;
    using node = aug_node<V, Aug>;
    using summary_type = typename Aug::value_type;

    static const summary_type &summary(const node_base *n) noexcept {
        return static_cast<const node *>(n)->summary;
    }
    static summary_type own(const node_base *n) noexcept {
        return Aug::base(static_cast<const node *>(n)->value);
    }

    void operator()(node_base *b) const noexcept {
        node *n = static_cast<node *>(b);
        if (n->llink) {
            summary_type s = Aug::combine(summary(n->llink), Aug::base(n->value));
            n->summary = n->rlink ? Aug::combine(s, summary(n->rlink)) : std::move(s);
        } else {
            n->summary = n->rlink ? Aug::combine(Aug::base(n->value), summary(n->rlink))
                                  : Aug::base(n->value);
        }
    }

    // `up` now heads the very nodes `down` headed, so it takes `down`'s
    // summary as it is; only `down`, with its new children, is recomputed.
    void rotated(node_base *down, node_base *up) const noexcept {
        static_cast<node *>(up)->summary = std::move(static_cast<node *>(down)->summary);
        (*this)(down);
    }
};

// Key policies that also name the augmentation.
template <class Aug>
struct aug_first_key : first_key {
    using augmentation = Aug;
};
template <class Aug>
struct aug_identity_key : identity_key {
    using augmentation = Aug;
};

template <class V, class KeyOf, class = void>
struct node_layout {
    using node = value_node<V>;
    using update = no_update;
};
template <class V, class KeyOf>
struct node_layout<V, KeyOf, std::void_t<typename KeyOf::augmentation>> {
    using node = aug_node<V, typename KeyOf::augmentation>;
    using update = aug_update<V, typename KeyOf::augmentation>;
};

}  // namespace detail
}  // namespace pr

#endif  // PRTREE_PR_DETAIL_AUGMENT_HPP
