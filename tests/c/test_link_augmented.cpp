// SPDX-License-Identifier: MIT
// The intrusive tree's augmented forms: the caller's per-node summaries stay
// exact through insertions, removals and rotations, each callback finds its
// children already up to date, and the shapes are those of the plain calls.
//
// The summary is an order-sensitive fingerprint of the subtree's ids in key
// order (a polynomial hash: combine(a, b) != combine(b, a)) together with
// their sum, so a rotation recomputed in the wrong order, or a node
// forgotten, shows as a wrong value rather than cancelling out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pr_link.h"

namespace {

struct summary {
    std::uint64_t hash = 0, power = 1;  // hash of the sequence, base^length
    std::int64_t sum = 0;
    bool operator==(const summary &o) const {
        return hash == o.hash && power == o.power && sum == o.sum;
    }
};

constexpr std::uint64_t base = 1000003;

summary combine(const summary &a, const summary &b) {
    return {a.hash * b.power + b.hash, a.power * b.power, a.sum + b.sum};
}

struct item {
    int id = 0;
    std::int64_t value = 0;
    pr_link link{};
    summary sub;  // the subtree's summary, kept by recompute
};

item *of(const pr_link *l) { return pr_container_of(l, item, link); }

summary leaf(const item *it) {
    return {std::uint64_t(it->id) + 1, base, it->value};
}

summary stored(const pr_link *l) { return l ? of(l)->sub : summary{}; }

// The summary as it should be, computed from scratch.
summary brute(const pr_link *l) {
    if (!l)
        return {};
    return combine(combine(brute(l->llink), leaf(of(l))), brute(l->rlink));
}

long calls;
bool children_were_stale;

void recompute(pr_link *l) {
    ++calls;
    for (const pr_link *c : {l->llink, l->rlink})
        if (c && !(of(c)->sub == brute(c)))
            children_were_stale = true;
    of(l)->sub = combine(combine(stored(l->llink), leaf(of(l))), stored(l->rlink));
}

int cmp(const pr_link *a, const pr_link *b) {
    return (of(a)->id > of(b)->id) - (of(a)->id < of(b)->id);
}

// Every node's stored summary is the one computed from scratch.
::testing::AssertionResult all_exact(const pr_root &r) {
    for (pr_link *l = pr_link_first(&r); l; l = pr_link_next(l))
        if (!(of(l)->sub == brute(l)))
            return ::testing::AssertionFailure() << "stale summary at id " << of(l)->id;
    return ::testing::AssertionSuccess();
}

std::vector<int> postorder_ids(const pr_root &r) {
    std::vector<int> ids;
    for (pr_link *l = pr_link_first_postorder(&r); l; l = pr_link_next_postorder(l))
        ids.push_back(of(l)->id);
    return ids;
}

// The descent a caller writes for pr_link_insert_augmented.
void insert_by_hand(pr_root *root, item *it) {
    pr_link **slot = &root->node, *parent = nullptr;
    while (*slot) {
        parent = *slot;
        slot = it->id < of(parent)->id ? &parent->llink : &parent->rlink;
    }
    pr_link_insert_augmented(root, parent, slot, &it->link, recompute);
}

TEST(LinkAugmented, SeededMixesKeepEverySummaryExactAndTheShapesOfThePlainCalls) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int n = 150;
        std::vector<item> aug(n), plain(n);
        for (int i = 0; i < n; ++i) {
            aug[i].id = plain[i].id = i;
            aug[i].value = plain[i].value = std::int64_t(rng() % 1000) - 500;
        }
        std::vector<bool> in(n, false);
        pr_root ra = PR_ROOT_INIT, rp = PR_ROOT_INIT;
        children_were_stale = false;
        for (int step = 0; step < 1500; ++step) {
            const int i = int(rng() % n);
            if (!in[i]) {
                if (rng() % 2)
                    insert_by_hand(&ra, &aug[i]);
                else
                    ASSERT_EQ(pr_link_add_augmented(&ra, &aug[i].link, cmp, recompute), nullptr);
                pr_link_add(&rp, &plain[i].link, cmp);
                in[i] = true;
            } else if (rng() % 8 == 0) {
                // A change to what the summary is made of, then the path redone.
                aug[i].value += 7;
                pr_link_propagate(&aug[i].link, recompute);
            } else {
                pr_link_remove_augmented(&ra, &aug[i].link, recompute);
                pr_link_remove(&rp, &plain[i].link);
                in[i] = false;
            }
            ASSERT_TRUE(all_exact(ra)) << "step " << step;
            ASSERT_EQ(postorder_ids(ra), postorder_ids(rp)) << "step " << step;
        }
        EXPECT_FALSE(children_were_stale);
        EXPECT_EQ(pr_link_verify(&ra, cmp), 1);
    }
}

// Ascending, descending and zig-zag orders make every kind of rotation and
// the rotate-down steps of removal from the middle.
TEST(LinkAugmented, BuildsInEveryOrderAndRemovalToEmpty) {
    const int n = 64;
    std::vector<std::vector<int>> orders(3);
    for (int i = 0; i < n; ++i) {
        orders[0].push_back(i);
        orders[1].push_back(n - 1 - i);
        orders[2].push_back(i % 2 ? n - 1 - i / 2 : i / 2);
    }
    for (const std::vector<int> &order : orders) {
        std::vector<item> items(n);
        pr_root r = PR_ROOT_INIT;
        children_were_stale = false;
        for (int id : order) {
            items[id].id = id;
            items[id].value = id * 3 + 1;
            insert_by_hand(&r, &items[id]);
            ASSERT_TRUE(all_exact(r));
        }
        // Remove the root each time: the node with the most rotate-down steps.
        while (r.node) {
            pr_link_remove_augmented(&r, r.node, recompute);
            ASSERT_TRUE(all_exact(r));
        }
        EXPECT_FALSE(children_were_stale);
    }
}

TEST(LinkAugmented, CallsStayLogarithmicAndNullCallbackIsThePlainCall) {
    const int n = 4096;
    std::vector<item> items(n);
    pr_root r = PR_ROOT_INIT;
    for (int i = 0; i < n; ++i) {
        items[i].id = i;
        calls = 0;
        insert_by_hand(&r, &items[i]);
        // The path once, plus two per rotation: a few times the height.
        ASSERT_LE(calls, long(4 * (pr_link_height(&r) + 2))) << i;
    }
    calls = 0;
    pr_link_remove_augmented(&r, r.node, recompute);
    EXPECT_LE(calls, long(4 * (pr_link_height(&r) + 2)));

    item extra;
    extra.id = n;
    calls = 0;
    EXPECT_EQ(pr_link_add_augmented(&r, &extra.link, cmp, nullptr), nullptr);
    pr_link_remove_augmented(&r, &extra.link, nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(pr_link_count(&r), std::size_t(n - 1));
    // An id already present: nothing linked, nothing recomputed.
    item dup;
    dup.id = 5;
    EXPECT_EQ(pr_link_add_augmented(&r, &dup.link, cmp, recompute), &items[5].link);
    EXPECT_EQ(calls, 0);
}

}  // namespace
