// SPDX-License-Identifier: MIT
// The containers compiled as C++20: operator<=> on whole containers, with
// the result type and value std::map and std::set give, and the relational
// operators rewritten from it, as generic C++20 code uses them.
#include <gtest/gtest.h>

#include <cmath>
#include <compare>
#include <concepts>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pr/augmented.hpp"
#include "pr/intrusive_set.hpp"
#include "pr/map.hpp"
#include "pr/multimap.hpp"
#include "pr/multiset.hpp"
#include "pr/set.hpp"

#if __cplusplus < 202002L
#  error "this test must be compiled as C++20"
#endif

namespace {

// Ordered by < alone: the containers order it by that, as weak_ordering.
struct OnlyLess {
    int v;
    friend bool operator<(const OnlyLess &a, const OnlyLess &b) { return a.v < b.v; }
};

// The same result types as the standard containers'.
static_assert(std::is_same_v<decltype(std::declval<pr::set<int>>() <=> std::declval<pr::set<int>>()),
                             std::strong_ordering>);
static_assert(std::is_same_v<decltype(std::declval<pr::map<int, double>>() <=>
                                      std::declval<pr::map<int, double>>()),
                             std::partial_ordering>);
static_assert(std::is_same_v<decltype(std::declval<pr::set<OnlyLess>>() <=>
                                      std::declval<pr::set<OnlyLess>>()),
                             std::weak_ordering>);
static_assert(std::is_same_v<decltype(std::declval<pr::map<std::string, OnlyLess>>() <=>
                                      std::declval<pr::map<std::string, OnlyLess>>()),
                             decltype(std::declval<std::map<std::string, OnlyLess>>() <=>
                                      std::declval<std::map<std::string, OnlyLess>>())>);
static_assert(std::three_way_comparable<pr::map<int, std::string>, std::strong_ordering>);
static_assert(std::is_same_v<decltype(std::declval<pr::multimap<int, double>>() <=>
                                      std::declval<pr::multimap<int, double>>()),
                             std::partial_ordering>);
static_assert(std::is_same_v<decltype(std::declval<pr::multiset<OnlyLess>>() <=>
                                      std::declval<pr::multiset<OnlyLess>>()),
                             std::weak_ordering>);
static_assert(std::totally_ordered<pr::multiset<int>>);
static_assert(std::totally_ordered<pr::set<std::string>>);

// Each pair of contents, compared by pr::set / pr::map and by std::set /
// std::map: both must give the same answer, for every operator.
struct Case {
    std::vector<int> a, b;
};
const Case cases[] = {
    {{}, {}},
    {{}, {1}},
    {{1, 2, 3}, {1, 2, 3}},
    {{1, 2}, {1, 2, 3}},       // a prefix orders first
    {{1, 3}, {1, 2, 3}},       // the first difference decides, not the length
    {{5}, {1, 2, 3, 4}},
    {{-4, 0, 9}, {-4, 0, 8}},
    {{1, 1, 2}, {1, 2}},       // for the multi forms: a copy more orders first here
    {{1, 1}, {1, 1, 1}},
};

template <class P, class S>
void expect_same_answers(const P &pa, const P &pb, const S &sa, const S &sb) {
    EXPECT_EQ(pa <=> pb, sa <=> sb);
    EXPECT_EQ(pa == pb, sa == sb);
    EXPECT_EQ(pa != pb, sa != sb);
    EXPECT_EQ(pa < pb, sa < sb);
    EXPECT_EQ(pa <= pb, sa <= sb);
    EXPECT_EQ(pa > pb, sa > sb);
    EXPECT_EQ(pa >= pb, sa >= sb);
}

TEST(ThreeWay, ContainersCompareAsTheStandardOnes) {
    for (const Case &c : cases) {
        for (int swapped = 0; swapped < 2; ++swapped) {
            const std::vector<int> &x = swapped ? c.b : c.a;
            const std::vector<int> &y = swapped ? c.a : c.b;
            SCOPED_TRACE(::testing::PrintToString(x) + " vs " + ::testing::PrintToString(y));
            expect_same_answers(pr::set<int>(x.begin(), x.end()), pr::set<int>(y.begin(), y.end()),
                                std::set<int>(x.begin(), x.end()),
                                std::set<int>(y.begin(), y.end()));
            expect_same_answers(pr::multiset<int>(x.begin(), x.end()),
                                pr::multiset<int>(y.begin(), y.end()),
                                std::multiset<int>(x.begin(), x.end()),
                                std::multiset<int>(y.begin(), y.end()));
            // Maps compare keys, then mapped values.
            pr::map<int, std::string> pm, qm;
            std::map<int, std::string> sm, tm;
            for (int k : x) {
                pm.emplace(k, "v");
                sm.emplace(k, "v");
            }
            for (int k : y) {
                qm.emplace(k, k % 2 ? "v" : "w");
                tm.emplace(k, k % 2 ? "v" : "w");
            }
            expect_same_answers(pm, qm, sm, tm);
            pr::multimap<int, std::string> pmm, qmm;
            std::multimap<int, std::string> smm, tmm;
            for (int k : x) {
                pmm.emplace(k, "v");
                smm.emplace(k, "v");
            }
            for (int k : y) {
                qmm.emplace(k, k % 2 ? "v" : "w");
                tmm.emplace(k, k % 2 ? "v" : "w");
            }
            expect_same_answers(pmm, qmm, smm, tmm);
        }
    }
}

TEST(ThreeWay, ElementsWithoutSpaceshipOrNaNs) {
    // Only <: equivalence is what < says, and it is a weak order.
    pr::set<OnlyLess> a{{OnlyLess{1}, OnlyLess{2}}}, b{{OnlyLess{1}, OnlyLess{3}}};
    EXPECT_EQ(a <=> b, std::weak_ordering::less);
    EXPECT_EQ(a <=> a, std::weak_ordering::equivalent);

    // A NaN mapped value makes the maps unordered, as it does std::map's.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    pr::map<int, double> m{{1, nan}}, n{{1, 0.0}};
    EXPECT_EQ(m <=> n, std::partial_ordering::unordered);
    EXPECT_FALSE(m < n || m > n || m <= n || m >= n);
}

// The augmented containers compare as pr::set and pr::map do.
struct CountAug {
    using value_type = long;
    static long identity() { return 0; }
    template <class E>
    static long base(const E &) {
        return 1;
    }
    static long combine(long a, long b) { return a + b; }
};

TEST(ThreeWay, AugmentedContainersToo) {
    pr::augmented_set<int, CountAug> a{1, 2}, b{1, 3};
    EXPECT_EQ(a <=> b, std::strong_ordering::less);
    EXPECT_TRUE(a != b && b > a && a == a);
    pr::augmented_map<int, double, CountAug> m{{1, 0.5}}, n{{1, 0.25}};
    static_assert(std::is_same_v<decltype(m <=> n), std::partial_ordering>);
    EXPECT_EQ(m <=> n, std::partial_ordering::greater);
}

// The rest of each header compiles as C++20 too.
struct Item {
    int key = 0;
    pr_link link{};
};
struct ItemLess {
    bool operator()(const Item &a, const Item &b) const { return a.key < b.key; }
};

TEST(ThreeWay, EveryContainerBuildsAsCxx20) {
    pr::map<int, int> m{{1, 1}, {2, 2}};
    pr::map<int, int> high = m.split(2);
    m.merge(high);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(erase_if(m, [](const auto &kv) { return kv.first == 1; }), 1u);
    Item items[3] = {{3, {}}, {1, {}}, {2, {}}};
    pr::intrusive_set<Item, &Item::link, ItemLess> s(std::begin(items), std::end(items));
    EXPECT_EQ(s.begin()->key, 1);
    s.clear();
}

}  // namespace

template class pr::map<int, std::string>;
template class pr::set<std::string>;
template class pr::multimap<int, std::string>;
template class pr::multiset<std::string>;
