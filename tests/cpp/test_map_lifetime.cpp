// SPDX-License-Identifier: MIT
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

// ---- Assignment: what is handed over, and what a throw leaves --------------

// A comparator with state whose copy assignment may throw (think of one
// holding a std::function), while its move assignment cannot.
struct AssignLess {
    int id = 0;
    static inline bool copy_assign_throws = false;
    AssignLess() = default;
    explicit AssignLess(int i) : id(i) {}
    AssignLess(const AssignLess &) = default;
    AssignLess(AssignLess &&) noexcept = default;
    AssignLess &operator=(const AssignLess &o) {
        if (copy_assign_throws)
            throw Boom();
        id = o.id;
        return *this;
    }
    AssignLess &operator=(AssignLess &&o) noexcept {
        id = o.id;
        return *this;
    }
    bool operator()(int a, int b) const { return a < b; }
};
using AssignMap = pr::map<int, int, AssignLess>;

AssignMap assign_map(int id, std::initializer_list<int> ks) {
    AssignMap m{AssignLess(id)};
    for (int k : ks)
        m.emplace(k, k);
    return m;
}

TEST(MapAssignment, MoveAssignmentMovesTheComparator) {
    AssignLess::copy_assign_throws = true;
    AssignMap a = assign_map(1, {1, 2, 3}), b = assign_map(2, {9});
    static_assert(std::is_nothrow_move_assignable<AssignMap>::value,
                  "no copy of the comparator, so nothing can throw");
    b = std::move(a);
    AssignLess::copy_assign_throws = false;
    EXPECT_EQ(b.key_comp().id, 1);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_TRUE(b.verify());
}

TEST(MapAssignment, CopyAssignmentThatThrowsLeavesTheTargetAlone) {
    AssignMap a = assign_map(1, {1, 2, 3}), b = assign_map(2, {7, 8, 9, 10});
    AssignLess::copy_assign_throws = true;
    EXPECT_THROW(b = a, Boom);
    AssignLess::copy_assign_throws = false;
    EXPECT_EQ(b.key_comp().id, 2);
    EXPECT_EQ(b.size(), 4u);
    EXPECT_EQ(b.begin()->first, 7);
    EXPECT_TRUE(b.verify());
    b = a;
    EXPECT_EQ(b.key_comp().id, 1);
    EXPECT_TRUE(b == a);
}

// With std::allocator move assignment steals the nodes, so the elements
// need not be movable at all.
TEST(MapAssignment, MoveAssignmentNeedsNoMovableElements) {
    struct Pinned {
        int v;
        explicit Pinned(int x) : v(x) {}
        Pinned(Pinned &&) = delete;
    };
    pr::map<int, Pinned> a, b;
    a.try_emplace(1, 10);
    const Pinned *addr = &a.at(1);
    b = std::move(a);
    EXPECT_EQ(&b.at(1), addr);
    pr::set<std::unique_ptr<int>> s, t;
    s.insert(std::make_unique<int>(5));
    t = std::move(s);
    EXPECT_EQ(**t.begin(), 5);
}

// An allocator that cannot be copy-assigned, only move-assigned (allowed
// when propagate_on_container_copy_assignment is false), and that counts how
// it is constructed.
struct HandoverStats {
    long copies = 0;
    long moves = 0;
};
template <class T, bool Pocma>
struct HandoverAlloc {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::integral_constant<bool, Pocma>;
    using is_always_equal = std::false_type;
    template <class U>
    struct rebind {
        using other = HandoverAlloc<U, Pocma>;
    };
    int id;
    HandoverStats *stats;
    HandoverAlloc(int i, HandoverStats *s) : id(i), stats(s) {}
    HandoverAlloc(const HandoverAlloc &o) : id(o.id), stats(o.stats) { ++stats->copies; }
    HandoverAlloc(HandoverAlloc &&o) noexcept : id(o.id), stats(o.stats) { ++stats->moves; }
    template <class U>
    HandoverAlloc(const HandoverAlloc<U, Pocma> &o) : id(o.id), stats(o.stats) {
        ++stats->copies;
    }
    HandoverAlloc &operator=(const HandoverAlloc &) = delete;
    HandoverAlloc &operator=(HandoverAlloc &&o) noexcept {
        id = o.id;
        stats = o.stats;
        return *this;
    }
    T *allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T *p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
    template <class U>
    bool operator==(const HandoverAlloc<U, Pocma> &o) const {
        return id == o.id;
    }
    template <class U>
    bool operator!=(const HandoverAlloc<U, Pocma> &o) const {
        return id != o.id;
    }
};

template <bool Pocma>
using HandoverMap =
    pr::map<int, std::string, std::less<int>, HandoverAlloc<std::pair<const int, std::string>, Pocma>>;

TEST(MapAssignment, AllocatorsAreAssignedOnlyAsTheirTraitsSay) {
    HandoverStats stats;
    {
        using M = HandoverMap<false>;
        M a(M::allocator_type(1, &stats)), b(M::allocator_type(2, &stats));
        a.emplace(1, "one");
        b = a;  // not propagated: no copy assignment of the allocator is needed
        EXPECT_EQ(b.get_allocator().id, 2);
        EXPECT_TRUE(b == a);
        b = std::move(a);  // unequal and not propagated: element by element
        EXPECT_EQ(b.get_allocator().id, 2);
        EXPECT_EQ(b.at(1), "one");
    }
    {
        using M = HandoverMap<true>;
        M a(M::allocator_type(1, &stats)), b(M::allocator_type(2, &stats));
        a.emplace(1, "one");
        b = std::move(a);  // propagated by move assignment
        EXPECT_EQ(b.get_allocator().id, 1);
        EXPECT_EQ(b.at(1), "one");
    }
}

TEST(MapAssignment, MoveConstructionMovesTheAllocator) {
    HandoverStats stats;
    using M = HandoverMap<false>;
    M a(M::allocator_type(1, &stats));
    a.emplace(1, "one");
    const HandoverStats before = stats;
    M b(std::move(a));
    EXPECT_EQ(stats.copies, before.copies);
    EXPECT_GT(stats.moves, before.moves);
    EXPECT_EQ(b.get_allocator().id, 1);
    EXPECT_EQ(b.at(1), "one");
}

// ---- Element destructors that read the container -------------------------

// A mapped value whose destructor looks at the map it lived in, as a user's
// callback may: by then its element must be gone from a consistent tree.
struct Witness {
    static inline const pr::map<int, Witness> *home = nullptr;
    struct Seen {
        int key;
        bool still_found;
        std::size_t size;
        bool verified;
    };
    static inline std::vector<Seen> seen;
    int key = -1;
    explicit Witness(int k) : key(k) {}
    Witness(Witness &&o) noexcept : key(o.key) { o.key = -1; }
    Witness &operator=(Witness &&) = delete;
    ~Witness() {
        if (home && key >= 0)
            seen.push_back({key, home->find(key) != home->end(), home->size(), home->verify()});
    }
};

TEST(MapElementDestructors, SeeTheContainerWithoutTheirElement) {
    using M = pr::map<int, Witness>;
    struct Case {
        const char *name;
        void (*run)(M &);
        std::vector<int> destroyed;  // keys, in order
    } cases[] = {
        {"erase by iterator", [](M &m) { m.erase(m.find(3)); }, {3}},
        {"erase by key", [](M &m) { m.erase(5); }, {5}},
        {"erase a range", [](M &m) { m.erase(m.find(2), m.find(5)); }, {2, 3, 4}},
        {"extracted, then dropped", [](M &m) { m.extract(1); }, {1}},
        {"erase_if", [](M &m) { erase_if(m, [](const auto &kv) { return kv.first > 4; }); },
         {5, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M m;
        for (int k = 1; k <= 6; ++k)
            m.try_emplace(k, k);
        Witness::seen.clear();
        Witness::home = &m;
        c.run(m);
        Witness::home = nullptr;
        ASSERT_EQ(Witness::seen.size(), c.destroyed.size());
        std::size_t size = 6;
        for (std::size_t i = 0; i < c.destroyed.size(); ++i) {
            const auto &w = Witness::seen[i];
            EXPECT_EQ(w.key, c.destroyed[i]);
            EXPECT_FALSE(w.still_found);
            EXPECT_EQ(w.size, --size);
            EXPECT_TRUE(w.verified);
        }
    }
}

}  // namespace
