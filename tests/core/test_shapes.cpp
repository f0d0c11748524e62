// SPDX-License-Identifier: MIT
// Every front end of the balancing core builds the very tree the keyed C
// module builds for the same insertions and removals: pr_tree_insert and
// pr_tree_probe, the intrusive C tree (the caller's own descent and
// pr_link_add), pr::map (through each of its insertion calls), pr::set and
// pr::intrusive_set. One table of insertion orders that reach each branch
// of the rebalancing loop, runs that rotate at every insertion, and seeded
// mixes with removals; shapes are compared as strings rebuilt from
// post-order key sequences. Removal by node compares nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pr/intrusive_set.hpp"
#include "pr/map.hpp"
#include "pr/set.hpp"
#include "pr_link.h"
#include "pr_tree.h"
#include "support.hpp"

using namespace support;

namespace {

long compares;

// One front end holding keys 0..range-1.
struct front {
    virtual ~front() = default;
    virtual bool insert(intptr_t k, int variant) = 0;
    virtual void remove(intptr_t k, int variant) = 0;
    virtual std::string shape() = 0;  // may consume the tree
    virtual std::size_t size() const = 0;
    virtual bool verify() const = 0;
    // Whether a removal finds its node without comparing.
    virtual bool removes_by_node() const { return false; }
};

struct c_tree : front {
    pr_tree *t = pr_tree_new(int_cmp, record_key, nullptr);
    bool probe;
    explicit c_tree(bool by_probe) : probe(by_probe) {}
    ~c_tree() override { pr_tree_destroy(t, false); }
    bool insert(intptr_t k, int) override {
        if (!probe)
            return pr_tree_insert(t, K(k), nullptr, false) == 0;
        void *data = nullptr;
        return pr_tree_probe(t, K(k), &data) == 1;
    }
    void remove(intptr_t k, int) override { pr_tree_remove(t, K(k), false); }
    std::string shape() override { return shape_of(t); }
    std::size_t size() const override { return pr_tree_count(t); }
    bool verify() const override { return pr_tree_verify(t) == 1; }
};

struct item {
    intptr_t id = 0;
    pr_link link{};
    bool in = false;
};
int cmp_item(const pr_link *a, const pr_link *b) {
    ++compares;
    const intptr_t x = pr_container_of(a, item, link)->id, y = pr_container_of(b, item, link)->id;
    return (x > y) - (x < y);
}

// The intrusive C tree: the kernel-style descent a user writes, or
// pr_link_add.
struct c_link : front {
    std::vector<item> items;
    pr_root root = PR_ROOT_INIT;
    bool by_hand;
    c_link(std::size_t range, bool hand) : items(range), by_hand(hand) {
        for (std::size_t i = 0; i < range; ++i)
            items[i].id = intptr_t(i);
    }
    bool insert(intptr_t k, int) override {
        item &it = items[std::size_t(k)];
        if (it.in)
            return false;
        if (by_hand) {
            pr_link **slot = &root.node, *parent = nullptr;
            while (*slot) {
                parent = *slot;
                slot = k < pr_container_of(parent, item, link)->id ? &parent->llink
                                                                   : &parent->rlink;
            }
            pr_link_insert(&root, parent, slot, &it.link);
        } else if (pr_link_add(&root, &it.link, cmp_item) != nullptr) {
            return false;
        }
        it.in = true;
        return true;
    }
    void remove(intptr_t k, int) override {
        item &it = items[std::size_t(k)];
        if (it.in)
            pr_link_remove(&root, &it.link);
        it.in = false;
    }
    std::string shape() override {
        std::vector<intptr_t> post;
        for (pr_link *n = pr_link_first_postorder(&root); n; n = pr_link_next_postorder(n))
            post.push_back(pr_container_of(n, item, link)->id);
        return shape_from_postorder(post, 0, post.size());
    }
    std::size_t size() const override { return pr_link_count(&root); }
    bool verify() const override { return pr_link_verify(&root, cmp_item) == 1; }
    bool removes_by_node() const override { return true; }
};

// pr::map through each of its insertion calls and both erasures: the slot,
// hence the shape, is the same whichever is used. Its copies have the shape
// too.
struct cpp_map : front {
    pr::map<intptr_t, int> m;
    bool insert(intptr_t k, int variant) override {
        switch (variant % 5) {
        case 0: return m.try_emplace(k, variant).second;
        case 1: {
            const std::size_t before = m.size();
            m.emplace_hint(m.lower_bound(k), k, variant);
            return m.size() > before;
        }
        case 2: {
            const std::size_t before = m.size();
            m[k] = variant;
            return m.size() > before;
        }
        case 3: return m.insert({k, variant}).second;
        default: return m.emplace(k, variant).second;
        }
    }
    void remove(intptr_t k, int variant) override {
        if (variant % 2) {
            m.erase(k);
        } else {
            auto it = m.find(k);
            if (it != m.end())
                m.erase(it);
        }
    }
    std::string shape() override {
        const std::string own = shape_from_postorder(postorder_keys(m), 0, m.size());
        const pr::map<intptr_t, int> copy(m);
        const std::string copied = shape_from_postorder(postorder_keys(copy), 0, copy.size());
        return own == copied ? own : "copy: " + copied;
    }
    std::size_t size() const override { return m.size(); }
    bool verify() const override { return m.verify(); }
};

struct cpp_set : front {
    pr::set<intptr_t> s;
    bool insert(intptr_t k, int) override {
        const std::size_t before = s.size();
        s.insert(s.end(), k);
        return s.size() > before;
    }
    void remove(intptr_t k, int) override { s.erase(k); }
    std::string shape() override { return shape_from_postorder(postorder_keys(s), 0, s.size()); }
    std::size_t size() const override { return s.size(); }
    bool verify() const override { return s.verify(); }
};

struct node {
    intptr_t key = 0;
    pr_link link{};
    bool in = false;
};
struct counting_less {
    bool operator()(const node &a, const node &b) const {
        ++compares;
        return a.key < b.key;
    }
};

// pr::intrusive_set: erasure by element or by iterator; its shape through
// the disposer's post-order, which empties it.
struct cpp_intrusive : front {
    std::vector<node> nodes;
    pr::intrusive_set<node, &node::link, counting_less> s;
    explicit cpp_intrusive(std::size_t range) : nodes(range) {
        for (std::size_t i = 0; i < range; ++i)
            nodes[i].key = intptr_t(i);
    }
    bool insert(intptr_t k, int) override {
        node &n = nodes[std::size_t(k)];
        const bool added = s.insert(n).second;
        n.in = n.in || added;
        return added;
    }
    void remove(intptr_t k, int variant) override {
        node &n = nodes[std::size_t(k)];
        if (!n.in)
            return;
        if (variant % 2)
            s.erase(n);
        else
            s.erase(s.iterator_to(n));
        n.in = false;
    }
    std::string shape() override {
        std::vector<intptr_t> post;
        s.clear_and_dispose([&](node *n) { post.push_back(n->key); });
        return s.empty() ? shape_from_postorder(post, 0, post.size()) : "not emptied";
    }
    std::size_t size() const override { return s.size(); }
    bool verify() const override { return s.verify(); }
    bool removes_by_node() const override { return true; }
};

struct maker {
    const char *name;
    std::function<std::unique_ptr<front>(std::size_t range)> make;
};
const maker fronts[] = {
    {"pr_tree_insert", [](std::size_t) { return std::make_unique<c_tree>(false); }},
    {"pr_tree_probe", [](std::size_t) { return std::make_unique<c_tree>(true); }},
    {"pr_link by hand", [](std::size_t r) { return std::make_unique<c_link>(r, true); }},
    {"pr_link_add", [](std::size_t r) { return std::make_unique<c_link>(r, false); }},
    {"pr::map", [](std::size_t) { return std::make_unique<cpp_map>(); }},
    {"pr::set", [](std::size_t) { return std::make_unique<cpp_set>(); }},
    {"pr::intrusive_set", [](std::size_t r) { return std::make_unique<cpp_intrusive>(r); }},
};

std::string keys_text(const std::vector<intptr_t> &order) {
    std::string s;
    for (intptr_t k : order)
        s += std::to_string(k) + " ";
    return s;
}

TEST(Shapes, InsertionOrdersThatReachEachRebalancingBranch) {
    const struct {
        std::vector<intptr_t> order;
        const char *shape;  // null: only compared with the C module
    } cases[] = {
        {{1, 2, 3}, "2(1,3)"},                      // single left
        {{3, 2, 1}, "2(1,3)"},                      // single right
        {{1, 3, 2}, "2(1,3)"},                      // right-left double
        {{3, 1, 2}, "2(1,3)"},                      // left-right double
        {{1, 2, 3, 5, 6, 4}, "3(2(1,-),5(4,6))"},   // double, then nested fixup
        {{1, 5, 6, 2, 3, 4}, "3(2(1,-),5(4,6))"},   // mirror
        {{1, 2, 3, 4, 5, 6, 7}, "4(2(1,3),6(5,7))"},
        {{7, 6, 5, 4, 3, 2, 1}, "4(2(1,3),6(5,7))"},
        {{50, 20, 80, 10, 30, 25}, "30(20(10,25),50(-,80))"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "4(2(1,3),8(6(5,7),9(-,10)))"},
        {{5, 1, 14, 3, 11, 4, 6, 2, 15, 13, 9, 12, 10, 8, 7}, nullptr},
        {{1, 2, 4, 3}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(keys_text(c.order));
        const std::string from_c = shape_after_inserts(c.order);
        if (c.shape) {
            EXPECT_EQ(from_c, c.shape);
        }
        for (const maker &m : fronts) {
            SCOPED_TRACE(m.name);
            const auto f = m.make(100);
            int variant = 0;
            for (intptr_t k : c.order)
                EXPECT_TRUE(f->insert(k, variant++));
            EXPECT_TRUE(f->verify());
            EXPECT_EQ(f->size(), c.order.size());
            EXPECT_EQ(f->shape(), from_c);
        }
    }
}

// Every insertion rotates.
TEST(Shapes, AscendingAndDescendingRuns) {
    for (intptr_t n : {15, 31, 100, 257}) {
        std::vector<intptr_t> up, down;
        for (intptr_t i = 1; i <= n; ++i) {
            up.push_back(i);
            down.push_back(n + 1 - i);
        }
        for (const auto &order : {up, down}) {
            const std::string from_c = shape_after_inserts(order);
            for (const maker &m : fronts) {
                SCOPED_TRACE(std::string(m.name) + " n " + std::to_string(n));
                const auto f = m.make(std::size_t(n) + 1);
                int variant = 0;
                for (intptr_t k : order)
                    f->insert(k, variant++);
                EXPECT_EQ(f->shape(), from_c);
            }
        }
    }
}

// Removal: the C module rotates the doomed node down by key; the others
// find it by key, by iterator or by its link, and must make the same
// rotations.
TEST(Shapes, SeededMixesOfInsertionsAndRemovals) {
    // Two families of runs: (seeds, key range, steps) as functions of the
    // seed; keys from 1, six insertions in ten.
    const struct {
        unsigned seeds;
        int range_base, range_step, steps_base, steps_step, key_top;  // key_top: range + this
    } families[] = {{24, 20, 15, 100, 40, 0}, {16, 20, 20, 150, 40, -1}};
    for (const auto &fam : families) {
        for (unsigned seed = 1; seed <= fam.seeds; ++seed) {
            const int range = fam.range_base + int(seed) * fam.range_step;
            const int steps = fam.steps_base + int(seed) * fam.steps_step;
            std::vector<std::pair<bool, intptr_t>> ops;
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> key(1, range + fam.key_top), coin(0, 9);
            for (int i = 0; i < steps; ++i) {
                const intptr_t k = key(rng);
                ops.emplace_back(coin(rng) < 6, k);
            }
            c_tree reference(false);
            for (const auto &o : ops) {
                if (o.first)
                    reference.insert(o.second, 0);
                else
                    reference.remove(o.second, 0);
            }
            ASSERT_TRUE(reference.verify());
            const std::size_t count = reference.size();
            const std::string want = reference.shape();
            for (const maker &m : fronts) {
                SCOPED_TRACE(std::string(m.name) + " seed " + std::to_string(seed) + " range " +
                             std::to_string(range));
                const auto f = m.make(std::size_t(range) + 1);
                int variant = 0;
                for (const auto &o : ops) {
                    if (o.first) {
                        f->insert(o.second, variant++);
                    } else {
                        compares = 0;
                        f->remove(o.second, variant++);
                        if (f->removes_by_node()) {
                            ASSERT_EQ(compares, 0);
                        }
                    }
                }
                ASSERT_TRUE(f->verify());
                ASSERT_EQ(f->size(), count);
                EXPECT_EQ(f->shape(), want);
            }
        }
    }
}

}  // namespace
