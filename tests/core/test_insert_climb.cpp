// SPDX-License-Identifier: MIT
// The balancing core keeps in each node the weights of its two subtrees and
// climbs after an insertion by the recorded path (or by the parent links).
// It must build, operation for operation, exactly the tree that the
// single-weight core built before it: each node holding its own weight,
// rotations that recompute weights from the children, the climb adding one
// to every ancestor and running the rebalancing loop wherever its first
// test says it would rotate. That core is kept here, self-contained, as the
// reference; trees are compared node by node (keys, whole weights, both
// counters, links), since height and path length alone also matched for a
// climb that was wrong. The answers of the positional queries are compared
// too, the core's and pr::set's against the reference's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pr/detail/balance.hpp"
#include "pr/detail/search.hpp"
#include "pr/set.hpp"

namespace bal = pr::detail;

namespace {

// ---- The reference: the single-weight core ------------------------------

namespace ref {

struct Node {
    Node *parent = nullptr, *llink = nullptr, *rlink = nullptr;
    std::uint32_t weight = 2;  // nodes in the subtree + 1
    int key = 0;
};

std::uint32_t weight(const Node *n) { return n ? n->weight : 1u; }

void replace_child(Node *&root, Node *parent, Node *old, Node *repl) {
    if (!parent)
        root = repl;
    else if (parent->llink == old)
        parent->llink = repl;
    else
        parent->rlink = repl;
}

void rotate_left(Node *&root, Node *node) {
    Node *r = node->rlink;
    Node *b = r->llink;
    node->rlink = b;
    if (b)
        b->parent = node;
    r->parent = node->parent;
    replace_child(root, node->parent, node, r);
    r->llink = node;
    node->parent = r;
    node->weight = weight(node->llink) + weight(b);
    r->weight = node->weight + weight(r->rlink);
}

void rotate_right(Node *&root, Node *node) {
    Node *l = node->llink;
    Node *b = l->rlink;
    node->llink = b;
    if (b)
        b->parent = node;
    l->parent = node->parent;
    replace_child(root, node->parent, node, l);
    l->rlink = node;
    node->parent = l;
    node->weight = weight(b) + weight(node->rlink);
    l->weight = weight(l->llink) + node->weight;
}

// The rebalancing loop, by its recursive definition: rotate while a
// grandchild outweighs its parent's sibling, single before double; after a
// double rotation the loop runs at temp's outer child, then goes on here.
void fixup(Node *&root, Node *node) {
    for (;;) {
        const std::uint32_t wl = weight(node->llink), wr = weight(node->rlink);
        if (wr > wl) {
            Node *temp = node->rlink;
            if (weight(temp->rlink) > wl) {
                rotate_left(root, node);
                continue;
            }
            if (weight(temp->llink) > wl) {
                rotate_right(root, temp);
                rotate_left(root, node);
                if (temp->rlink)
                    fixup(root, temp->rlink);
                continue;
            }
        } else if (wl > wr) {
            Node *temp = node->llink;
            if (weight(temp->llink) > wr) {
                rotate_right(root, node);
                continue;
            }
            if (weight(temp->rlink) > wr) {
                rotate_left(root, temp);
                rotate_right(root, node);
                if (temp->llink)
                    fixup(root, temp->llink);
                continue;
            }
        }
        return;
    }
}

bool would_rotate(const Node *node) {
    const std::uint32_t wl = weight(node->llink), wr = weight(node->rlink);
    if (wr > wl + 1u) {
        const std::uint32_t outer = weight(node->rlink->rlink);
        return outer > wl || wr - outer > wl;
    }
    if (wl > wr + 1u) {
        const std::uint32_t outer = weight(node->llink->llink);
        return outer > wr || wl - outer > wr;
    }
    return false;
}

void insert_leaf(Node *&root, Node *parent, Node *leaf, bool left) {
    leaf->parent = parent;
    (!parent ? root : left ? parent->llink : parent->rlink) = leaf;
    for (Node *n = parent; n;) {
        Node *up = n->parent;
        ++n->weight;
        if (would_rotate(n))
            fixup(root, n);
        n = up;
    }
}

void remove(Node *&root, Node *node) {
    while (node->llink && node->rlink) {
        Node *l = node->llink, *r = node->rlink;
        if (l->weight > r->weight) {
            if (weight(l->llink) < weight(l->rlink))
                rotate_left(root, l);
            rotate_right(root, node);
        } else {
            if (weight(r->rlink) < weight(r->llink))
                rotate_right(root, r);
            rotate_left(root, node);
        }
    }
    Node *child = node->llink ? node->llink : node->rlink;
    if (child)
        child->parent = node->parent;
    replace_child(root, node->parent, node, child);
    for (Node *a = node->parent; a; a = a->parent)
        --a->weight;
}

const Node *select(const Node *n, std::size_t k) {
    while (n) {
        const std::size_t left = weight(n->llink) - 1u;
        if (k == left)
            return n;
        if (k < left) {
            n = n->llink;
        } else {
            k -= left + 1u;
            n = n->rlink;
        }
    }
    return nullptr;
}

std::size_t rank(const Node *n) {
    std::size_t r = weight(n->llink) - 1u;
    for (const Node *p = n->parent; p; n = p, p = p->parent)
        if (p->rlink == n)
            r += weight(p->llink);
    return r;
}

}  // namespace ref

// ---- The trees under test -------------------------------------------------

struct Node {
    Node *parent = nullptr, *llink = nullptr, *rlink = nullptr;
    std::uint32_t lweight = 1, rweight = 1;
    int key = 0;
};

// How the tree under test climbs after an insertion.
enum class Climb {
    path,          // descend_recording, link_along
    parent_links,  // a plain descent, link_and_rebalance
    stale,         // a fault model, see climb_carrying_stale
};

// A climb over the path that carries up, from each level, the heavier
// counter of the node it raised, as it was before that node's loop ran: the
// value the level above needs when the path side is the heavier. After a
// rotation the node heading that place is another one, and its counters
// must be read again; carrying the old value is the fault this models.
void climb_carrying_stale(Node *&root, bal::insert_path<Node> &path) {
    std::uint32_t below = 1;  // the heavier counter of the new leaf
    for (unsigned d = path.depth; d-- > 0;) {
        Node *n = path.node[d];
        const bool left = path.left_at(d);
        (left ? n->lweight : n->rweight) += 1;
        const std::uint32_t a = left ? n->lweight : n->rweight;
        const std::uint32_t s = left ? n->rweight : n->lweight;
        bool rotates = false;
        if (a > s + 1u) {
            rotates = below > s;
        } else if (s > a + 1u) {
            const Node *off = left ? n->rlink : n->llink;
            rotates = std::max(off->lweight, off->rweight) > a;
        }
        below = std::max(n->lweight, n->rweight);
        if (rotates)
            bal::fixup(root, n);
    }
}

template <class N>
struct Pool {
    std::vector<std::unique_ptr<N>> nodes;
    N *make(int key) {
        nodes.push_back(std::make_unique<N>());
        nodes.back()->key = key;
        return nodes.back().get();
    }
};

template <class N>
N *find(N *n, int key) {
    while (n && n->key != key)
        n = key < n->key ? n->llink : n->rlink;
    return n;
}

struct RefTree {
    ref::Node *root = nullptr;
    Pool<ref::Node> pool;

    void insert(int key) {
        ref::Node *parent = nullptr;
        bool left = false;
        for (ref::Node *n = root; n; n = left ? n->llink : n->rlink) {
            if (key == n->key)
                return;
            parent = n;
            left = key < n->key;
        }
        ref::insert_leaf(root, parent, pool.make(key), left);
    }
    void remove(int key) {
        if (ref::Node *n = find(root, key))
            ref::remove(root, n);
    }
};

struct Tree {
    Node *root = nullptr;
    Pool<Node> pool;
    Climb how = Climb::path;

    void insert(int key) {
        auto cmp = [key](const Node *n) { return (key > n->key) - (key < n->key); };
        bal::insert_path<Node> path;
        int rv = 0;
        if (how == Climb::parent_links) {
            Node *parent = nullptr;
            for (Node *n = root; n; n = rv < 0 ? n->llink : n->rlink) {
                if ((rv = cmp(n)) == 0)
                    return;
                parent = n;
            }
            bal::link_and_rebalance(root, parent, pool.make(key), rv < 0);
            return;
        }
        if (bal::descend_recording(root, path, cmp, rv))
            return;
        Node *node = pool.make(key);
        if (how == Climb::stale && path.parent && path.complete()) {
            bal::make_leaf(node, path.parent);
            (rv < 0 ? path.parent->llink : path.parent->rlink) = node;
            climb_carrying_stale(root, path);
            return;
        }
        bal::link_along(root, path, node, rv < 0);
    }
    void remove(int key) {
        if (Node *n = find(root, key))
            bal::remove_node(root, n);
    }
};

bool same(const ref::Node *a, const Node *b) {
    if (!a || !b)
        return !a && !b;
    return a->key == b->key && a->weight == bal::weight(b) &&
           b->lweight == ref::weight(a->llink) && b->rweight == ref::weight(a->rlink) &&
           (a->parent ? b->parent && a->parent->key == b->parent->key : !b->parent) &&
           same(a->llink, b->llink) && same(a->rlink, b->rlink);
}

template <class N>
std::string shape(const N *n) {
    if (!n)
        return "-";
    if (!n->llink && !n->rlink)
        return std::to_string(n->key);
    return std::to_string(n->key) + "(" + shape(n->llink) + "," + shape(n->rlink) + ")";
}

// The answers of select, rank and a move by a number of places, of the core
// and of a pr::set holding the same keys (nth, rank, index_of, it += d),
// against the reference's, at a few positions spread over the tree. An
// empty string when all agree.
std::string query_mismatch(const RefTree &r, const Tree &t, const pr::set<int> &s,
                           std::uint32_t seed) {
    const std::size_t n = r.root ? r.root->weight - 1u : 0u;
    if (s.size() != n || bal::weight(t.root) - 1u != n)
        return "sizes";
    std::mt19937 rng(seed);
    for (int probe = 0; probe < 8 && n; ++probe) {
        const std::size_t k = rng() % n;
        const ref::Node *rk = ref::select(r.root, k);
        const Node *tk = bal::select(t.root, k);
        auto it = s.nth(k);
        if (!tk || tk->key != rk->key || *it != rk->key)
            return "select " + std::to_string(k);
        if (bal::rank(tk) != k || ref::rank(rk) != k || s.rank(it) != k ||
            s.index_of(rk->key) != k || s.index_of(rk->key + 1) != k + 1)
            return "rank " + std::to_string(k);
        const std::ptrdiff_t delta = std::ptrdiff_t(rng() % (2 * n + 1)) - std::ptrdiff_t(n);
        const std::ptrdiff_t to = std::ptrdiff_t(k) + delta;
        const Node *moved = bal::advance(const_cast<Node *>(tk), delta);
        if (to < 0 || to >= std::ptrdiff_t(n)) {
            if (moved)
                return "advance out of range " + std::to_string(k) + " by " + std::to_string(delta);
            continue;
        }
        const ref::Node *rt = ref::select(r.root, std::size_t(to));
        auto jt = it;
        jt += delta;
        if (!moved || moved->key != rt->key || *jt != rt->key || std::next(it, delta) != jt)
            return "advance " + std::to_string(k) + " by " + std::to_string(delta);
    }
    if (n && (s.nth(n) != s.end() || s.rank(s.end()) != n))
        return "end";
    return "";
}

// Applies the operations (k >= 0: insert k, k < 0: remove -k) to the
// reference and to a tree climbing `how`, comparing the trees after every
// `every`-th operation and at the end; the index of the first comparison at
// which they differ, or -1. With `queries`, a pr::set follows the same
// operations and the positional answers are compared at each comparison.
long first_divergence(const std::vector<int> &ops, Climb how, std::size_t every = 1,
                      bool queries = false, std::string *what = nullptr) {
    RefTree r;
    Tree t;
    t.how = how;
    pr::set<int> s;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i] >= 0) {
            r.insert(ops[i]);
            t.insert(ops[i]);
            if (queries)
                s.insert(ops[i]);
        } else {
            r.remove(-ops[i]);
            t.remove(-ops[i]);
            if (queries)
                s.erase(-ops[i]);
        }
        if ((i + 1) % every != 0 && i + 1 != ops.size())
            continue;
        if (!same(r.root, t.root)) {
            if (what)
                *what = shape(r.root) + "\n" + shape(t.root);
            return long(i);
        }
        if (queries) {
            const std::string q = query_mismatch(r, t, s, std::uint32_t(i));
            if (!q.empty()) {
                if (what)
                    *what = q;
                return long(i);
            }
        }
    }
    return -1;
}

// The build orders of 0..n-1 the benchmarks time, plus a seeded shuffle.
std::vector<int> build_order(const std::string &name, int n) {
    std::vector<int> v;
    if (name == "shuffled") {
        for (int i = 0; i < n; ++i)
            v.push_back(i);
        std::shuffle(v.begin(), v.end(), std::mt19937(std::uint32_t(n)));
    } else if (name == "ascending" || name == "descending") {
        for (int i = 0; i < n; ++i)
            v.push_back(name == "ascending" ? i : n - 1 - i);
    } else if (name == "zigzag") {
        for (int lo = 0, hi = n - 1; lo <= hi; ++lo, --hi) {
            v.push_back(lo);
            if (lo != hi)
                v.push_back(hi);
        }
    } else if (name == "outward") {
        const int mid = n / 2;
        v.push_back(mid);
        for (int d = 1; int(v.size()) < n; ++d) {
            if (mid + d < n)
                v.push_back(mid + d);
            if (mid - d >= 0)
                v.push_back(mid - d);
        }
    } else if (name == "two_runs") {
        const int half = (n + 1) / 2;
        for (int i = 0; i < half; ++i) {
            v.push_back(i);
            if (half + i < n)
                v.push_back(half + i);
        }
    } else if (name == "descending_runs") {
        int run = 1;
        while (run * run < n)
            ++run;
        for (int start = (n - 1) / run * run; start >= 0; start -= run)
            for (int i = start; i < std::min(n, start + run); ++i)
                v.push_back(i);
    } else if (name == "level_order") {
        // Midpoints of the ranges, breadth-first: the perfect tree's levels.
        std::vector<std::pair<int, int>> ranges = {{0, n - 1}};
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const auto [lo, hi] = ranges[i];
            if (lo > hi)
                continue;
            const int mid = lo + (hi - lo) / 2;
            v.push_back(mid);
            ranges.push_back({lo, mid - 1});
            ranges.push_back({mid + 1, hi});
        }
    }
    return v;
}

// Random insertions and removals over a small key range, so that the trees
// fill, thin out and refill; removal leaves nodes whose children the
// rebalancing rule no longer holds for, which the climb must handle too.
std::vector<int> random_ops(std::uint32_t seed, int keys, int count, int remove_percent) {
    std::mt19937 rng(seed);
    std::vector<int> ops;
    for (int i = 0; i < count; ++i) {
        const int k = 1 + int(rng() % unsigned(keys));
        ops.push_back(int(rng() % 100) < remove_percent ? -k : k);
    }
    return ops;
}

TEST(InsertClimb, BuildOrdersMakeTheReferenceTree) {
    const char *const orders[] = {"shuffled", "ascending", "descending",      "zigzag",
                                  "outward",  "two_runs",  "descending_runs", "level_order"};
    for (const char *order : orders)
        for (int n : {7, 8, 15, 16, 17, 100, 1000, 100000}) {
            const std::vector<int> ops = build_order(order, n);
            ASSERT_EQ(ops.size(), std::size_t(n)) << order;
            for (Climb how : {Climb::path, Climb::parent_links}) {
                std::string what;
                ASSERT_EQ(first_divergence(ops, how, n > 1000 ? 997 : 1, false, &what), -1)
                    << order << " " << n << ", climb " << int(how) << "\n" << what;
            }
        }
}

TEST(InsertClimb, RandomMixesWithRemovalsMakeTheReferenceTreeAndAnswers) {
    struct Mix {
        int keys, count, remove_percent;
        std::uint32_t seeds;
        std::size_t every;
    } mixes[] = {{16, 400, 30, 16, 1},   {200, 3000, 35, 12, 1},  {3000, 6000, 20, 6, 50},
                 {20000, 20000, 10, 3, 500}, {500, 5000, 50, 3, 7}};
    int count = 0;
    for (const Mix &m : mixes)
        for (std::uint32_t seed = 1; seed <= m.seeds; ++seed, ++count) {
            const std::vector<int> ops = random_ops(seed, m.keys, m.count, m.remove_percent);
            for (Climb how : {Climb::path, Climb::parent_links}) {
                std::string what;
                ASSERT_EQ(first_divergence(ops, how, m.every, how == Climb::path, &what), -1)
                    << "climb " << int(how) << ", seed " << seed << ", keys " << m.keys << "\n"
                    << what;
            }
        }
    EXPECT_EQ(count, 40);
}

/*
 * The shortest sequence a random search found on which a climb that
 * carries a value up from a level where the loop rotated builds another
 * tree (removals first leave a tree no insertion order builds). Before the
 * last insertion, 2 below 1:
 *
 *              16
 *           /      \
 *         6          22
 *       /   \       /   \
 *      3     13    18    23
 *     / \   /  \   / \     \
 *    1   5 10  15 17 21    24
 *         /  \      /
 *        8    12   20
 *       / \
 *      7   9
 *
 * The climb makes a double rotation at 6 that raises 10, and 10's new left
 * child (6, weight 9) outweighs the root's right side (weight 8). The
 * heavier side of 6 before its rotation weighed just 8, so only a climb
 * that reads the counters of the node now heading that place sees the
 * rotation the root must make. Smaller shape tests all pass with the stale
 * value.
 */
TEST(InsertClimb, NodeRaisedByARotationIsReadAgain) {
    const std::vector<int> ops = {11, 10, 18, 7,  8,  16, 13, 15,  9,  23, 6,   14, 12,
                                  22, 24, 1,  3,  4,  17, 21, 5,   20, -11, -4, -14, 2};
    ASSERT_EQ(first_divergence(ops, Climb::stale), long(ops.size()) - 1)
        << "the sequence no longer shows the fault";
    EXPECT_EQ(first_divergence(ops, Climb::path, 1, true), -1);
    EXPECT_EQ(first_divergence(ops, Climb::parent_links), -1);
}

// A hand-made chain (every counter exact, the rebalancing rule held nowhere)
// and an insertion at its bottom: a tree far from balanced, a path that just
// fits the record, and paths deeper than the record holds, where the climb
// falls back on the parent links.
TEST(InsertClimb, ChainsAroundThePathRecordsCapacity) {
    for (int length : {60, 64, 65, 80}) {
        RefTree r;
        ref::Node *rprev = nullptr;
        for (int k = 1; k <= length; ++k) {
            ref::Node *n = r.pool.make(2 * k);
            n->parent = rprev;
            (rprev ? rprev->rlink : r.root) = n;
            rprev = n;
        }
        for (ref::Node *n = rprev; n; n = n->parent)
            n->weight = ref::weight(n->llink) + ref::weight(n->rlink);
        r.insert(2 * length + 1);
        for (Climb how : {Climb::path, Climb::parent_links}) {
            Tree t;
            t.how = how;
            Node *prev = nullptr;
            for (int k = 1; k <= length; ++k) {
                Node *n = t.pool.make(2 * k);
                n->parent = prev;
                (prev ? prev->rlink : t.root) = n;
                prev = n;
            }
            for (Node *n = prev; n; n = n->parent)
                bal::recount(n);
            t.insert(2 * length + 1);
            EXPECT_TRUE(same(r.root, t.root))
                << length << ": " << shape(r.root) << "\n" << shape(t.root);
            EXPECT_TRUE(bal::verify(t.root, std::size_t(length) + 1,
                                    [](const Node *a, const Node *b) { return a->key < b->key; }));
        }
    }
}

}  // namespace
