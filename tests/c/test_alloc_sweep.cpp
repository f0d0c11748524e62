// SPDX-License-Identifier: MIT
// Allocation-failure sweep. One scenario makes every kind of allocation the
// library does (tree record, node on insert and on probe, iterator, generic
// dictionary and iterator records); it is run once with the 1st allocation
// failing, once with the 2nd, and so on until a run meets no failure. At the
// failing call the result must say so and the structure must be exactly as
// before; every run must give back all its blocks.
//
// Each failure point is run twice: once stopping there to read the tree's
// exact shape, once retrying the call and finishing the scenario, which must
// then end with the same tree as a run without failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support.hpp"

using namespace support;

namespace {

// Insertion order reaching single and double rotations and nested fixups on
// both sides; even positions are inserted, odd ones probed.
const std::vector<intptr_t> kOrder = {1,  2,  3,  5,  6,  4,  10, 9,  8,  7,
                                      20, 15, 17, 16, 18, 19, 11, 14, 12, 13};

struct Reference {
    std::vector<std::string> shape;  // shape after the first i keys
    std::vector<size_t> height, pathlen;
};

Reference make_reference() {
    Reference r;
    for (size_t i = 0; i <= kOrder.size(); ++i) {
        const std::vector<intptr_t> prefix(kOrder.begin(), kOrder.begin() + long(i));
        pr_tree *t = pr_tree_new(int_cmp, record_key, nullptr);
        for (intptr_t k : prefix)
            pr_tree_insert(t, K(k), nullptr, false);
        r.height.push_back(pr_tree_height(t));
        r.pathlen.push_back(pr_tree_pathlen(t));
        r.shape.push_back(shape_of(t));
        pr_tree_destroy(t, false);
    }
    return r;
}

struct Scenario {
    const Reference &ref;
    bool stop_at_failure;
    bool hit = false;         // the failing allocation was met
    std::string where;        // in which call

    pr_tree *t = nullptr;
    pr_itor *it = nullptr;
    dict_itor *di = nullptr;
    dict *d = nullptr;

    Scenario(const Reference &r, bool stop) : ref(r), stop_at_failure(stop) {}

    // True when the failing allocation happened since `before` calls.
    bool failed_since(long before) {
        if (hit || AllocHooks::fail_at <= before || AllocHooks::fail_at > AllocHooks::calls)
            return false;
        hit = true;
        return true;
    }

    void cleanup() {
        if (di)
            dict_itor_free(di);
        if (it)
            pr_itor_destroy(it);
        if (d)
            dict_free(d, false);
        if (t)
            pr_tree_destroy(t, false);
        di = nullptr;
        it = nullptr;
        d = nullptr;
        t = nullptr;
    }

    // The tree holds the first `n` keys and nothing else.
    void expect_unchanged(size_t n) {
        EXPECT_EQ(pr_tree_count(t), n);
        EXPECT_TRUE(pr_tree_verify(t));
        if (stop_at_failure) {
            EXPECT_EQ(shape_of(t), ref.shape[n]);
        } else {
            EXPECT_EQ(pr_tree_height(t), ref.height[n]);
            EXPECT_EQ(pr_tree_pathlen(t), ref.pathlen[n]);
        }
    }

    // Returns false when the run stops here.
    bool go() {
        long before = AllocHooks::calls;
        where = "pr_tree_new";
        t = pr_tree_new(int_cmp, record_key, nullptr);
        if (failed_since(before)) {
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(AllocHooks::live, 0);
            if (stop_at_failure)
                return false;
            t = pr_tree_new(int_cmp, record_key, nullptr);
        }
        if (!t) {
            ADD_FAILURE() << "pr_tree_new failed without a failing allocation";
            return false;
        }

        for (size_t i = 0; i < kOrder.size(); ++i) {
            const intptr_t k = kOrder[i];
            const bool probe = i % 2 == 1;
            where = std::string(probe ? "probe " : "insert ") + std::to_string(k);
            before = AllocHooks::calls;
            void *io = K(1000 + k);
            const int rv =
                probe ? pr_tree_probe(t, K(k), &io) : pr_tree_insert(t, K(k), K(1000 + k), false);
            if (failed_since(before)) {
                EXPECT_EQ(rv, -1);
                EXPECT_EQ(io, K(1000 + k)) << "*data_inout changed on failure";
                expect_unchanged(i);
                if (stop_at_failure)
                    return false;
                EXPECT_EQ(probe ? pr_tree_probe(t, K(k), &io)
                                : pr_tree_insert(t, K(k), K(1000 + k), false),
                          probe ? 1 : 0)
                    << "retry";
                continue;
            }
            EXPECT_EQ(rv, probe ? 1 : 0);
            // Present keys are found before any allocation.
            before = AllocHooks::calls;
            EXPECT_EQ(pr_tree_insert(t, K(k), K(2000 + k), true), 0);
            EXPECT_EQ(pr_tree_probe(t, K(k), &io), 0);
            EXPECT_EQ(pr_tree_insert(t, K(k), nullptr, false), 1);
            EXPECT_EQ(AllocHooks::calls, before) << "a present key allocated";
        }

        where = "pr_itor_new";
        before = AllocHooks::calls;
        const long live = AllocHooks::live;
        it = pr_itor_new(t);
        if (failed_since(before)) {
            EXPECT_EQ(it, nullptr);
            EXPECT_EQ(AllocHooks::live, live);
            expect_unchanged(kOrder.size());
            if (stop_at_failure)
                return false;
            it = pr_itor_new(t);
        }

        where = "pr_dict_itor_new";
        before = AllocHooks::calls;
        di = pr_dict_itor_new(t);
        if (failed_since(before)) {
            EXPECT_EQ(di, nullptr);
            EXPECT_EQ(AllocHooks::live, live + 1) << "the outer record was not released";
            expect_unchanged(kOrder.size());
            if (stop_at_failure)
                return false;
            di = pr_dict_itor_new(t);
        }
        if (!di || !it) {
            ADD_FAILURE() << "no iterator";
            return false;
        }
        EXPECT_EQ(di->key(di->object), K(1));

        where = "pr_dict_new";
        before = AllocHooks::calls;
        d = pr_dict_new(int_cmp, record_key, nullptr);
        if (failed_since(before)) {
            EXPECT_EQ(d, nullptr);
            EXPECT_EQ(AllocHooks::live, live + 3) << "the outer record was not released";
            if (stop_at_failure)
                return false;
            d = pr_dict_new(int_cmp, record_key, nullptr);
        }
        if (!d) {
            ADD_FAILURE() << "no dictionary";
            return false;
        }

        for (intptr_t k : {2, 1, 3}) {
            where = "insert slot " + std::to_string(k);
            before = AllocHooks::calls;
            const size_t n = d->count(d->object);
            const int rv = d->insert(d->object, K(k), nullptr, false);
            if (failed_since(before)) {
                EXPECT_EQ(rv, -1);
                EXPECT_EQ(d->count(d->object), n);
                if (stop_at_failure) {
                    EXPECT_EQ(shape_of(static_cast<pr_tree *>(d->object)),
                              n == 0 ? "-" : n == 1 ? "2" : "2(1,-)");
                    return false;
                }
                EXPECT_EQ(d->insert(d->object, K(k), nullptr, false), 0) << "retry";
                continue;
            }
            EXPECT_EQ(rv, 0);
        }
        EXPECT_EQ(shape_of(static_cast<pr_tree *>(d->object)), "2(1,3)");

        where = "end";
        EXPECT_EQ(shape_of(t), ref.shape.back());
        return true;
    }
};

TEST(AllocSweep, EveryAllocationFailsInTurn) {
    const Reference ref = make_reference();
    AllocHooks hooks;

    // A clean run counts the allocation points.
    long total = 0;
    {
        Scenario run{ref, true};
        EXPECT_TRUE(run.go());
        run.cleanup();
        total = AllocHooks::calls;
        EXPECT_EQ(AllocHooks::live, 0);
    }
    // tree + one node per key + iterator + 2 + 2 generic records + 3 nodes
    EXPECT_EQ(total, long(1 + kOrder.size() + 1 + 2 + 2 + 3));

    long tried = 0;
    for (bool stop : {true, false}) {
        for (long k = 1;; ++k) {
            AllocHooks::calls = 0;
            AllocHooks::live = 0;
            AllocHooks::fail_at = k;
            Scenario run{ref, stop};
            const bool finished = run.go();
            SCOPED_TRACE("allocation " + std::to_string(k) + " failing in " + run.where +
                         (stop ? ", stopped there" : ", retried"));
            run.cleanup();
            EXPECT_EQ(AllocHooks::live, 0) << "blocks leaked";
            if (!run.hit) {
                EXPECT_TRUE(finished);
                EXPECT_EQ(k, total + 1) << "the sweep ended early or late";
                break;
            }
            EXPECT_TRUE(stop || finished);
            ++tried;
            ASSERT_LE(k, total) << "failure met past the last allocation";
        }
    }
    AllocHooks::fail_at = 0;
    RecordProperty("allocation_points", std::to_string(tried));
}

}  // namespace
