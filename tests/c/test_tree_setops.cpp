// SPDX-License-Identifier: MIT
// Set algebra of the C module: pr_tree_merge, pr_tree_intersect and
// pr_tree_subtract against std::set_union / set_intersection /
// set_difference on random trees of random sizes, with the identity of the
// moved entries, the deleter calls, the untouched `other`, the shape and the
// number of comparisons checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model.hpp"
#include "support.hpp"

using namespace support;

namespace {

// Entries as key -> data, read back through an iterator.
std::map<intptr_t, intptr_t> entries(pr_tree *t) {
    std::map<intptr_t, intptr_t> m;
    pr_itor *it = pr_itor_new(t);
    for (int v = pr_itor_first(it); v && m.size() <= pr_tree_count(t); v = pr_itor_next(it))
        m[I(pr_itor_key(it))] = I(pr_itor_data(it));
    pr_itor_destroy(it);
    return m;
}

// A tree of the given keys, inserted in a shuffled order; `tag` marks the
// data so that the entries of two trees can be told apart.
pr_tree *tree_of(std::set<intptr_t> keys, intptr_t tag, std::uint64_t seed) {
    std::vector<intptr_t> order(keys.begin(), keys.end());
    model::Rng rng(seed);
    for (size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[rng.next() % i]);
    pr_tree *t = pr_tree_new(counting_cmp, record_key, nullptr);
    for (intptr_t k : order)
        pr_tree_insert(t, K(k), K(k * 4 + tag), false);
    return t;
}

struct Pair {
    std::string name;
    std::set<intptr_t> a, b;
};

// Random key sets of the shapes that matter: empty, one key, disjoint
// ranges, interleaved, nested, equal, and one side 1000 times the other.
std::vector<Pair> pairs() {
    model::Rng rng(41);
    auto random_set = [&rng](size_t n, intptr_t lo, intptr_t hi) {
        std::set<intptr_t> s;
        while (s.size() < n)
            s.insert(lo + intptr_t(rng.next() % std::uint64_t(hi - lo)));
        return s;
    };
    auto span = [](intptr_t lo, intptr_t hi, intptr_t step) {
        std::set<intptr_t> s;
        for (intptr_t k = lo; k < hi; k += step)
            s.insert(k);
        return s;
    };
    std::vector<Pair> v = {
        {"both empty", {}, {}},
        {"left empty", {}, span(1, 50, 1)},
        {"right empty", span(1, 50, 1), {}},
        {"one key each, equal", {7}, {7}},
        {"one key each, apart", {7}, {9}},
        {"one key into many", span(1, 100, 2), {50}},
        {"many into one key", {50}, span(1, 100, 2)},
        {"disjoint, left below", span(1, 300, 1), span(300, 500, 1)},
        {"disjoint, left above", span(300, 500, 1), span(1, 300, 1)},
        {"interleaved", span(1, 600, 2), span(2, 600, 2)},
        {"nested", span(1, 1000, 1), span(400, 600, 1)},
        {"equal", span(1, 400, 3), span(1, 400, 3)},
        {"1000x", random_set(10, 1, 40000), random_set(10000, 1, 40000)},
        {"1/1000x", random_set(10000, 1, 40000), random_set(10, 1, 40000)},
    };
    for (int i = 0; i < 12; ++i) {
        const size_t na = rng.next() % 400, nb = rng.next() % 400;
        const intptr_t range = 1 + intptr_t(rng.next() % 1200) + intptr_t(std::max(na, nb));
        v.push_back({"random " + std::to_string(i), random_set(na, 1, range),
                     random_set(nb, 1, range)});
    }
    return v;
}

std::vector<intptr_t> keys(const std::map<intptr_t, intptr_t> &m) {
    std::vector<intptr_t> v;
    for (const auto &kv : m)
        v.push_back(kv.first);
    return v;
}

// Comparisons allowed for sizes m <= n: a constant times m log2(n/m + 1),
// plus a descent.
long budget(size_t a, size_t b) {
    const double m = double(std::max<size_t>(1, std::min(a, b)));
    const double n = double(std::max(a, b));
    return long(8 * m * (std::log2(n / m + 1) + 1) + 4 * std::log2(n + 2));
}

TEST(SetOps, MergeMovesTheMissingEntriesNodeAndAll) {
    double worst = 1.0;
    for (const Pair &p : pairs()) {
        SCOPED_TRACE(p.name);
        pr_tree *dst = tree_of(p.a, 1, 1), *src = tree_of(p.b, 2, 2);
        std::vector<intptr_t> uni, common;
        std::set_union(p.a.begin(), p.a.end(), p.b.begin(), p.b.end(), std::back_inserter(uni));
        std::set_intersection(p.a.begin(), p.a.end(), p.b.begin(), p.b.end(),
                              std::back_inserter(common));
        support::AllocHooks hooks;
        released_keys().clear();
        compares = 0;
        ASSERT_EQ(pr_tree_merge(dst, src), 0);
        EXPECT_LE(compares, budget(p.a.size(), p.b.size()));
        EXPECT_EQ(AllocHooks::calls, 0);
        EXPECT_TRUE(released_keys().empty());
        ASSERT_EQ(pr_tree_verify(dst), 1);
        ASSERT_EQ(pr_tree_verify(src), 1);
        const auto d = entries(dst), s = entries(src);
        EXPECT_EQ(keys(d), uni);
        EXPECT_EQ(keys(s), common) << "keys already in dst stay in src";
        // Identity: dst keeps its own entries; the others are src's.
        for (const auto &kv : d)
            EXPECT_EQ(kv.second, kv.first * 4 + (p.a.count(kv.first) ? 1 : 2));
        for (const auto &kv : s)
            EXPECT_EQ(kv.second, kv.first * 4 + 2);
        worst = std::max({worst, model::shape_ratio(dst), model::shape_ratio(src)});
        pr_tree_destroy(dst, false);
        pr_tree_destroy(src, false);
    }
    RecordProperty("worst_pathlen_ratio", std::to_string(worst));
    EXPECT_LE(worst, 1.25);
}

TEST(SetOps, IntersectAndSubtractKeepTheRightEntries) {
    double worst = 1.0;
    for (const Pair &p : pairs()) {
        for (bool subtract : {false, true}) {
            for (bool del : {false, true}) {
                SCOPED_TRACE(p.name + (subtract ? ", subtract" : ", intersect") +
                             (del ? ", del" : ""));
                pr_tree *t = tree_of(p.a, 1, 3), *other = tree_of(p.b, 2, 4);
                const auto other_before = entries(other);
                const size_t other_path = pr_tree_pathlen(other);
                std::vector<intptr_t> kept, gone;
                if (subtract) {
                    std::set_difference(p.a.begin(), p.a.end(), p.b.begin(), p.b.end(),
                                        std::back_inserter(kept));
                    std::set_intersection(p.a.begin(), p.a.end(), p.b.begin(), p.b.end(),
                                          std::back_inserter(gone));
                } else {
                    std::set_intersection(p.a.begin(), p.a.end(), p.b.begin(), p.b.end(),
                                          std::back_inserter(kept));
                    std::set_difference(p.a.begin(), p.a.end(), p.b.begin(), p.b.end(),
                                        std::back_inserter(gone));
                }
                released_keys().clear();
                compares = 0;
                ASSERT_EQ(subtract ? pr_tree_subtract(t, other, del)
                                   : pr_tree_intersect(t, other, del),
                          0);
                EXPECT_LE(compares, budget(p.a.size(), p.b.size()));
                ASSERT_EQ(pr_tree_verify(t), 1);
                const auto got = entries(t);
                EXPECT_EQ(keys(got), kept);
                for (const auto &kv : got)
                    EXPECT_EQ(kv.second, kv.first * 4 + 1);
                std::vector<intptr_t> dropped = released_keys();
                std::sort(dropped.begin(), dropped.end());
                EXPECT_EQ(dropped, del ? gone : std::vector<intptr_t>{});
                EXPECT_EQ(entries(other), other_before);
                EXPECT_EQ(pr_tree_pathlen(other), other_path) << "other was relinked";
                worst = std::max(worst, model::shape_ratio(t));
                pr_tree_destroy(t, false);
                pr_tree_destroy(other, false);
            }
        }
    }
    RecordProperty("worst_pathlen_ratio", std::to_string(worst));
    EXPECT_LE(worst, 1.25);
}

// The corners that need no comparison at all, or must not touch anything.
TEST(SetOps, SameTreeAndOtherComparators) {
    pr_tree *t = tree_of({1, 2, 3}, 1, 1);
    EXPECT_EQ(pr_tree_merge(t, t), 0);
    EXPECT_EQ(pr_tree_intersect(t, t, true), 0);
    EXPECT_EQ(keys(entries(t)), (std::vector<intptr_t>{1, 2, 3}));
    released_keys().clear();
    EXPECT_EQ(pr_tree_subtract(t, t, true), 0);
    EXPECT_EQ(pr_tree_count(t), 0u);
    EXPECT_EQ(released_keys().size(), 3u);
    pr_tree_destroy(t, false);
}

// The same ten keys under the reverse order: matching them by either
// comparator would go wrong, so all three operations refuse and change
// nothing on either side.
int descending(const void *a, const void *b) { return int_cmp(b, a); }

TEST(SetOps, OtherComparatorIsRefused) {
    const std::set<intptr_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<intptr_t> all(ten.begin(), ten.end());
    struct Case {
        const char *name;
        int (*op)(pr_tree *, pr_tree *);
    };
    const Case cases[] = {
        {"merge", [](pr_tree *a, pr_tree *b) { return pr_tree_merge(a, b); }},
        {"intersect", [](pr_tree *a, pr_tree *b) { return pr_tree_intersect(a, b, true); }},
        {"subtract", [](pr_tree *a, pr_tree *b) { return pr_tree_subtract(a, b, true); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pr_tree *t = tree_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1, 1);
        pr_tree *rev = pr_tree_new(descending, record_key, nullptr);
        for (intptr_t k : ten)
            pr_tree_insert(rev, K(k), nullptr, false);
        released_keys().clear();
        EXPECT_EQ(c.op(t, rev), 1);
        EXPECT_TRUE(released_keys().empty());
        EXPECT_EQ(pr_tree_count(t), 12u);
        EXPECT_EQ(pr_tree_count(rev), 10u);
        EXPECT_EQ(c.op(rev, t), 1) << "refused both ways";
        EXPECT_EQ(pr_tree_count(rev), 10u);
        EXPECT_EQ(pr_tree_verify(t), 1);
        EXPECT_EQ(pr_tree_verify(rev), 1);
        pr_tree_destroy(t, false);
        pr_tree_destroy(rev, false);
    }
}

// Callbacks may read the tree they are called from. The deleters of a
// set operation run once the dropped entries are out and the tree is whole;
// a comparator called while nodes are in pieces finds each tree it reads
// valid, its count matching what it holds.
namespace reads {
pr_tree *watched = nullptr;
std::vector<intptr_t> gone;  // what the deleters must no longer find
size_t final_count = 0;
int failures = 0;
bool in_compare = false;

void note(bool ok) { failures += ok ? 0 : 1; }

void deleter(void *k) {
    note(pr_tree_count(watched) == final_count);
    note(pr_tree_verify(watched) == 1);
    note(pr_tree_search(watched, k) == nullptr);
    for (intptr_t g : gone)
        note(pr_tree_search(watched, K(g)) == nullptr);
    note(pr_tree_rank(watched, K(1 << 20)) == final_count);
}

// Reads both trees in every call; verify compares keys itself, so the
// nested calls do not read again.
pr_tree *second = nullptr;
int comparator(const void *a, const void *b) {
    if (!in_compare) {
        in_compare = true;
        for (pr_tree *t : {watched, second}) {
            if (!t)
                continue;
            note(pr_tree_verify(t) == 1);
            const void *first = nullptr;
            if (pr_tree_count(t) == 0) {
                note(pr_tree_min(t) == nullptr);
            } else {
                note(pr_tree_select(t, 0, &first, nullptr) == 1);
                note(pr_tree_min(t) == first);
                note(pr_tree_select(t, pr_tree_count(t) - 1, &first, nullptr) == 1);
                note(pr_tree_max(t) == first);
            }
        }
        in_compare = false;
    }
    return int_cmp(a, b);
}
}  // namespace reads

TEST(SetOps, DeletersSeeTheTreeWhole) {
    // 64 keys, 32 of them in the other tree: either operation keeps 32.
    std::set<intptr_t> keys64, odd;
    for (intptr_t k = 1; k <= 64; ++k) {
        keys64.insert(k);
        if (k % 2)
            odd.insert(k);
    }
    for (bool subtract : {false, true}) {
        SCOPED_TRACE(subtract ? "subtract" : "intersect");
        pr_tree *t = pr_tree_new(int_cmp, reads::deleter, nullptr);
        for (intptr_t k : keys64)
            pr_tree_insert(t, K(k), nullptr, false);
        pr_tree *other = pr_tree_new(int_cmp, nullptr, nullptr);
        for (intptr_t k : odd)
            pr_tree_insert(other, K(k), nullptr, false);
        reads::watched = t;
        reads::failures = 0;
        reads::final_count = 32;
        reads::gone.clear();
        for (intptr_t k : keys64)
            if ((odd.count(k) != 0) == subtract)
                reads::gone.push_back(k);
        const int rv = subtract ? pr_tree_subtract(t, other, true)
                                : pr_tree_intersect(t, other, true);
        EXPECT_EQ(rv, 0);
        EXPECT_EQ(reads::failures, 0);
        EXPECT_EQ(pr_tree_count(t), 32u);
        // Taking a tree from itself: its deleters find it empty.
        reads::final_count = 0;
        reads::gone.assign(1, 7);
        reads::failures = 0;
        EXPECT_EQ(pr_tree_subtract(t, t, true), 0);
        EXPECT_EQ(reads::failures, 0);
        pr_tree_destroy(t, false);
        pr_tree_destroy(other, false);
        // The next test's comparator reads whatever tree is watched.
        reads::watched = nullptr;
    }
}

TEST(SetOps, ComparatorReadsValidTrees) {
    struct Case {
        const char *name;
        void (*run)(pr_tree *t, pr_tree *u);
    };
    const Case cases[] = {
        {"merge", [](pr_tree *t, pr_tree *u) { EXPECT_EQ(pr_tree_merge(t, u), 0); }},
        {"intersect",
         [](pr_tree *t, pr_tree *u) { EXPECT_EQ(pr_tree_intersect(t, u, false), 0); }},
        {"subtract",
         [](pr_tree *t, pr_tree *u) { EXPECT_EQ(pr_tree_subtract(t, u, false), 0); }},
        {"split",
         [](pr_tree *t, pr_tree *) {
             pr_tree *upper = pr_tree_split(t, K(150));
             ASSERT_NE(upper, nullptr);
             EXPECT_EQ(pr_tree_join(t, upper), 0);
             pr_tree_destroy(upper, false);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pr_tree *t = pr_tree_new(reads::comparator, nullptr, nullptr);
        pr_tree *u = pr_tree_new(reads::comparator, nullptr, nullptr);
        for (intptr_t k = 1; k <= 300; k += 2)
            pr_tree_insert(t, K(k), nullptr, false);
        for (intptr_t k = 100; k <= 200; k += 3)
            pr_tree_insert(u, K(k), nullptr, false);
        reads::watched = t;
        reads::second = u;
        reads::failures = 0;
        c.run(t, u);
        EXPECT_EQ(reads::failures, 0);
        reads::watched = reads::second = nullptr;
        EXPECT_EQ(pr_tree_verify(t), 1);
        EXPECT_EQ(pr_tree_verify(u), 1);
        pr_tree_destroy(t, false);
        pr_tree_destroy(u, false);
    }
}

// Iterators on entries that stay, or that move into dst, stay on them.
TEST(SetOps, IteratorsOnKeptEntriesKeepWorking) {
    pr_tree *dst = tree_of({10, 20, 30, 40}, 1, 1), *src = tree_of({5, 20, 35}, 2, 2);
    pr_itor *on_dst = pr_itor_new(dst);
    pr_itor_search(on_dst, K(30));
    ASSERT_EQ(pr_tree_merge(dst, src), 0);
    EXPECT_EQ(I(pr_itor_key(on_dst)), 30);
    EXPECT_EQ(pr_itor_next(on_dst), 1);
    EXPECT_EQ(I(pr_itor_key(on_dst)), 35) << "a moved entry, now in dst";
    pr_tree *other = tree_of({5, 35, 40}, 3, 3);
    ASSERT_EQ(pr_tree_intersect(dst, other, false), 0);
    EXPECT_EQ(I(pr_itor_key(on_dst)), 35);
    EXPECT_EQ(pr_itor_rank(on_dst), 1u);
    pr_itor_destroy(on_dst);
    pr_tree_destroy(dst, false);
    pr_tree_destroy(src, false);
    pr_tree_destroy(other, false);
}

}  // namespace
