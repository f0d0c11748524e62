// SPDX-License-Identifier: MIT
// pr::map and pr::set against std::map and std::set over long seeded random
// sequences of operations: results, contents, iterator stability and the
// order statistics must agree with the model, and the tree's invariants must
// hold after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "pr/map.hpp"
#include "pr/set.hpp"
#include "support.hpp"

namespace {

// Each case names the container, its model and how to make a value from an
// integer.
struct IntMap {
    using Pr = pr::map<int, long>;
    using Std = std::map<int, long>;
    static Std::value_type make(int k) { return {k, 7L * k + 1}; }
};

struct IntMapGreater {
    using Pr = pr::map<int, long, std::greater<int>>;
    using Std = std::map<int, long, std::greater<int>>;
    static Std::value_type make(int k) { return {k, -k}; }
};

// Owning keys and values, so leaks and double frees show under ASan.
struct StringMap {
    using Pr = pr::map<std::string, std::string>;
    using Std = std::map<std::string, std::string>;
    static Std::value_type make(int k) {
        return {"key-" + std::to_string(k), std::string(size_t(k % 40), 'v')};
    }
};

struct IntSet {
    using Pr = pr::set<int>;
    using Std = std::set<int>;
    static int make(int k) { return k; }
};

using support::key_part;

template <class Case>
class ModelTest : public ::testing::Test {
protected:
    using Pr = typename Case::Pr;
    using Std = typename Case::Std;
    using Key = typename Std::key_type;
    using PrIt = typename Pr::iterator;

    Pr c;
    Std model;
    std::mt19937 rng{12345};
    // Iterators held across operations, with the key each must still reach.
    std::vector<std::pair<PrIt, Key>> held;

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    typename Std::const_iterator model_at(size_t k) const {
        return std::next(model.begin(), std::ptrdiff_t(k));
    }

    // The element `it` reaches, compared with the model's at the same rank.
    void expect_same_position(typename Pr::const_iterator it,
                              typename Std::const_iterator mit) const {
        if (mit == model.end()) {
            EXPECT_TRUE(it == c.end());
        } else {
            ASSERT_TRUE(it != c.end());
            EXPECT_EQ(*it, *mit);
        }
    }

    void forget(const Key &k) {
        held.erase(std::remove_if(held.begin(), held.end(),
                                  [&](const auto &h) { return !(h.second < k) && !(k < h.second); }),
                   held.end());
    }

    void hold(PrIt it) {
        if (it == c.end())
            return;
        if (held.size() >= 12)
            held.erase(held.begin() + pick(int(held.size())));
        held.emplace_back(it, key_part(*it));
    }

    // One random operation; `grow` biases towards insertion.
    void step(int key_range, bool grow) {
        const auto v = Case::make(pick(key_range));
        const Key &k = key_part(v);
        const int op = pick(14);
        switch (op) {
        case 0:
        case 1:
        case 2: {
            if (!grow && pick(2))
                break;
            auto r = c.insert(v);
            auto mr = model.insert(v);
            EXPECT_EQ(r.second, mr.second);
            EXPECT_EQ(*r.first, *mr.first);
            hold(r.first);
            break;
        }
        case 3: {
            // Hint from a held iterator, the begin or the end: right or wrong,
            // the result is the same.
            PrIt hint = held.empty() || pick(3) == 0 ? (pick(2) ? c.begin() : c.end())
                                                     : held[size_t(pick(int(held.size())))].first;
            auto it = c.emplace_hint(hint, v);
            model.insert(v);
            EXPECT_EQ(key_part(*it), k);
            break;
        }
        case 4:
        case 5: {
            if (grow && pick(3))
                break;
            forget(k);
            EXPECT_EQ(c.erase(k), model.erase(k));
            break;
        }
        case 6: {
            if (model.empty() || (grow && pick(2)))
                break;
            const size_t r = size_t(pick(int(model.size())));
            auto it = c.nth(r);
            forget(key_part(*it));
            auto next = c.erase(it);
            auto mnext = model.erase(model_at(r));
            expect_same_position(next, mnext);
            break;
        }
        case 7: {
            EXPECT_EQ(c.count(k), model.count(k));
            EXPECT_EQ(c.contains(k), model.count(k) == 1);
            auto it = c.find(k);
            expect_same_position(it, model.find(k));
            hold(it);
            break;
        }
        case 8: {
            expect_same_position(c.lower_bound(k), model.lower_bound(k));
            expect_same_position(c.upper_bound(k), model.upper_bound(k));
            auto er = c.equal_range(k);
            auto mer = model.equal_range(k);
            expect_same_position(er.first, mer.first);
            expect_same_position(er.second, mer.second);
            break;
        }
        case 9: {
            // Order statistics.
            const size_t n = model.size();
            const size_t r = size_t(pick(int(n) + 2));
            expect_same_position(c.nth(r), r < n ? model_at(r) : model.end());
            EXPECT_EQ(c.index_of(k), size_t(std::distance(model.begin(), model.lower_bound(k))));
            for (const auto &h : held) {
                auto mit = model.find(h.second);
                EXPECT_EQ(c.rank(h.first), size_t(std::distance(model.begin(), mit)));
            }
            EXPECT_EQ(c.rank(c.end()), n);
            break;
        }
        case 10: {
            // Positional steps in both directions, including onto end().
            const size_t n = model.size();
            const size_t from = size_t(pick(int(n) + 1));
            const size_t to = size_t(pick(int(n) + 1));
            auto it = c.nth(from);  // end() when from == n
            const std::ptrdiff_t d = std::ptrdiff_t(to) - std::ptrdiff_t(from);
            auto moved = it + d;
            expect_same_position(moved, to < n ? model_at(to) : model.end());
            EXPECT_EQ(moved - it, d);
            it -= -d;
            EXPECT_TRUE(it == moved);
            break;
        }
        case 11: {
            // Held iterators still reach their elements and step like the
            // model's.
            for (auto &h : held) {
                ASSERT_EQ(key_part(*h.first), h.second);
                auto mit = model.find(h.second);
                ASSERT_TRUE(mit != model.end());
                auto nx = h.first;
                ++nx;
                expect_same_position(nx, std::next(mit));
                if (mit != model.begin()) {
                    auto pv = h.first;
                    --pv;
                    expect_same_position(pv, std::prev(mit));
                }
            }
            break;
        }
        case 12: {
            // Range erase between two ranks, now and then.
            if (model.empty() || pick(4))
                break;
            size_t a = size_t(pick(int(model.size()) + 1));
            size_t b = size_t(pick(int(model.size()) + 1));
            if (a > b)
                std::swap(a, b);
            b = std::min(b, a + 8);
            for (auto it = c.nth(a); it != c.nth(b); ++it)
                forget(key_part(*it));
            auto r = c.erase(c.nth(a), c.nth(b));
            auto mr = model.erase(model_at(a), model_at(b));
            expect_same_position(r, mr);
            break;
        }
        case 13: {
            // Reverse iteration and --end() over the whole container, now and
            // then (it is O(n)).
            if (pick(8))
                break;
            ASSERT_TRUE(std::equal(c.rbegin(), c.rend(), model.rbegin(), model.rend()));
            if (!model.empty()) {
                auto last = c.end();
                --last;
                EXPECT_EQ(*last, *model.rbegin());
            }
            break;
        }
        }
    }

    // Moves the contents out of `c` and back by one of the ways users move
    // containers: held iterators must follow the elements, and stepping past
    // the last element must reach the end() of whichever object holds it.
    void relocate(int kind) {
        switch (kind % 4) {
        case 0: {
            Pr tmp(std::move(c));
            check_held_in(tmp);
            c = std::move(tmp);
            break;
        }
        case 1: {
            Pr tmp;
            tmp.swap(c);
            check_held_in(tmp);
            swap(c, tmp);
            break;
        }
        case 2: {
            // A vector that grows moves its elements to new storage.
            std::vector<Pr> v;
            v.push_back(std::move(c));
            v.reserve(v.capacity() + 8);
            check_held_in(v.front());
            c = std::move(v.front());
            break;
        }
        case 3: {
            Pr tmp;
            tmp = std::move(c);
            c.swap(tmp);
            break;
        }
        }
        check_held_in(c);
    }

    void check_held_in(const Pr &holder) {
        for (const auto &h : held) {
            ASSERT_EQ(key_part(*h.first), h.second);
            typename Std::const_iterator mit = model.find(h.second);
            ASSERT_TRUE(mit != model.end());
            typename Pr::const_iterator it = h.first;
            EXPECT_EQ(holder.end() - it, std::distance(mit, model.cend()));
            if (std::next(mit) == model.end()) {
                EXPECT_TRUE(std::next(it) == holder.end());
                EXPECT_TRUE(std::prev(std::next(it)) == it);
            }
        }
    }

    void check_all() {
        ASSERT_TRUE(c.verify());
        ASSERT_EQ(c.size(), model.size());
        ASSERT_EQ(c.empty(), model.empty());
    }

    void run(int key_range, int steps, bool grow) {
        for (int i = 0; i < steps; ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            step(key_range, grow);
            check_all();
            if (HasFatalFailure())
                return;
            if (i % 97 == 50) {
                relocate(i / 97);
                if (HasFatalFailure())
                    return;
            }
            if (i % 64 == 0) {
                ASSERT_TRUE(std::equal(c.begin(), c.end(), model.begin(), model.end()));
            }
        }
    }
};

using Cases = ::testing::Types<IntMap, IntMapGreater, StringMap, IntSet>;
struct CaseNames {
    template <class T>
    static std::string GetName(int) {
        if (std::is_same<T, IntMap>::value)
            return "IntMap";
        if (std::is_same<T, IntMapGreater>::value)
            return "IntMapGreater";
        if (std::is_same<T, StringMap>::value)
            return "StringMap";
        return "IntSet";
    }
};
TYPED_TEST_SUITE(ModelTest, Cases, CaseNames);

TYPED_TEST(ModelTest, RandomOperationsMatchTheModel) {
    // A dense churn phase, a growth phase on a wider key range, then a
    // shrinking phase that empties the container almost completely.
    this->run(64, 1500, true);
    this->run(600, 2500, true);
    this->run(600, 4000, false);
    ASSERT_TRUE(std::equal(this->c.begin(), this->c.end(), this->model.begin(),
                           this->model.end()));
    this->c.clear();
    this->model.clear();
    this->held.clear();
    this->check_all();
    this->run(32, 400, true);
}

TYPED_TEST(ModelTest, CopiesMovesAndSwapsKeepContentsAndShape) {
    using Pr = typename TestFixture::Pr;
    this->run(300, 800, true);
    Pr copy(this->c);
    ASSERT_TRUE(copy.verify());
    EXPECT_TRUE(copy == this->c);
    EXPECT_EQ(copy.height(), this->c.height());

    Pr assigned;
    assigned = copy;
    EXPECT_TRUE(assigned == this->c);

    // Iterators follow their elements into the other container.
    auto it = this->c.nth(this->c.size() / 2);
    const auto value = *it;
    Pr other;
    other.swap(this->c);
    EXPECT_TRUE(this->c.empty());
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
