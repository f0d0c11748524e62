// SPDX-License-Identifier: MIT
// pr::intrusive_set: an object in two sets, iterators across swap and move,
// order statistics, disposal that frees as it goes, and a throwing
// comparator. Its shapes and erasure without comparing
// are tested with every front end (core/test_shapes.cpp), its run against
// std::set by the shared checker (cpp/test_checked_containers.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pr/intrusive_set.hpp"
#include "support.hpp"

using namespace support;

namespace {

struct node {
    intptr_t key = 0;
    pr_link link{};
    pr_link other{};
    explicit node(intptr_t k = 0) : key(k) {}
};

long compares;
bool throw_on_compare;

struct counting_less {
    using is_transparent = void;
    static intptr_t of(const node &n) { return n.key; }
    static intptr_t of(intptr_t k) { return k; }
    template <class A, class B>
    bool operator()(const A &a, const B &b) const {
        ++compares;
        if (throw_on_compare)
            throw std::runtime_error("comparator");
        return of(a) < of(b);
    }
};

using set_t = pr::intrusive_set<node, &node::link, counting_less>;

struct by_key_desc {
    bool operator()(const node &a, const node &b) const { return a.key > b.key; }
};
using desc_set_t = pr::intrusive_set<node, &node::other, by_key_desc>;

std::vector<intptr_t> keys_of(const set_t &s) {
    std::vector<intptr_t> k;
    for (const node &n : s)
        k.push_back(n.key);
    return k;
}

// Nodes 0..n-1 that stay put.
std::vector<node> make_nodes(size_t n) {
    std::vector<node> v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i)
        v.emplace_back(intptr_t(i));
    return v;
}

TEST(IntrusiveSet, LookupAndBounds) {
    auto nodes = make_nodes(40);
    set_t s;
    for (node &n : nodes)
        if (n.key % 2 == 0)
            s.insert(n);  // 0, 2, ..., 38
    const set_t &cs = s;
    struct Case {
        intptr_t key;
        intptr_t lower, upper;  // -1: end()
        bool present;
    } cases[] = {
        {-5, 0, 0, false}, {0, 0, 2, true}, {7, 8, 8, false}, {38, 38, -1, true}, {39, -1, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        auto at = [&](intptr_t k) { return k < 0 ? cs.end() : cs.iterator_to(nodes[size_t(k)]); };
        EXPECT_EQ(cs.lower_bound(c.key), at(c.lower));
        EXPECT_EQ(cs.upper_bound(c.key), at(c.upper));
        EXPECT_EQ(cs.find(c.key), c.present ? at(c.key) : cs.end());
        EXPECT_EQ(cs.count(c.key), c.present ? 1u : 0u);
        EXPECT_EQ(cs.equal_range(c.key).second, at(c.upper));
        EXPECT_EQ(cs.index_of(c.key), cs.rank(at(c.lower)));
    }
    // A present key is found, not linked twice; the copy is left alone.
    node twin(10);
    const auto r = s.insert(twin);
    EXPECT_FALSE(r.second);
    EXPECT_EQ(&*r.first, &nodes[10]);
    EXPECT_EQ(s.size(), 20u);
}

TEST(IntrusiveSet, OrderStatistics) {
    auto nodes = make_nodes(500);
    std::vector<node *> order;
    for (node &n : nodes)
        order.push_back(&n);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    set_t s;
    for (node *n : order)
        s.insert(*n);
    for (size_t k = 0; k < 500; k += 3)
        s.erase(nodes[k]);
    const size_t n = s.size();
    ASSERT_EQ(n, 500u - 167u);
    size_t k = 0;
    for (auto it = s.begin(); it != s.end(); ++it, ++k) {
        EXPECT_EQ(s.nth(k), it);
        EXPECT_EQ(s.rank(it), k);
        EXPECT_EQ(s.rank(*it), k);
        EXPECT_EQ(s.index_of(it->key), k);
    }
    EXPECT_EQ(s.nth(n), s.end());
    EXPECT_EQ(s.nth(n + 100), s.end());
    EXPECT_EQ(s.rank(s.end()), n);
    EXPECT_EQ(&*--s.end(), &nodes[499]);
    EXPECT_EQ(&*s.rbegin(), &nodes[499]);
}

TEST(IntrusiveSet, EmptySet) {
    set_t s;
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.begin(), s.end());
    EXPECT_EQ(s.nth(0), s.end());
    EXPECT_EQ(s.find(1), s.end());
    EXPECT_EQ(s.index_of(1), 0u);
    EXPECT_TRUE(s.verify());
    s.clear_and_dispose([](node *) { ADD_FAILURE(); });
}

TEST(IntrusiveSet, AnObjectInTwoSets) {
    auto nodes = make_nodes(30);
    set_t asc;
    desc_set_t desc;
    for (node &n : nodes) {
        asc.insert(n);
        desc.insert(n);
    }
    for (size_t k = 0; k < 30; k += 2)
        asc.erase(nodes[k]);
    EXPECT_TRUE(asc.verify());
    EXPECT_TRUE(desc.verify());
    EXPECT_EQ(asc.size(), 15u);
    EXPECT_EQ(desc.size(), 30u);
    EXPECT_EQ(desc.begin()->key, 29);
    EXPECT_EQ(asc.begin()->key, 1);
    intptr_t want = 29;
    for (const node &n : desc)
        EXPECT_EQ(n.key, want--);
}

// Element iterators follow their element; end() stays with its set object.
TEST(IntrusiveSet, IteratorsAcrossSwapAndMove) {
    auto nodes = make_nodes(20);
    set_t a, b;
    for (size_t i = 0; i < 10; ++i)
        a.insert(nodes[i]);
    for (size_t i = 10; i < 13; ++i)
        b.insert(nodes[i]);
    auto last_of_a = a.iterator_to(nodes[9]);
    auto first_of_b = b.begin();

    a.swap(b);
    EXPECT_TRUE(a.verify() && b.verify());
    EXPECT_EQ(keys_of(a), (std::vector<intptr_t>{10, 11, 12}));
    EXPECT_EQ(std::next(last_of_a), b.end());
    EXPECT_EQ(std::prev(b.end()), last_of_a);
    EXPECT_EQ(b.rank(last_of_a), 9u);
    EXPECT_EQ(std::next(first_of_b, 3), a.end());

    set_t c(std::move(b));
    EXPECT_TRUE(b.empty() && b.verify() && c.verify());
    EXPECT_EQ(std::next(last_of_a), c.end());
    EXPECT_EQ(c.nth(10), c.end());

    c = std::move(a);  // c's former elements are dropped, not linked anywhere
    EXPECT_TRUE(a.empty() && c.verify());
    EXPECT_EQ(std::next(first_of_b, 3), c.end());
    c.insert(nodes[5]);  // a dropped object goes into a set again
    EXPECT_EQ(keys_of(c), (std::vector<intptr_t>{5, 10, 11, 12}));

    using std::swap;
    swap(b, c);  // into an empty set and back out
    EXPECT_TRUE(c.empty() && c.verify() && b.verify());
    EXPECT_EQ(std::next(first_of_b, 3), b.end());
}

TEST(IntrusiveSet, DisposerMayFreeEachElement) {
    std::vector<intptr_t> order;
    for (intptr_t i = 0; i < 200; ++i)
        order.push_back((i * 77) % 200);
    set_t s;
    for (intptr_t k : order)
        s.insert(*new node(k));
    std::vector<intptr_t> post;
    s.clear_and_dispose([&](node *n) {
        post.push_back(n->key);
        delete n;
    });
    EXPECT_TRUE(s.empty() && s.verify());
    EXPECT_EQ(shape_from_postorder(post, 0, post.size()), shape_after_inserts(order));
}

TEST(IntrusiveSet, ClearOnlyUnlinks) {
    auto nodes = make_nodes(10);
    set_t s;
    for (node &n : nodes)
        s.insert(n);
    s.clear();
    EXPECT_TRUE(s.empty() && s.verify());
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        s.insert(*it);
    EXPECT_EQ(s.size(), 10u);
    EXPECT_TRUE(s.verify());
}

TEST(IntrusiveSet, ThrowingComparatorLeavesTheSetAsItWas) {
    auto nodes = make_nodes(64);
    set_t s;
    for (size_t i = 0; i < 63; ++i)
        s.insert(nodes[i]);
    const auto before = keys_of(s);
    throw_on_compare = true;
    EXPECT_THROW(s.insert(nodes[63]), std::runtime_error);
    EXPECT_THROW(s.find(5), std::runtime_error);
    EXPECT_THROW(s.verify(), std::runtime_error);
    s.erase(nodes[7]);  // erasure never compares, so it works all the same
    throw_on_compare = false;
    EXPECT_TRUE(s.verify());
    EXPECT_EQ(s.size(), 62u);
    EXPECT_EQ(s.find(7), s.end());
    EXPECT_EQ(s.find(63), s.end());
}

// A comparator may read the set it is called from: the descent changes
// nothing, and the linking comes after the last comparison. A disposer sees
// the set already empty.
TEST(IntrusiveSet, CallbacksThatReadTheSet) {
    struct reading_less;
    using reading_set = pr::intrusive_set<node, &node::link, reading_less>;
    struct reading_less {
        const reading_set *s = nullptr;
        size_t *calls;
        bool operator()(const node &a, const node &b) const {
            ++*calls;
            EXPECT_EQ(size_t(std::distance(s->begin(), s->end())), s->size());
            return a.key < b.key;
        }
    };
    size_t calls = 0;
    reading_less cmp{nullptr, &calls};
    reading_set s(cmp);
    auto nodes = make_nodes(12);
    // The set holds its own copy of the comparator: point it at the set by
    // swapping in one that knows it.
    reading_set other(reading_less{&s, &calls});
    s.swap(other);
    for (node &n : nodes)
        s.insert(n);
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(s.size(), 12u);
    EXPECT_TRUE(s.verify());  // its comparisons walk the set too
    size_t disposed = 0;
    s.clear_and_dispose([&](node *) {
        EXPECT_TRUE(s.empty());
        ++disposed;
    });
    EXPECT_EQ(disposed, 12u);
}

TEST(IntrusiveSet, VerifySeesDamage) {
    auto nodes = make_nodes(15);
    set_t s;
    for (node &n : nodes)
        s.insert(n);
    ASSERT_TRUE(s.verify());
    pr_link *root = s.begin()->link.parent->parent->parent;  // 0 -> 1 -> 3 -> 7
    ASSERT_EQ(root, &nodes[7].link);
    pr_link *header = root->parent;
    root->parent = nullptr;  // the header no longer adopts the root
    EXPECT_FALSE(s.verify());
    root->parent = header;
    std::swap(nodes[3].key, nodes[5].key);
    EXPECT_FALSE(s.verify());
    std::swap(nodes[3].key, nodes[5].key);
    ++nodes[1].link.rweight;
    EXPECT_FALSE(s.verify());
    --nodes[1].link.rweight;
    EXPECT_TRUE(s.verify());
}

}  // namespace
