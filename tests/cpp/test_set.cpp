// SPDX-License-Identifier: MIT
// What pr::set adds to the shared tree: constant iterators, value_comp, and
// lookups through a transparent comparator. The shared operations are
// covered by the model run in test_map_model.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pr/set.hpp"

namespace {

TEST(Set, IteratorsAreConstant) {
    using S = pr::set<int>;
    static_assert(std::is_same<S::iterator, S::const_iterator>::value, "one iterator type");
    static_assert(std::is_same<decltype(*std::declval<S::iterator>()), const int &>::value,
                  "elements cannot be changed in place");
    S s{3, 1, 2};
    auto it = s.erase(s.begin());  // erase through the (constant) iterator
    EXPECT_EQ(*it, 2);
    EXPECT_EQ(*s.nth(1), 3);
    EXPECT_TRUE(s.value_comp()(1, 2));
}

TEST(Set, TransparentStringLookupAndOrderStatistics) {
    pr::set<std::string, std::less<>> s{"pear", "apple", "fig", "kiwi"};
    EXPECT_TRUE(s.contains(std::string_view("fig")));
    EXPECT_EQ(s.count("plum"), 0u);
    EXPECT_EQ(*s.lower_bound("b"), "fig");
    EXPECT_EQ(s.index_of("g"), 2u);  // apple, fig
    EXPECT_EQ(s.rank(s.find("pear")), 3u);
    EXPECT_EQ(*(s.begin() + 3), "pear");
    EXPECT_EQ(pr::erase_if(s, [](const std::string &x) { return x.size() == 4; }), 2u);
    EXPECT_EQ(std::vector<std::string>(s.begin(), s.end()),
              (std::vector<std::string>{"apple", "fig"}));
}

TEST(Set, DescendingComparatorAndSwap) {
    pr::set<int, std::greater<int>> a{1, 5, 3}, b{9};
    EXPECT_EQ(*a.begin(), 5);
    EXPECT_EQ(*a.nth(2), 1);
    EXPECT_EQ(a.index_of(4), 1u);  // only 5 orders before 4
    swap(a, b);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_TRUE(a.verify() && b.verify());
    EXPECT_TRUE(b == (pr::set<int, std::greater<int>>{3, 1, 5}));
}

}  // namespace
