// SPDX-License-Identifier: MIT
// pr::map, pr::set, pr::multimap, pr::multiset and pr::intrusive_set
// against their standard models through one checker
// (container_checker.hpp): long seeded runs of every operation the ordered
// core gives them, two containers of one type at a
// time, results, contents, held iterators and the order statistics compared
// with the model and the invariants verified after every step. Then what
// the owning containers add: copies that keep the shape, and constructions
// and assignments that fail part way.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "container_checker.hpp"
#include "pr/map.hpp"
#include "pr/set.hpp"
#include "support.hpp"

namespace {

using checker::op;

// How often each operation comes: insertion weighs most while a container
// grows, erasure while it shrinks, and the operations on whole containers
// (which can empty one at a stroke) come rarely.
op pick_op(std::mt19937 &rng, bool grow) {
    const int r = std::uniform_int_distribution<int>(0, 999)(rng);
    // Cumulative thresholds: insert, with a hint, erase by key, at a
    // position, a range; the rest reads, and a few whole-container steps.
    const int growing[] = {380, 450, 520, 560, 570};
    const int shrinking[] = {240, 290, 480, 560, 570};
    const int *t = grow ? growing : shrinking;
    if (r < t[0])
        return op::insert;
    if (r < t[1])
        return op::insert_hint;
    if (r < t[2])
        return op::erase_key;
    if (r < t[3])
        return op::erase_at;
    if (r < t[4])
        return op::erase_range;
    static const op reads[] = {op::find,        op::bounds,    op::order_stats, op::rank_steps,
                               op::held_walk,   op::reverse_walk, op::front_a,  op::front_b};
    if (r < 994)
        return reads[r % 8];
    static const op whole[] = {op::swap_both, op::move_over, op::relocate, op::merge,
                               op::split,     op::join,      op::intersect, op::subtract,
                               op::rebalance, op::clear};
    return whole[std::uniform_int_distribution<int>(0, 9)(rng)];
}

template <class Front>
void drive(checker::harness<Front> &h, std::mt19937 &rng, int key_range, int steps, bool grow) {
    std::uniform_int_distribution<int> key(0, key_range - 1), rank(0, 1 << 20), side(0, 3);
    for (int i = 0; i < steps && h.ok(); ++i) {
        const op o = pick_op(rng, grow);
        const bool by_rank = o == op::erase_at || o == op::erase_range ||
                             o == op::order_stats || o == op::rank_steps || o == op::relocate;
        // Mostly the first container; the second grows through its own
        // insertions and what the whole-container operations give it.
        h.run({o, by_rank ? rank(rng) : key(rng), side(rng) == 0 ? 1 : 0});
    }
}

template <class Front>
class Checked : public ::testing::Test {};

using Fronts = ::testing::Types<checker::int_map, checker::int_map_greater, checker::string_map,
                                checker::int_set, checker::intrusive_front,
                                checker::int_multimap, checker::string_multimap,
                                checker::tagged_multiset>;
struct FrontNames {
    template <class T>
    static std::string GetName(int) {
        if (std::is_same<T, checker::int_map>::value)
            return "IntMap";
        if (std::is_same<T, checker::int_map_greater>::value)
            return "IntMapGreater";
        if (std::is_same<T, checker::string_map>::value)
            return "StringMap";
        if (std::is_same<T, checker::int_set>::value)
            return "IntSet";
        if (std::is_same<T, checker::int_multimap>::value)
            return "IntMultimap";
        if (std::is_same<T, checker::string_multimap>::value)
            return "StringMultimap";
        if (std::is_same<T, checker::tagged_multiset>::value)
            return "TaggedMultiset";
        return "IntrusiveSet";
    }
};
TYPED_TEST_SUITE(Checked, Fronts, FrontNames);

TYPED_TEST(Checked, RandomOperationsMatchTheModel) {
    // A dense churn phase, a growth phase on a wider key range, then a
    // shrinking phase that empties the containers almost completely; then
    // again from empty.
    std::mt19937 rng(12345);
    checker::harness<TypeParam> h(600);
    drive(h, rng, 64, 1500, true);
    drive(h, rng, 600, 2500, true);
    drive(h, rng, 600, 4000, false);
    h.run({op::clear, 0, 0});
    h.run({op::clear, 0, 1});
    drive(h, rng, 32, 400, true);
    EXPECT_TRUE(h.ok()) << h.error();
}

// Small key spaces over many seeds: the containers fill and empty often,
// and the whole-container operations meet every pairing of sizes.
TYPED_TEST(Checked, SeededRunsOverSmallKeySpaces) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const int space = 8 + int(seed) * 12;
        checker::harness<TypeParam> h(space);
        drive(h, rng, space, 1500, seed % 2 == 1);
        EXPECT_TRUE(h.ok()) << h.error();
    }
}

// The owning containers' own: a copy has the very shape of its source, and
// a copy, an assignment, a swap and a move keep the contents; iterators
// follow their elements into the other container.
template <class Front>
class CheckedOwning : public ::testing::Test {};
using OwningFronts =
    ::testing::Types<checker::int_map, checker::int_map_greater, checker::string_map,
                     checker::int_set, checker::int_multimap, checker::tagged_multiset>;
TYPED_TEST_SUITE(CheckedOwning, OwningFronts, FrontNames);

TYPED_TEST(CheckedOwning, CopiesMovesAndSwapsKeepContentsAndShape) {
    using Pr = typename TypeParam::container;
    std::mt19937 rng(4242);
    checker::harness<TypeParam> h(300);
    drive(h, rng, 300, 800, true);
    ASSERT_TRUE(h.ok()) << h.error();
    Pr &c = h.container(0);
    ASSERT_FALSE(c.empty());
    Pr copy(c);
    ASSERT_TRUE(copy.verify());
    EXPECT_TRUE(copy == c);
    EXPECT_EQ(copy.height(), c.height());

    Pr assigned;
    assigned = copy;
    EXPECT_TRUE(assigned == c);

    auto it = c.nth(c.size() / 2);
    const auto value = *it;
    Pr other;
    other.swap(c);
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(*it, value);
    EXPECT_EQ(other.rank(it), other.size() / 2);
    EXPECT_TRUE(it + std::ptrdiff_t(other.size() - other.size() / 2) == other.end());

    Pr moved(std::move(other));
    EXPECT_TRUE(other.empty());
    EXPECT_TRUE(moved == copy);
    EXPECT_TRUE(moved.verify());
    other.insert(*copy.begin());  // a moved-from container stays usable
    EXPECT_EQ(other.size(), 1u);
}

// Constructors, copies and assignments that fail at a random event (a
// comparison, a value copy or an allocation), against std::map built from
// the same input: when nothing throws the contents agree, when something
// does nothing leaks and an assignment's target keeps what it held.
TEST(ModelFailures, ThrowingConstructionAndAssignment) {
    using support::budget;
    using Alloc = support::BudgetAlloc<std::pair<const int, support::Val>>;
    using M = pr::map<int, support::Val, support::ThrowingLess, Alloc>;
    using Items = std::vector<std::pair<int, int>>;
    const auto items = [](const M &m) {
        Items r;
        for (const auto &kv : m)
            r.emplace_back(kv.first, kv.second.v);
        return r;
    };
    std::mt19937 rng(777);
    const auto uniform = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        budget = 0;
        std::vector<std::pair<int, support::Val>> input;
        std::map<int, int> model;
        for (int i = uniform(0, 50); i > 0; --i) {
            const int k = uniform(0, 40), v = uniform(0, 1000);
            input.emplace_back(k, v);
            model.emplace(k, v);
        }
        const Items expected(model.begin(), model.end());
        support::AllocStats stats;
        {
            const Alloc alloc(&stats);
            M target(support::ThrowingLess(), alloc);
            for (int k : {100, 50, 150})
                target.emplace(k, k);
            const Items target_before = items(target);
            M source(input.begin(), input.end(), support::ThrowingLess(), alloc);
            const int op = round % 4;
            bool threw = false;
            budget = uniform(1, 4 * int(input.size()) + 8);
            try {
                switch (op) {
                case 0: {
                    M m(input.begin(), input.end(), support::ThrowingLess(), alloc);
                    budget = 0;
                    EXPECT_EQ(items(m), expected);
                    break;
                }
                case 1: {
                    M m(source);
                    budget = 0;
                    EXPECT_EQ(items(m), expected);
                    break;
                }
                case 2:
                    target = source;
                    break;
                case 3: {
                    M m(std::move(source), alloc);
                    budget = 0;
                    EXPECT_EQ(items(m), expected);
                    break;
                }
                }
            } catch (const support::Boom &) {
                threw = true;
            }
            budget = 0;
            if (op == 2) {
                EXPECT_EQ(items(target), threw ? target_before : expected);
            }
            EXPECT_TRUE(target.verify());
        }
        EXPECT_EQ(stats.live, 0);
    }
}

}  // namespace
