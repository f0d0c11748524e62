// SPDX-License-Identifier: MIT
// The invariant checker: pr::detail::verify on hand-built node structures
// with one fault planted in each, and pr_tree_verify on real trees whose
// comparator changes its mind after they were built. Also the walks over the
// links (shape measures, post-order, the rebalancing loop) on degenerate
// chains, where a recursion to the tree's depth would run out of stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pr/detail/balance.hpp"
#include "pr/detail/bulk.hpp"
#include "support.hpp"

namespace {

struct N {
    int key;
    N *parent = nullptr, *llink = nullptr, *rlink = nullptr;
    std::uint32_t lweight = 1, rweight = 1;
};

// The perfect tree of the keys 1..7 with exact links and counters; nodes[k-1]
// holds key k.
struct Perfect {
    std::vector<std::unique_ptr<N>> nodes;
    N *root = nullptr;
    size_t count = 7;

    Perfect() {
        for (int k = 1; k <= 7; ++k)
            nodes.push_back(std::make_unique<N>(N{k}));
        root = build(1, 7, nullptr);
    }
    N *at(int key) { return nodes[size_t(key - 1)].get(); }
    N *build(int lo, int hi, N *parent) {
        if (lo > hi)
            return nullptr;
        const int mid = (lo + hi) / 2;
        N *n = at(mid);
        n->parent = parent;
        n->llink = build(lo, mid - 1, n);
        n->rlink = build(mid + 1, hi, n);
        pr::detail::recount(n);
        return n;
    }
    bool verify() const {
        return pr::detail::verify(static_cast<const N *>(root), count,
                                  [](const N *a, const N *b) { return a->key < b->key; });
    }
};

TEST(Verify, AcceptsExactTreesAndEmpty) {
    Perfect t;
    EXPECT_TRUE(t.verify());
    auto less = [](const N *a, const N *b) { return a->key < b->key; };
    EXPECT_TRUE(pr::detail::verify(static_cast<const N *>(nullptr), 0, less));
    EXPECT_FALSE(pr::detail::verify(static_cast<const N *>(nullptr), 1, less));
}

// One planted fault per row; each must be reported, and none may make the
// walk run away (a cycle or a shared subtree included).
TEST(Verify, ReportsEachPlantedFault) {
    struct Case {
        const char *fault;
        std::function<void(Perfect &)> plant;
    };
    const Case cases[] = {
        {"count one too high", [](Perfect &t) { t.count = 8; }},
        {"count one too low", [](Perfect &t) { t.count = 6; }},
        {"root's left counter off", [](Perfect &t) { t.root->lweight = 5; }},
        {"root has a parent", [](Perfect &t) { t.root->parent = t.at(1); }},
        {"inner left counter off, root still right", [](Perfect &t) { t.at(2)->lweight = 3; }},
        {"inner right counter off", [](Perfect &t) { t.at(6)->rweight = 1; }},
        {"leaf counter off", [](Perfect &t) { t.at(7)->rweight = 2; }},
        {"counters add up, split wrong",
         [](Perfect &t) {
             t.at(2)->lweight = 3;
             t.at(2)->rweight = 1;
         }},
        {"left child's parent skips a level",
         [](Perfect &t) { t.at(1)->parent = t.at(4); }},
        {"right child's parent wrong", [](Perfect &t) { t.at(6)->parent = t.at(2); }},
        {"leaf parent null", [](Perfect &t) { t.at(3)->parent = nullptr; }},
        {"left link back to the root (cycle)", [](Perfect &t) { t.at(1)->llink = t.root; }},
        {"right link back to its parent (cycle)",
         [](Perfect &t) { t.at(7)->rlink = t.at(6); }},
        {"self loop", [](Perfect &t) { t.at(5)->llink = t.at(5); }},
        {"both links to one subtree",
         [](Perfect &t) {
             // 2 links 1 on both sides; every weight still adds up, since
             // 1 weighs what 3 did.
             N *two = t.at(2);
             two->rlink = two->llink;
         }},
        {"keys out of order", [](Perfect &t) { std::swap(t.at(3)->key, t.at(5)->key); }},
        {"equal neighbours", [](Perfect &t) { t.at(3)->key = 2; }},
        {"subtree detached, counters still count it",
         [](Perfect &t) { t.at(6)->rlink = nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        Perfect t;
        c.plant(t);
        EXPECT_FALSE(t.verify());
    }
}

// No recursion: a chain as deep as it is long is checked without running
// out of stack.
TEST(Verify, DegenerateChainNeedsNoStack) {
    constexpr int n = 1000000;
    std::vector<N> chain(n);
    for (int i = 0; i < n; ++i) {
        chain[i].key = i;
        chain[i].parent = i ? &chain[i - 1] : nullptr;
        chain[i].rlink = i + 1 < n ? &chain[i + 1] : nullptr;
        chain[i].rweight = std::uint32_t(n - i);
    }
    auto less = [](const N *a, const N *b) { return a->key < b->key; };
    EXPECT_TRUE(pr::detail::verify(static_cast<const N *>(&chain[0]), n, less));
    chain[n / 2].rweight += 1;
    EXPECT_FALSE(pr::detail::verify(static_cast<const N *>(&chain[0]), n, less));
}

// A chain of n nodes with exact counters: straight down the right links, or
// zig-zagging (right, left, right, ...) with keys that keep the search order.
std::vector<N> chain(int n, bool zigzag) {
    std::vector<N> c(static_cast<size_t>(n));
    int lo = 0, hi = n - 1;
    for (int i = 0; i < n; ++i) {
        const bool right = !zigzag || i % 2 == 0;  // where node i's child hangs
        c[size_t(i)].key = right ? lo++ : hi--;
        if (i) {
            N *p = &c[size_t(i - 1)];
            c[size_t(i)].parent = p;
            (!zigzag || (i - 1) % 2 == 0 ? p->rlink : p->llink) = &c[size_t(i)];
        }
    }
    for (int i = n; i-- > 0;)
        pr::detail::recount(&c[size_t(i)]);
    return c;
}

// The shape measures, the post-order walk and the rebalancing loop on trees
// as deep as they are long, which a recursion to the depth of the tree
// would not survive.
TEST(Verify, DegenerateChainsNeedNoStack) {
    constexpr int n = 1000000;
    auto less = [](const N *a, const N *b) { return a->key < b->key; };
    for (bool zigzag : {false, true}) {
        SCOPED_TRACE(zigzag ? "zig-zag" : "right chain");
        std::vector<N> c = chain(n, zigzag);
        const N *top = &c[0];
        EXPECT_EQ(pr::detail::height(top), size_t(n - 1));
        EXPECT_EQ(pr::detail::min_height(top), 0u);  // the top lacks a child
        EXPECT_EQ(pr::detail::path_length(top, 1), size_t(n) * size_t(n - 1) / 2);
        EXPECT_EQ(pr::detail::height(&c[n - 2]), 1u);

        // Post-order is bottom-up along a chain, whichever side each link is.
        int expect = n - 1;
        bool in_order = true;
        pr::detail::dispose_postorder(&c[0], [&](N *x) { in_order &= x == &c[size_t(expect--)]; });
        EXPECT_TRUE(in_order);
        EXPECT_EQ(expect, -1);

        // Rotations at the top until no grandchild outweighs its parent's
        // sibling there: the links and counters stay exact.
        N *root = &c[0];
        pr::detail::fixup(root, root);
        EXPECT_TRUE(pr::detail::verify(static_cast<const N *>(root), n, less));
        EXPECT_LT(pr::detail::height(static_cast<const N *>(root)), size_t(n - 1));
    }
}

// pr_tree_verify asks the tree's own comparator, both ways round, for each
// pair of in-order neighbours.
enum class Mood { Honest, Reversed, AllEqual, AlwaysLess };
Mood mood = Mood::Honest;

int moody_cmp(const void *a, const void *b) {
    switch (mood) {
    case Mood::Honest: return support::int_cmp(a, b);
    case Mood::Reversed: return -support::int_cmp(a, b);
    case Mood::AllEqual: return 0;
    case Mood::AlwaysLess: return -1;
    }
    return 0;
}

TEST(Verify, TreeReportsOrderItsComparatorNoLongerHolds) {
    pr_tree *t = pr_tree_new(moody_cmp, nullptr, nullptr);
    pr_tree *one = pr_tree_new(moody_cmp, nullptr, nullptr);
    mood = Mood::Honest;
    EXPECT_TRUE(pr_tree_verify(t));  // empty
    for (intptr_t k = 1; k <= 20; ++k)
        ASSERT_EQ(pr_tree_insert(t, support::K(k * 7 % 20), nullptr, false), 0);
    ASSERT_EQ(pr_tree_insert(one, support::K(1), nullptr, false), 0);

    const struct {
        Mood mood;
        bool ok;
    } cases[] = {{Mood::Honest, true},
                 {Mood::Reversed, false},
                 {Mood::AllEqual, false},
                 {Mood::AlwaysLess, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.mood));
        mood = c.mood;
        EXPECT_EQ(pr_tree_verify(t), c.ok ? 1 : 0);
        EXPECT_EQ(pr_tree_verify(one), 1);  // no neighbours to compare
    }
    mood = Mood::Honest;
    pr_tree_destroy(t, false);
    pr_tree_destroy(one, false);
}

// The least path length and height, in closed form, against their
// definitions: the sum of floor(log2 i) for i = 1..n, and floor(log2 n).
TEST(Verify, LeastPathLengthAndHeight) {
    std::size_t sum = 0;
    for (std::size_t n = 0; n <= 5000; ++n) {
        std::size_t log = 0;
        while (n && (std::size_t(2) << log) <= n)
            ++log;
        sum += n ? log : 0;
        ASSERT_EQ(pr::detail::least_path_length(n), sum) << n;
        ASSERT_EQ(pr::detail::least_height(n), log) << n;
    }
    EXPECT_EQ(pr::detail::least_path_length(std::size_t(1) << 32),
              (std::size_t(1) << 32) * 30 + 2 + 32);  // 2^k nodes: (k-2) 2^k + 2, plus k
}

}  // namespace
