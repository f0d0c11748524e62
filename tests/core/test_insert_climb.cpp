// SPDX-License-Identifier: MIT
// The insertion climb that visits only the ancestors marked on the way down
// must build, operation for operation, the tree that the climb through every
// ancestor builds. The latter is kept here, as it was, as the reference;
// trees are compared node by node (keys, weights, links), since height and
// path length alone also matched for a climb that was wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pr/detail/balance.hpp"
#include "pr/detail/search.hpp"

namespace bal = pr::detail;

namespace {

struct Node {
    Node *parent = nullptr, *llink = nullptr, *rlink = nullptr;
    std::uint32_t weight = 2;
    int key = 0;
};

// The reference: add one to every ancestor's weight and run the
// rebalancing loop wherever its first test says it would rotate.
void reference_climb(Node *&root, Node *parent) {
    for (Node *n = parent; n;) {
        Node *up = n->parent;
        ++n->weight;
        if (bal::would_rotate(n))
            bal::fixup(root, n);
        n = up;
    }
}

// The marked climb without its re-test of the parent of a node that
// rotated: every marked node is tested, nothing else.
void climb_without_retest(Node *&root, bal::insert_path<Node> &path, std::uint64_t marks) {
    for (unsigned d = path.depth; d-- > 0;)
        if ((marks >> d & 1) && bal::would_rotate(path.node[d]))
            bal::fixup(root, path.node[d]);
}

enum class Climb { reference, marking, pushing, without_retest };

struct Tree {
    Node *root = nullptr;
    std::vector<std::unique_ptr<Node>> pool;

    Node *make(int key) {
        pool.push_back(std::make_unique<Node>());
        pool.back()->key = key;
        return pool.back().get();
    }

    // False when the key is present.
    bool insert(int key, Climb how) {
        auto cmp = [key](const Node *n) { return (key > n->key) - (key < n->key); };
        bal::insert_path<Node> path;
        int rv = 0;
        Node *found;
        if (how == Climb::marking || how == Climb::without_retest) {
            found = bal::descend_marking(root, path, cmp, rv);
        } else {
            found = root;
            while (found && (rv = cmp(found)) != 0) {
                path.push(found);
                found = rv < 0 ? found->llink : found->rlink;
            }
        }
        if (found)
            return false;
        Node *node = make(key);
        if (how == Climb::reference || !path.parent) {
            node->parent = path.parent;
            (!path.parent ? root : rv < 0 ? path.parent->llink : path.parent->rlink) = node;
            reference_climb(root, path.parent);
        } else if (how == Climb::without_retest && path.complete()) {
            const std::uint64_t marks = bal::finish_marks(path);
            node->parent = path.parent;
            (rv < 0 ? path.parent->llink : path.parent->rlink) = node;
            climb_without_retest(root, path, marks);
        } else {
            bal::link_along(root, path, node, rv < 0);
        }
        return true;
    }

    void remove(int key) {
        Node *n = root;
        while (n && n->key != key)
            n = key < n->key ? n->llink : n->rlink;
        if (n)
            bal::remove_node(root, n);
    }
};

bool same(const Node *a, const Node *b) {
    if (!a || !b)
        return a == b;
    return a->key == b->key && a->weight == b->weight && same(a->llink, b->llink) &&
           same(a->rlink, b->rlink);
}

std::string shape(const Node *n) {
    if (!n)
        return "-";
    if (!n->llink && !n->rlink)
        return std::to_string(n->key);
    return std::to_string(n->key) + "(" + shape(n->llink) + "," + shape(n->rlink) + ")";
}

// Applies the operations (k >= 0: insert k, k < 0: remove -k) to a tree
// with the reference climb and one with `how`, comparing them after every
// `every`-th operation and at the end; the index of the first comparison
// at which they differ, or -1.
long first_divergence(const std::vector<int> &ops, Climb how, std::size_t every = 1) {
    Tree ref, t;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i] >= 0) {
            ref.insert(ops[i], Climb::reference);
            t.insert(ops[i], how);
        } else {
            ref.remove(-ops[i]);
            t.remove(-ops[i]);
        }
        if (((i + 1) % every == 0 || i + 1 == ops.size()) && !same(ref.root, t.root))
            return long(i);
    }
    return -1;
}

// Random insertions and removals over a small key range, so that the trees
// fill, thin out and refill; removal leaves nodes whose children the
// rebalancing rule no longer holds for, which the marks must handle too.
std::vector<int> random_ops(std::uint32_t seed, int keys, int count, int remove_percent) {
    std::mt19937 rng(seed);
    std::vector<int> ops;
    for (int i = 0; i < count; ++i) {
        const int k = 1 + int(rng() % unsigned(keys));
        ops.push_back(int(rng() % 100) < remove_percent ? -k : k);
    }
    return ops;
}

TEST(InsertClimb, MarkedClimbsBuildTheReferenceTreeUnderRandomInsertsAndRemoves) {
    struct Mix {
        int keys, count, remove_percent;
        std::uint32_t seeds;
        std::size_t every;
    } mixes[] = {{16, 400, 30, 200, 1}, {200, 3000, 35, 20, 1}, {3000, 6000, 20, 4, 100},
                 {20000, 20000, 0, 1, 1000}};
    for (Climb how : {Climb::marking, Climb::pushing})
        for (const Mix &m : mixes)
            for (std::uint32_t seed = 1; seed <= m.seeds; ++seed)
                ASSERT_EQ(first_divergence(random_ops(seed, m.keys, m.count, m.remove_percent), how,
                                           m.every),
                          -1)
                    << "climb " << int(how) << ", seed " << seed << ", keys " << m.keys;
}

/*
 * The shortest sequence a random search found on which a climb that does
 * not test again the parent of a node that rotated builds another tree
 * (removals first leave a tree no insertion order builds). Before the last
 * insertion, 2 below 1:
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
 * root's mark was made from 6's old children, the heavier of which weighs
 * just 8, so only a new test of the root sees the rotation it must make.
 */
TEST(InsertClimb, ParentOfARotatedNodeIsTestedAgain) {
    const std::vector<int> ops = {11, 10, 18, 7,  8,  16, 13, 15,  9,  23, 6,   14, 12,
                                  22, 24, 1,  3,  4,  17, 21, 5,   20, -11, -4, -14, 2};
    const long bad = first_divergence(ops, Climb::without_retest);
    ASSERT_EQ(bad, long(ops.size()) - 1) << "the sequence no longer shows the fault";
    EXPECT_EQ(first_divergence(ops, Climb::marking), -1);
    EXPECT_EQ(first_divergence(ops, Climb::pushing), -1);
}

// A hand-made chain (every weight exact, the rebalancing rule held nowhere)
// and an insertion at its bottom: marks on a tree far from balanced, a path
// that just fits the record, and paths deeper than the record holds, where
// the climb falls back on the parent links.
TEST(InsertClimb, ChainsAroundThePathRecordsCapacity) {
    for (int length : {60, 64, 65, 80})
    for (Climb how : {Climb::marking, Climb::pushing}) {
        Tree ref, t;
        for (Tree *tr : {&ref, &t}) {
            Node *prev = nullptr;
            for (int k = 1; k <= length; ++k) {
                Node *n = tr->make(2 * k);
                n->parent = prev;
                (prev ? prev->rlink : tr->root) = n;
                prev = n;
            }
            for (Node *n = prev; n; n = n->parent)
                n->weight = bal::weight(n->llink) + bal::weight(n->rlink);
        }
        ref.insert(2 * length + 1, Climb::reference);
        t.insert(2 * length + 1, how);
        EXPECT_TRUE(same(ref.root, t.root))
            << length << ": " << shape(ref.root) << "\n" << shape(t.root);
        EXPECT_TRUE(bal::verify(t.root, std::size_t(length) + 1, [](const Node *a, const Node *b) {
            return a->key < b->key;
        }));
    }
}

}  // namespace
