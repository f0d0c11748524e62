// What happens to a container as a whole: iterators kept across swap, move
// and relocation of the container object, constructors and assignments that
// throw part way, and how comparators and allocators are handed over.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pr/map.hpp"
#include "pr/set.hpp"
#include "support.hpp"

namespace {

using namespace support;

using IntMap = pr::map<int, int>;

IntMap keys(std::initializer_list<int> ks) {
    IntMap m;
    for (int k : ks)
        m.emplace(k, k * 10);
    return m;
}

// ---- Iterators follow their elements into the container that holds them ----

// std::map's rule: after swap or move construction an element iterator refers
// into the container now holding the element, and stepping past the last
// element gives that container's end().
TEST(MapIteratorsAcrossContainers, SwapAndMoveKeepElementIteratorsUsable) {
    struct Case {
        const char *name;
        // Moves the contents of `from` somewhere; returns the holder.
        IntMap &(*transfer)(IntMap &from, IntMap &spare, std::unique_ptr<IntMap> &made);
    } cases[] = {
        {"member swap",
         [](IntMap &from, IntMap &spare, std::unique_ptr<IntMap> &) -> IntMap & {
             from.swap(spare);
             return spare;
         }},
        {"free swap",
         [](IntMap &from, IntMap &spare, std::unique_ptr<IntMap> &) -> IntMap & {
             swap(from, spare);
             return spare;
         }},
        {"move construction",
         [](IntMap &from, IntMap &, std::unique_ptr<IntMap> &made) -> IntMap & {
             made = std::make_unique<IntMap>(std::move(from));
             return *made;
         }},
        {"move assignment",
         [](IntMap &from, IntMap &spare, std::unique_ptr<IntMap> &) -> IntMap & {
             spare = std::move(from);
             return spare;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto a = std::make_unique<IntMap>(keys({5, 2, 8, 1}));
        IntMap spare = keys({100, 200});
        auto last = std::prev(a->end());
        auto first = a->begin();
        std::unique_ptr<IntMap> made;
        IntMap &holder = c.transfer(*a, spare, made);
        a.reset();  // the old container object is gone

        auto it = last;
        ++it;
        EXPECT_TRUE(it == holder.end());
        --it;
        EXPECT_TRUE(it == last);
        EXPECT_EQ(it->first, 8);
        EXPECT_EQ(std::next(last) - first, 4);
        EXPECT_EQ(holder.end() - first, 4);
        EXPECT_TRUE(first + 4 == holder.end());
        EXPECT_TRUE(holder.end() - 4 == first);
        EXPECT_EQ(holder.rank(std::next(last)), 4u);
        EXPECT_EQ(std::make_reverse_iterator(std::next(last))->first, 8);
        EXPECT_TRUE(holder.verify());
    }
}

// Containers kept in a std::vector move when it grows; iterators to their
// elements must keep working, including the step onto end() and back.
TEST(MapIteratorsAcrossContainers, RelocationByVectorGrowth) {
    std::vector<pr::set<int>> sets;
    std::vector<pr::set<int>::iterator> lasts;
    for (int i = 0; i < 40; ++i) {
        sets.push_back(pr::set<int>{i, i + 1, i + 2});
        lasts.push_back(std::prev(sets.back().end()));
    }
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const auto &s = sets[size_t(i)];
        auto rit = std::make_reverse_iterator(std::next(lasts[size_t(i)]));
        EXPECT_EQ(*rit, i + 2);
        EXPECT_TRUE(std::next(lasts[size_t(i)]) == s.end());
        EXPECT_EQ(s.end() - lasts[size_t(i)], 1);
        EXPECT_EQ(*(s.end() - 3), i);
        EXPECT_TRUE(s.verify());
    }
}

// An emptied container (moved from, swapped with an empty one, cleared)
// works as a fresh one.
TEST(MapIteratorsAcrossContainers, EmptiedContainersStartAfresh) {
    IntMap a = keys({1, 2, 3}), b;
    a.swap(b);
    EXPECT_TRUE(a.begin() == a.end());
    EXPECT_EQ(a.end() - a.begin(), 0);
    IntMap c(std::move(b));
    EXPECT_TRUE(b.begin() == b.end());
    for (IntMap *m : {&a, &b}) {
        m->emplace(7, 70);
        EXPECT_EQ(std::prev(m->end())->first, 7);
        EXPECT_TRUE(m->verify());
    }
    c.clear();
    EXPECT_TRUE(c.begin() == c.end());
    EXPECT_TRUE(c.nth(0) == c.end());
}

// ---- Constructors that throw part way ------------------------------------

// The destructor does not run for an object whose constructor threw, so a
// constructor that inserts must release what it inserted itself.
using BudgetMap = pr::map<int, Val, ThrowingLess, BudgetAlloc<std::pair<const int, Val>>>;
using BudgetSet = pr::set<int, ThrowingLess, BudgetAlloc<int>>;

const std::vector<std::pair<const int, Val>> &scrambled_pairs() {
    static const std::vector<std::pair<const int, Val>> v = [] {
        std::vector<std::pair<const int, Val>> r;
        for (int i = 0; i < 40; ++i)
            r.emplace_back((i * 17) % 40, i);
        return r;
    }();
    return v;
}

const std::vector<int> &scrambled_ints() {
    static const std::vector<int> v = [] {
        std::vector<int> r;
        for (int i = 0; i < 40; ++i)
            r.push_back((i * 17) % 40);
        return r;
    }();
    return v;
}

TEST(MapConstructionFailure, RangeAndListConstructorsReleaseWhatTheyBuilt) {
    using MA = BudgetMap::allocator_type;
    using SA = BudgetSet::allocator_type;
    struct Case {
        const char *name;
        std::size_t (*build)(AllocStats *);
    } cases[] = {
        {"map range",
         [](AllocStats *s) {
             const auto &v = scrambled_pairs();
             return BudgetMap(v.begin(), v.end(), ThrowingLess(), MA(s)).size();
         }},
        {"map range, allocator only",
         [](AllocStats *s) {
             const auto &v = scrambled_pairs();
             return BudgetMap(v.begin(), v.end(), MA(s)).size();
         }},
        {"map list",
         [](AllocStats *s) {
             return BudgetMap({{5, 1}, {2, 2}, {8, 3}, {1, 4}, {9, 5}, {3, 6}}, ThrowingLess(), MA(s))
                 .size();
         }},
        {"set range",
         [](AllocStats *s) {
             const auto &v = scrambled_ints();
             return BudgetSet(v.begin(), v.end(), ThrowingLess(), SA(s)).size();
         }},
        {"set list, allocator only",
         [](AllocStats *s) { return BudgetSet({5, 2, 8, 1, 9, 3}, SA(s)).size(); }},
    };
    for (const Case &c : cases) {
        for (long fail_at = 1;; ++fail_at) {
            SCOPED_TRACE(std::string(c.name) + " failing at event " + std::to_string(fail_at));
            AllocStats stats;
            bool threw = false;
            budget = fail_at;
            try {
                EXPECT_GT(c.build(&stats), 0u);
            } catch (const Boom &) {
                threw = true;
            }
            budget = 0;
            EXPECT_EQ(stats.live, 0);
            if (!threw)
                break;
            ASSERT_LT(fail_at, 1000);
        }
    }
}

}  // namespace
