// SPDX-License-Identifier: MIT
// The containers in a program built with -fno-exceptions, as libstdc++'s
// own build there: every member compiles, the whole-tree operations work,
// and where an exception would be thrown the program says so on one line of
// stderr and aborts.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pr/augmented.hpp"
#include "pr/intrusive_set.hpp"
#include "pr/map.hpp"
#include "pr/multimap.hpp"
#include "pr/multiset.hpp"
#include "pr/set.hpp"

#ifndef PRTREE_NO_EXCEPTIONS
#  error "this test must be compiled with -fno-exceptions"
#endif

namespace {

// std::allocator with room for three elements, so that max_size() is
// reached without four billion of them.
template <class T>
struct TinyAlloc : std::allocator<T> {
    using value_type = T;
    // Hides the rebind that std::allocator has before C++20, which would hand a container a plain
    // std::allocator<U> for its nodes and lose the limit of three.
    template <class U>
    struct rebind {
        using other = TinyAlloc<U>;
    };
    TinyAlloc() = default;
    // Allocators have to convert between element types; there is no state to carry over.
    template <class U>
    TinyAlloc(const TinyAlloc<U> &) noexcept {}
    std::size_t max_size() const noexcept { return 3; }
};

struct Item {
    int key = 0;
    pr_link link{};
};
struct ItemLess {
    bool operator()(const Item &a, const Item &b) const { return a.key < b.key; }
};

}  // namespace

// Every non-template member of each container, compiled without exceptions.
template class pr::map<int, std::string>;
template class pr::set<int>;
template class pr::multimap<int, std::string>;
template class pr::multiset<int>;
template class pr::set<int, std::less<int>, TinyAlloc<int>>;
// No test below runs the intrusive set; this line makes its members compile.
template class pr::intrusive_set<Item, &Item::link, ItemLess>;

namespace {

// Sums the mapped values: each entry counts its second, and an empty range gives 0.
struct sum_of_values {
    using value_type = int;
    static int identity() { return 0; }
    static int base(const std::pair<const int, int> &e) { return e.second; }
    static int combine(int l, int r) { return l + r; }
};

TEST(NoExceptions, ContainersWorkWithoutExceptions) {
    pr::map<int, std::string> m;
    for (int i = 0; i < 100; ++i)
        m.emplace(i, std::to_string(i));
    // Keys 50..99 move to high and 0..49 stay, so high can be joined back behind m: all its keys
    // come after m's.
    pr::map<int, std::string> high = m.split(50);
    EXPECT_EQ(m.size(), 50u);
    m.join(std::move(high));
    pr::map<int, std::string> evens;
    for (int i = 0; i < 200; i += 2)
        evens.try_emplace(i, "e");
    // m holds 0..99 and evens 0, 2, ..., 198. The 50 keys from 100 up move over; the 50 below are
    // already in m and stay in evens.
    m.merge(evens);
    EXPECT_EQ(m.size(), 150u);
    EXPECT_EQ(evens.size(), 50u);
    // Takes the even keys below 100 out of m, so the intersection with those same keys finds
    // nothing left.
    m.subtract(evens);
    m.intersect(evens);
    EXPECT_TRUE(m.empty());
    EXPECT_TRUE(m.verify());

    const std::vector<int> sorted{1, 2, 3, 5, 8};
    pr::set<int> s(pr::sorted_unique, sorted.begin(), sorted.end());
    EXPECT_EQ(*s.nth(4), 8);
    pr::set<int, std::less<int>, TinyAlloc<int>> tiny{1, 2, 3};
    EXPECT_FALSE(tiny.insert(2).second);  // a present key is no overflow

    // The forms with equal keys, through their own whole-tree paths.
    const std::vector<int> runs{1, 1, 2, 2, 2, 3};
    pr::multiset<int> ms(pr::sorted_equivalent, runs.begin(), runs.end());
    pr::multiset<int> more{2, 3, 3};
    ms.merge(more);
    EXPECT_EQ(ms.count(2), 4u);
    // Copies are matched one for one: four 2s against two leave two, three 3s against one leave
    // one, and the 1s go.
    ms.intersect(pr::multiset<int>{2, 2, 3});
    EXPECT_EQ(ms.size(), 3u);
    // One 2 takes out one copy, not the whole run: a 2 and a 3 remain.
    ms.subtract(pr::multiset<int>{2});
    EXPECT_EQ(ms.size(), 2u);
    pr::multimap<int, std::string> mm{{1, "a"}, {1, "b"}};
    EXPECT_EQ(mm.erase(1), 2u);

    pr::augmented_map<int, int, sum_of_values> a{{1, 10}, {2, 20}, {3, 30}};
    // The change goes through modify so that the stored sums follow it: 25 + 30 = 55 below, where
    // a stale sum would give 50.
    a.modify(a.find(2), [](int &v) { v = 25; });
    EXPECT_EQ(a.aug_range(2, 4), 55);
    EXPECT_EQ(a.at(3), 30);
}

// Each would-be throw, and the one line it becomes.
struct WouldThrow {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    void (*run)();
    // A regular expression, hence the escaped parentheses. The match is a search, so ^ and $ are
    // what rule out extra output.
    const char *line;  // all of stderr
};
// Found by GoogleTest through the argument's namespace; it prints the name in place of the raw
// bytes.
void PrintTo(const WouldThrow &w, std::ostream *os) { *os << w.name; }

const WouldThrow would_throw[] = {
    {"at_of_an_absent_key",
     [] {
         pr::map<int, int> m{{1, 1}};
         (void)m.at(2);
     },
     "^prtree: std::out_of_range: pr::map::at: key not found \\(built without exceptions: "
     "aborting\\)\n$"},
    {"insert_past_max_size",
     [] {
         // The set is full at three, and 4 is not in it, so the insert needs one element more.
         pr::set<int, std::less<int>, TinyAlloc<int>> s{1, 2, 3};
         s.insert(4);
     },
     "^prtree: std::length_error: pr container: too many elements \\(built without "
     "exceptions: aborting\\)\n$"},
    {"join_out_of_order",
     [] {
         pr::set<int> a{5}, b{1};
         a.join(std::move(b));
     },
     "^prtree: std::invalid_argument: pr container: join of keys out of order \\(built "
     "without exceptions: aborting\\)\n$"},
    {"sorted_unique_out_of_order",
     [] {
         const int keys[] = {2, 1};
         pr::set<int> s(pr::sorted_unique, keys, keys + 2);
     },
     "^prtree: std::invalid_argument: pr container: sorted_unique input not in strictly "
     "ascending order \\(built without exceptions: aborting\\)\n$"},
    {"sorted_equivalent_descending",
     [] {
         // The equal pair is allowed here; the step from 1 down to 0 is what breaks the order.
         const int keys[] = {1, 1, 0};
         pr::multiset<int> s(pr::sorted_equivalent, keys, keys + 3);
     },
     "^prtree: std::invalid_argument: pr container: sorted_equivalent input not in "
     "ascending order \\(built without exceptions: aborting\\)\n$"},
};

class NoExceptionsDeathTest : public ::testing::TestWithParam<WouldThrow> {};

TEST_P(NoExceptionsDeathTest, AbortsWithOneLine) {
    // The statement runs in a child process, so the abort leaves this one running; a run that
    // returns normally fails the test.
    EXPECT_DEATH(GetParam().run(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Each, NoExceptionsDeathTest, ::testing::ValuesIn(would_throw),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
