// SPDX-License-Identifier: MIT
// Insertion and probing: exact shapes produced by the rebalancing loop,
// comparator independence, overwrite and probe results, and allocation
// failure.
//
// The shapes are checked two ways: against literal trees for the orders that
// matter, and against the small independent model in test_tree_model.hpp,
// over seeded random orders. The model can also leave out the nested fixup
// after a double rotation, which is how the order in
// NestedFixupAfterDoubleRotation were found.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"
#include "test_tree_model.hpp"

using namespace support;

namespace {


// The perfect tree over lo..hi (hi - lo + 2 a power of two).
std::string perfect(intptr_t lo, intptr_t hi) {
    if (lo > hi)
        return "-";
    if (lo == hi)
        return std::to_string(lo);
    const intptr_t mid = lo + (hi - lo) / 2;
    return std::to_string(mid) + "(" + perfect(lo, mid - 1) + "," + perfect(mid + 1, hi) + ")";
}

struct Stats {
    size_t count, height, mheight, pathlen;
    bool operator==(const Stats &o) const {
        return count == o.count && height == o.height && mheight == o.mheight &&
               pathlen == o.pathlen;
    }
};
std::ostream &operator<<(std::ostream &os, const Stats &s) {
    return os << "{count " << s.count << ", h " << s.height << ", mh " << s.mheight << ", pl "
              << s.pathlen << "}";
}

// Builds the tree with `cmp`, checks its invariants, and returns its shape
// and statistics.
std::string build_shape(const std::vector<intptr_t> &order, Stats *stats = nullptr,
                        dict_compare_func cmp = int_cmp) {
    pr_tree *t = pr_tree_new(cmp, record_key, nullptr);
    for (intptr_t k : order)
        pr_tree_insert(t, K(k), nullptr, false);
    EXPECT_TRUE(pr_tree_verify(t));
    if (stats)
        *stats = {pr_tree_count(t), pr_tree_height(t), pr_tree_mheight(t), pr_tree_pathlen(t)};
    std::string s = shape_of(t);
    pr_tree_destroy(t, false);
    return s;
}

// Every call into a deleter, in order.

}  // namespace

TEST(InsertShape, KnownOrders) {
    const std::string asc100 =
        "64(32(16(8(4(2(1,3),6(5,7)),12(10(9,11),14(13,15))),24(20(18(17,19),22(21,23)),"
        "28(26(25,27),30(29,31)))),48(40(36(34(33,35),38(37,39)),44(42(41,43),46(45,47))),"
        "56(52(50(49,51),54(53,55)),60(58(57,59),62(61,63))))),80(72(68(66(65,67),70(69,71)),"
        "76(74(73,75),78(77,79))),88(84(82(81,83),86(85,87)),96(92(90(89,91),94(93,95)),"
        "98(97,99(-,100))))))";
    const std::string desc100 =
        "37(21(13(5(3(2(1,-),4),9(7(6,8),11(10,12))),17(15(14,16),19(18,20))),29(25(23(22,24),"
        "27(26,28)),33(31(30,32),35(34,36)))),69(53(45(41(39(38,40),43(42,44)),49(47(46,48),"
        "51(50,52))),61(57(55(54,56),59(58,60)),65(63(62,64),67(66,68)))),85(77(73(71(70,72),"
        "75(74,76)),81(79(78,80),83(82,84))),93(89(87(86,88),91(90,92)),97(95(94,96),"
        "99(98,100))))))";
    struct Case {
        const char *name;
        std::vector<intptr_t> order;
        std::string shape;
        Stats stats;
    };
    const Case cases[] = {
        {"empty", {}, "-", {0, 0, 0, 0}},
        {"single", {1}, "1", {1, 0, 0, 0}},
        {"two", {1, 2}, "1(-,2)", {2, 1, 0, 1}},
        {"tie, no rotation", {2, 1, 3}, "2(1,3)", {3, 1, 1, 2}},
        // At 2 the grandchild 4 only equals the lighter side: no rotation.
        {"grandchild equal to lighter side", {2, 1, 3, 4}, "2(1,3(-,4))", {4, 2, 1, 4}},
        {"single left", {1, 2, 3}, "2(1,3)", {3, 1, 1, 2}},
        {"single right", {3, 2, 1}, "2(1,3)", {3, 1, 1, 2}},
        {"right-left double", {1, 3, 2}, "2(1,3)", {3, 1, 1, 2}},
        {"left-right double", {3, 1, 2}, "2(1,3)", {3, 1, 1, 2}},
        {"right-left double, nested fixup", {1, 2, 3, 5, 6, 4}, "3(2(1,-),5(4,6))", {6, 2, 1, 8}},
        {"left-right double, nested fixup", {1, 5, 6, 2, 3, 4}, "3(2(1,-),5(4,6))", {6, 2, 1, 8}},
        {"1..7", range(1, 7), perfect(1, 7), {7, 2, 2, 10}},
        {"7..1", range(7, 1), perfect(1, 7), {7, 2, 2, 10}},
        {"1..15", range(1, 15), perfect(1, 15), {15, 3, 3, 34}},
        {"1..31", range(1, 31), perfect(1, 31), {31, 4, 4, 98}},
        {"1..10", range(1, 10), "4(2(1,3),8(6(5,7),9(-,10)))", {10, 3, 2, 19}},
        {"left-right double at the root, idle fixup",
         {50, 20, 80, 10, 30, 25},
         "30(20(10,25),50(-,80))",
         {6, 2, 1, 8}},
        {"1..100", range(1, 100), asc100, {100, 6, 5, 480}},
        {"100..1", range(100, 1), desc100, {100, 6, 5, 480}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stats stats{};
        EXPECT_EQ(build_shape(c.order, &stats), c.shape);
        EXPECT_EQ(stats, c.stats);
        EXPECT_EQ(shape_model::shape_after(shape_model::Nested::Outer, c.order), c.shape);
    }
    EXPECT_EQ(asc100.substr(0, 3), "64(");
    EXPECT_EQ(desc100.substr(0, 3), "37(");
}

// The rebalancing rule is only applied at the nodes the loop examines: this
// order leaves 11 with children 10 (weight 2) and 14, whose left child 13
// has weight 3.
TEST(InsertShape, RuleHoldsOnlyAtExaminedNodes) {
    const std::vector<intptr_t> order = {5, 1, 14, 3, 11, 4, 6, 2, 15, 13, 9, 12, 10, 8, 7};
    const std::string shape = build_shape(order);
    EXPECT_EQ(shape, "9(5(3(1(-,2),4),7(6,8)),11(10,14(13(12,-),15)))");
    EXPECT_NE(shape.find("11(10,14(13(12,-),15))"), std::string::npos);
}

// None of the small orders above makes the nested fixup after a double
// rotation rotate. In the first order below it does: leaving it out gives a
// different tree. The second tells its target apart: running it on the
// lower rotated node itself instead of that node's outer child gives a
// different tree.
TEST(InsertShape, NestedFixupAfterDoubleRotation) {
    struct Case {
        const char *name;
        std::vector<intptr_t> order;
        std::string want;
        Stats stats;
        std::string without_nested, nested_on_temp;
    };
    const Case cases[] = {
        {"the nested fixup rotates",
         {11, 4, 8, 5, 23, 17, 18, 2, 19, 6, 20, 21, 12, 22, 14, 3, 7, 16, 10, 13, 1, 9, 15},
         "12(8(4(2(1,3),6(5,7)),10(9,11)),17(14(13,16(15,-)),21(19(18,20),23(22,-))))",
         {23, 4, 3, 66},
         "12(8(4(2(1,3),6(5,7)),10(9,11)),17(14(13,16(15,-)),19(18,21(20,23(22,-)))))",
         "12(8(4(2(1,3),6(5,7)),10(9,11)),17(14(13,16(15,-)),21(19(18,20),23(22,-))))"},
        {"on the outer child, not on temp",
         {2, 6, 19, 10, 1, 4, 12, 13, 5, 18, 11, 17, 15, 16, 7, 14, 3, 9, 8, 20},
         "12(6(2(1,4(3,5)),10(8(7,9),11)),15(13(-,14),18(17(16,-),19(-,20))))",
         {20, 4, 2, 55},
         "12(6(2(1,4(3,5)),10(8(7,9),11)),15(13(-,14),18(17(16,-),19(-,20))))",
         "12(6(2(1,4(3,5)),10(8(7,9),11)),17(15(13(-,14),16),19(18,20)))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stats stats{};
        EXPECT_EQ(build_shape(c.order, &stats), c.want);
        EXPECT_EQ(stats, c.stats);
        EXPECT_EQ(shape_model::shape_after(shape_model::Nested::Outer, c.order), c.want);
        EXPECT_EQ(shape_model::shape_after(shape_model::Nested::None, c.order), c.without_nested);
        EXPECT_EQ(shape_model::shape_after(shape_model::Nested::Temp, c.order), c.nested_on_temp);
    }
}

TEST(InsertShape, MatchesModelOnRandomOrders) {
    std::mt19937 rng(20261220);
    for (int round = 0; round < 300; ++round) {
        const int n = 1 + static_cast<int>(rng() % 64);
        std::vector<intptr_t> order;
        for (int i = 0; i < n; ++i)
            order.push_back(1 + static_cast<intptr_t>(rng() % 90));  // repeats included
        SCOPED_TRACE(::testing::PrintToString(order));
        ASSERT_EQ(build_shape(order), shape_model::shape_after(shape_model::Nested::Outer, order));
    }
}

namespace {

intptr_t sought = 0;
bool sought_first = true;
int sought_cmp(const void *a, const void *b) {
    sought_first = sought_first && I(a) == sought;
    return counting_cmp(a, b);
}

}  // namespace

// One comparator call per level on the way down, the sought key first, and
// none on the way up: the rebalancing looks at weights only.
TEST(InsertShape, ComparatorCallsOnlyOnTheWayDown) {
    std::mt19937 rng(99);
    for (int round = 0; round < 20; ++round) {
        pr_tree *t = pr_tree_new(sought_cmp, nullptr, nullptr);
        shape_model::Tree m;
        for (int i = 0; i < 200; ++i) {
            const intptr_t key = 1 + static_cast<intptr_t>(rng() % 300);
            int want = 0;
            const bool added = m.insert(key, &want);
            compares = 0;
            sought = key;
            ASSERT_EQ(pr_tree_insert(t, K(key), nullptr, false), added ? 0 : 1);
            ASSERT_EQ(compares, want) << "inserting " << key;
            void *d = nullptr;
            compares = 0;
            ASSERT_EQ(pr_tree_probe(t, K(key), &d), 0);
            ASSERT_EQ(compares, m.insert(key, &want) ? -1 : want);
        }
        EXPECT_TRUE(sought_first);
        pr_tree_destroy(t, false);
    }
}

namespace {

int sign(intptr_t v) { return (v > 0) - (v < 0); }
// Same signs as int_cmp, wildly different magnitudes.
int big_cmp(const void *a, const void *b) { return sign(I(a) - I(b)) * 1000000007; }
int odd_cmp(const void *a, const void *b) {
    const intptr_t d = I(a) - I(b);
    return sign(d) * static_cast<int>(1 + (d * d * 7919) % 4099);
}
int reversed_cmp(const void *a, const void *b) { return -int_cmp(a, b); }

// Parses "k(l,r)" / "k" / "-" and writes it back with the children swapped.
std::string mirror(const std::string &s, size_t &pos) {
    if (s[pos] == '-') {
        ++pos;
        return "-";
    }
    size_t end = pos;
    while (end < s.size() && s[end] != '(' && s[end] != ',' && s[end] != ')')
        ++end;
    std::string key = s.substr(pos, end - pos);
    pos = end;
    if (pos >= s.size() || s[pos] != '(')
        return key;
    ++pos;  // '('
    std::string l = mirror(s, pos);
    ++pos;  // ','
    std::string r = mirror(s, pos);
    ++pos;  // ')'
    return key + "(" + r + "," + l + ")";
}
std::string mirror(const std::string &s) {
    size_t pos = 0;
    return mirror(s, pos);
}

}  // namespace

TEST(InsertShape, OnlyTheComparatorSignMatters) {
    const std::vector<std::vector<intptr_t>> orders = {
        range(1, 40),
        range(40, 1),
        {5, 1, 14, 3, 11, 4, 6, 2, 15, 13, 9, 12, 10, 8, 7},
        {11, 4, 8, 5, 23, 17, 18, 2, 19, 6, 20, 21, 12, 22, 14, 3, 7, 16, 10, 13, 1, 9, 15},
        {1, 2, 3, 5, 6, 4},
        {50, 20, 80, 10, 30, 25},
    };
    for (const auto &order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        const std::string plain = build_shape(order);
        EXPECT_EQ(build_shape(order, nullptr, big_cmp), plain);
        EXPECT_EQ(build_shape(order, nullptr, odd_cmp), plain);

        pr_tree *t = pr_tree_new(reversed_cmp, record_key, nullptr);
        for (intptr_t k : order)
            pr_tree_insert(t, K(k), nullptr, false);
        EXPECT_TRUE(pr_tree_verify(t));
        released_keys().clear();
        pr_tree_empty(t, true);
        EXPECT_EQ(shape_from_postorder(released_keys(), 0, released_keys().size(), std::greater<>()),
                  mirror(plain));
        pr_tree_destroy(t, false);
    }
}

namespace {

// Keys equal when they agree in all but the last decimal digit, so that a
// replacing insert can store a key object different from the old one.
int tens_cmp(const void *a, const void *b) { return int_cmp(K(I(a) / 10), K(I(b) / 10)); }

class Replace : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        t = pr_tree_new(tens_cmp, log_key, log_data);
        for (intptr_t k : {20, 10, 30})
            ASSERT_EQ(pr_tree_insert(t, K(k), K(k + 1), false), 0);
    }
    void TearDown() override { pr_tree_destroy(t, false); }
    pr_tree *t = nullptr;
};

}  // namespace

TEST_F(Replace, PresentKeyWithoutOverwriteChangesNothing) {
    EXPECT_EQ(pr_tree_insert(t, K(25), K(99), false), 1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(pr_tree_count(t), 3u);
    EXPECT_EQ(pr_tree_search(t, K(20)), K(21));
    pr_itor *it = pr_itor_new(t);
    pr_itor_search(it, K(20));
    EXPECT_EQ(pr_itor_key(it), K(20));
    pr_itor_destroy(it);
}

TEST_F(Replace, OverwriteHandsOldKeyThenOldDataToDeleters) {
    EXPECT_EQ(pr_tree_insert(t, K(25), K(99), true), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"k20", "d21"}));
    EXPECT_EQ(pr_tree_count(t), 3u);
    EXPECT_EQ(pr_tree_search(t, K(20)), K(99));
    pr_itor *it = pr_itor_new(t);
    pr_itor_search(it, K(20));
    EXPECT_EQ(pr_itor_key(it), K(25));  // the new key object is stored
    pr_itor_destroy(it);
    EXPECT_TRUE(pr_tree_verify(t));
}

TEST_F(Replace, OverwriteKeepsTheShape) {
    pr_tree *u = pr_tree_new(tens_cmp, record_key, nullptr);
    for (intptr_t k = 10; k <= 100; k += 10)
        pr_tree_insert(u, K(k), nullptr, false);
    for (intptr_t k = 10; k <= 100; k += 10)
        ASSERT_EQ(pr_tree_insert(u, K(k), K(1), true), 0);
    EXPECT_EQ(pr_tree_count(u), 10u);
    EXPECT_TRUE(pr_tree_verify(u));
    EXPECT_EQ(shape_of(u), "40(20(10,30),80(60(50,70),90(-,100)))");
    pr_tree_destroy(u, false);
}

// A data deleter may read the tree while an overwrite hands it the old
// data: the entry already holds the new key and data, so the search finds
// them and no comparison touches the old key, already released.
TEST(ReplaceReading, DeletersSeeTheNewEntry) {
    pr_tree *t = ReadingDeleter::make();
    for (int k : {4, 2, 6, 1, 3})
        pr_tree_insert(t, heap_key(k), K(10 * k), false);
    for (int key : {4, 1, 3}) {
        SCOPED_TRACE(key);
        ReadingDeleter::seen.clear();
        ReadingDeleter::probe = key;
        EXPECT_EQ(pr_tree_insert(t, heap_key(key), K(10 * key + 1), true), 0);
        ASSERT_EQ(ReadingDeleter::seen.size(), 1u);
        const ReadingDeleter::Seen &s = ReadingDeleter::seen[0];
        EXPECT_EQ(s.data, K(10 * key));
        EXPECT_EQ(s.found, K(10 * key + 1));
        EXPECT_EQ(s.count, 5u);
        EXPECT_TRUE(s.verified);
    }
    ReadingDeleter::reading = false;
    pr_tree_destroy(t, true);
}

TEST_F(Replace, ProbeFindsOrAdds) {
    void *data = K(77);
    EXPECT_EQ(pr_tree_probe(t, K(33), &data), 0);  // present: 30
    EXPECT_EQ(data, K(31));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(pr_tree_count(t), 3u);

    data = K(41);
    EXPECT_EQ(pr_tree_probe(t, K(40), &data), 1);
    EXPECT_EQ(data, K(41));
    EXPECT_EQ(pr_tree_count(t), 4u);
    EXPECT_EQ(pr_tree_search(t, K(40)), K(41));
    EXPECT_TRUE(pr_tree_verify(t));
    EXPECT_TRUE(events.empty());
}

TEST(InsertProbe, ProbeBuildsTheSameShapesAsInsert) {
    for (const auto &order : {range(1, 31), range(31, 1),
                              std::vector<intptr_t>{11, 4, 8, 5, 23, 17, 18, 2, 19, 6, 20, 21,
                                                    12, 22, 14, 3, 7, 16, 10, 13, 1, 9, 15}}) {
        pr_tree *t = pr_tree_new(int_cmp, record_key, nullptr);
        for (intptr_t k : order) {
            void *d = K(k);
            ASSERT_EQ(pr_tree_probe(t, K(k), &d), 1);
        }
        EXPECT_EQ(shape_of(t), build_shape(order));
        pr_tree_destroy(t, false);
    }
    pr_tree *t = pr_tree_new(int_cmp, nullptr, nullptr);
    void *d = K(5);
    EXPECT_EQ(pr_tree_probe(t, K(1), &d), 1);  // into the empty tree
    EXPECT_EQ(pr_tree_count(t), 1u);
    EXPECT_EQ(pr_tree_search(t, K(1)), K(5));
    pr_tree_destroy(t, false);
}

TEST(InsertProbe, AllocationFailureLeavesTreeUnchanged) {
    AllocHooks hooks;
    const std::vector<intptr_t> order = range(1, 10);
    for (bool on_empty : {true, false}) {
        SCOPED_TRACE(on_empty ? "empty tree" : "ten keys");
        pr_tree *t = pr_tree_new(int_cmp, record_key, nullptr);
        if (!on_empty)
            for (intptr_t k : order)
                pr_tree_insert(t, K(k), K(k), false);
        const long live = AllocHooks::live;
        const size_t h = pr_tree_height(t), pl = pr_tree_pathlen(t);

        AllocHooks::fail_all = true;
        EXPECT_EQ(pr_tree_insert(t, K(11), K(11), false), -1);
        void *d = K(12);
        EXPECT_EQ(pr_tree_probe(t, K(12), &d), -1);
        EXPECT_EQ(d, K(12));
        if (!on_empty) {
            // A present key is found before any allocation.
            d = nullptr;
            EXPECT_EQ(pr_tree_probe(t, K(3), &d), 0);
            EXPECT_EQ(d, K(3));
            EXPECT_EQ(pr_tree_insert(t, K(4), K(40), true), 0);
        }
        AllocHooks::fail_all = false;

        EXPECT_EQ(AllocHooks::live, live);
        EXPECT_EQ(pr_tree_count(t), on_empty ? 0u : 10u);
        EXPECT_EQ(pr_tree_search(t, K(11)), nullptr);
        EXPECT_EQ(pr_tree_search(t, K(12)), nullptr);
        EXPECT_TRUE(pr_tree_verify(t));
        EXPECT_EQ(pr_tree_height(t), h);
        EXPECT_EQ(pr_tree_pathlen(t), pl);
        EXPECT_EQ(shape_of(t), on_empty ? "-" : build_shape(order));

        // The next allocation succeeds again.
        EXPECT_EQ(pr_tree_insert(t, K(11), nullptr, false), 0);
        pr_tree_destroy(t, false);
    }
    EXPECT_EQ(AllocHooks::live, 0);
}
