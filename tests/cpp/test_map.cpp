// SPDX-License-Identifier: MIT
// pr::map's interface beyond what the model run covers: element access,
// try_emplace / insert_or_assign, hints, heterogeneous lookup, iterator
// arithmetic, comparisons, allocator propagation and exception safety.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "pr/map.hpp"
#include "pr/set.hpp"
#include "support.hpp"

namespace {

using namespace support;

using IntMap = pr::map<int, int>;

// Keys go in ascending from 0 with no gaps, so a key equals its rank: in squares(10) key 4 sits at
// nth(4). The erase and order statistics tests count on that. n = 0 gives an empty map.
IntMap squares(int n) {
    IntMap m;
    for (int i = 0; i < n; ++i)
        m.emplace(i, i * i);
    return m;
}

// ---- Element access and the insertion family ---------------------------

TEST(MapAccess, SubscriptInsertsDefaultAndAtThrowsOnMissing) {
    pr::map<std::string, int> m;
    // The subscript first inserts "b" with a value-initialized 0 and returns a reference, so += 2
    // leaves 2 stored.
    m["b"] += 2;
    // The result is dropped on purpose: naming the key is enough to insert "a" with the value 0.
    m["a"];
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.at("a"), 0);
    EXPECT_EQ(m.at("b"), 2);
    // The const reference selects the const overload of at(); the call through m takes the other
    // one. Neither may insert the key it misses, which is why the size is checked again below.
    const auto &cm = m;
    EXPECT_THROW(cm.at("c"), std::out_of_range);
    EXPECT_THROW(m.at("c"), std::out_of_range);
    EXPECT_EQ(m.size(), 2u);
}

TEST(MapInsert, ResultsForPresentAndAbsentKeys) {
    IntMap m = squares(5);
    auto r = m.insert({2, 100});
    EXPECT_FALSE(r.second);
    EXPECT_EQ(r.first->second, 4);  // not replaced
    // make_pair yields pair<int, int>, while the map's value_type is pair<const int, int>, so this
    // insert has to convert its argument.
    r = m.insert(std::make_pair(7, 49));
    EXPECT_TRUE(r.second);
    EXPECT_EQ(r.first->first, 7);
    auto e = m.emplace(7, 0);
    EXPECT_FALSE(e.second);
    EXPECT_EQ(e.first->second, 49);

    // Here the bool tells insertion from assignment, not success from failure: key 3 held 9, is
    // overwritten with -3 and reports false, while the absent 9 reports true.
    auto a = m.insert_or_assign(3, -3);
    EXPECT_FALSE(a.second);
    EXPECT_EQ(m.at(3), -3);
    a = m.insert_or_assign(9, -9);
    EXPECT_TRUE(a.second);
    EXPECT_EQ(m.at(9), -9);
    // The hinted form returns only an iterator, hence ->first directly on the result.
    EXPECT_EQ(m.insert_or_assign(m.end(), 10, 1)->first, 10);
    EXPECT_TRUE(m.verify());
}

// try_emplace must not touch its arguments when the key is present.
TEST(MapInsert, TryEmplaceLeavesArgumentsAloneWhenKeyPresent) {
    pr::map<int, std::unique_ptr<int>> m;
    auto p = std::make_unique<int>(1);
    EXPECT_TRUE(m.try_emplace(1, std::move(p)).second);
    // A moved-from unique_ptr is guaranteed to be null, so null here shows that the value went
    // into the map, and a non-null q below shows that it did not.
    EXPECT_EQ(p, nullptr);
    auto q = std::make_unique<int>(2);
    EXPECT_FALSE(m.try_emplace(1, std::move(q)).second);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(*m.at(1), 1);
    // The hinted overload makes the same promise. With one element in the map, begin() is both the
    // hint and the element found.
    auto it = m.try_emplace(m.begin(), 1, std::move(q));
    EXPECT_EQ(it, m.begin());
    ASSERT_NE(q, nullptr);
    std::string key = "moved";
    pr::map<std::string, int> s;
    s.try_emplace(std::move(key), 3);
    EXPECT_EQ(s.begin()->first, "moved");
}

// Where emplace's arguments name the stored key, a present key is found
// before anything is built: no allocation, the arguments untouched. Other
// arguments are built first and the converted key compared, which a
// transparent comparator makes visible: 1.7 becomes 1, which is present.
TEST(MapInsert, EmplaceLooksUpANamedKeyBeforeBuilding) {
    using A = TestAlloc<std::pair<const int, int>>;
    using M = pr::map<int, int, std::less<>, A>;
    // One way of calling emplace on a map holding 1 -> 10 and 2 -> 20. The lambdas capture
    // nothing, so they convert to plain function pointers and get the map as an argument.
    struct Case {
        const char *name;
        std::pair<M::iterator, bool> (*run)(M &);
        long allocations;  // by an emplace of a present key
    } cases[] = {
        {"key, mapped", [](M &m) { return m.emplace(1, 7); }, 0},
        {"const key lvalue, mapped",
         [](M &m) {
             // A const lvalue key is a different argument type from the literal in the case above,
             // yet it must also be recognized as naming the stored key.
             const int k = 1;
             return m.emplace(k, 7);
         },
         0},
        {"element", [](M &m) { return m.emplace(std::pair<const int, int>(1, 7)); }, 0},
        {"hint, key, mapped", [](M &m) { return std::make_pair(m.emplace_hint(m.end(), 1, 7), false); }, 0},
        {"converted key", [](M &m) { return m.emplace(1.7, 7); }, 1},
        {"pair of another key type", [](M &m) { return m.emplace(std::make_pair(1L, 7)); }, 1},
        {"piecewise",
         [](M &m) {
             // The key is hidden inside a tuple, so the element is built before the lookup, at the
             // cost of one allocation.
             return m.emplace(std::piecewise_construct, std::forward_as_tuple(1),
                              std::forward_as_tuple(7));
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AllocStats stats;
        M m{std::less<>(), A(&stats)};
        m.emplace(1, 10);
        m.emplace(2, 20);
        // Read after the two setup inserts, so that the difference below counts only what the
        // tested call allocates.
        const long before = stats.allocations;
        const auto r = c.run(m);
        EXPECT_EQ(stats.allocations - before, c.allocations);
        EXPECT_FALSE(r.second);
        EXPECT_EQ(r.first->first, 1);
        EXPECT_EQ(r.first->second, 10);
        EXPECT_EQ(m.size(), 2u);
        // In the cases that build first, a third node existed for a moment; a count of 2 shows it
        // was given back once the key turned out to be present.
        EXPECT_EQ(stats.live, 2);
        EXPECT_TRUE(m.verify());
    }

    // The same for a set, and an absent key still goes in.
    AllocStats stats;
    pr::set<int, std::less<>, TestAlloc<int>> s{std::less<>(), TestAlloc<int>(&stats)};
    EXPECT_TRUE(s.emplace(3).second);
    EXPECT_FALSE(s.emplace(3).second);
    // The double negative asserts equality: the hinted emplace returns the stored 3, which as the
    // only element is begin().
    EXPECT_FALSE(s.emplace_hint(s.begin(), 3) != s.begin());
    EXPECT_EQ(stats.allocations, 1);
    // 3.2 converts to 3. The second allocation is the node built for the comparison, and live
    // stays at 1 because that node is freed again.
    EXPECT_FALSE(s.emplace(3.2).second);  // built, then found equal
    EXPECT_EQ(stats.allocations, 2);
    EXPECT_EQ(stats.live, 1);

    // A moved-from argument stays whole when its key is present.
    pr::map<int, std::unique_ptr<int>> u;
    u.emplace(1, std::make_unique<int>(1));
    auto p = std::make_unique<int>(2);
    EXPECT_FALSE(u.emplace(1, std::move(p)).second);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 2);
}

// A hint changes the number of comparisons, never the shape: the slot of
// an absent key is unique.
TEST(MapInsert, HintsGiveTheSameShapeAsPlainInsertion) {
    // 37 and 200 have no common factor, so (i * 37) % 200 visits each key from 0 to 199 exactly
    // once, in a scattered order: 0, 37, 74, 111, 148, 185, 22, and so on.
    std::vector<int> order;
    for (int i = 0; i < 200; ++i)
        order.push_back((i * 37) % 200);
    // Four maps get the same keys in the same order and differ in the hint alone. lower_bound(k)
    // is the exact successor of an absent k, begin() is right only for a new smallest key, and
    // end() only for a new largest one.
    IntMap plain, good, bad, end_hint;
    for (int k : order) {
        plain.insert({k, k});
        good.insert(good.lower_bound(k), {k, k});
        bad.insert(bad.begin(), {k, k});
        end_hint.emplace_hint(end_hint.end(), k, k);
    }
    for (const IntMap *m : {&good, &bad, &end_hint}) {
        EXPECT_TRUE(m->verify());
        // For distinct keys in a search tree, the postorder sequence fixes the whole tree, so
        // equal sequences mean equal shapes and not just equal contents.
        EXPECT_EQ(postorder_keys(*m), postorder_keys(plain));
    }
    // A hint at an equal key returns it.
    auto it = plain.find(50);
    // The offered value -1 is dropped: an equal key at the hint gives back the stored element with
    // its value unchanged.
    EXPECT_EQ(plain.insert(it, {50, -1}), it);
    EXPECT_EQ(it->second, 50);
}

struct CountingLess {
    // A pointer rather than a counter, because the map works on its own copy of the comparator and
    // every copy has to add to the caller's total.
    long *calls;
    bool operator()(int a, int b) const {
        ++*calls;
        return a < b;
    }
};

TEST(MapInsert, SortedRangeUsesTheEndHint) {
    long calls = 0;
    std::vector<std::pair<int, int>> sorted;
    for (int i = 0; i < 1000; ++i)
        sorted.emplace_back(i, i);
    // The keys arrive ascending, so each belongs right after the current last one. Descending from
    // the root would take up to about ten comparisons per key near the end, thousands in all, and
    // break the limit of 1000 below.
    pr::map<int, int, CountingLess> m(sorted.begin(), sorted.end(), CountingLess{&calls});
    EXPECT_EQ(m.size(), 1000u);
    EXPECT_LE(calls, 1000);  // one comparison with the rightmost key each
}

// Range insertion and the range constructor build each element as
// value_type before comparing it: with a transparent comparator, comparing
// the raw 1.5 and 1.7 would keep both, though both become the key 1.
struct ToInt {
    int v;
    operator int() const { return v; }  // NOLINT: the conversion is the point
};
struct MoveToInt {
    int v;
    operator int() && { return v; }  // NOLINT: read only through move_iterator
};

TEST(MapInsert, RangeElementsAreConvertedBeforeTheyAreCompared) {
    // As int keys these are 1, 1 and 2, so two elements remain. Inserting the same range again
    // converts to keys already present and leaves the size at 2.
    const std::vector<double> reals{1.5, 1.7, 2.2};
    pr::set<int, std::less<>> s(reals.begin(), reals.end());
    EXPECT_EQ(std::vector<int>(s.begin(), s.end()), (std::vector<int>{1, 2}));
    s.insert(reals.begin(), reals.end());
    EXPECT_EQ(s.size(), 2u);
    EXPECT_TRUE(s.verify());

    const std::vector<std::pair<double, int>> pairs{{1.5, 1}, {1.7, 2}};
    pr::map<int, int, std::less<>> m(pairs.begin(), pairs.end());
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(m.at(1), 1);  // the first of the equivalent elements
    EXPECT_TRUE(m.verify());

    const std::vector<ToInt> wrapped{{3}, {1}, {3}};
    pr::set<int> w(wrapped.begin(), wrapped.end());
    EXPECT_EQ(std::vector<int>(w.begin(), w.end()), (std::vector<int>{1, 3}));
    // The conversion is &&-qualified, so range insertion has to convert the iterator's rvalue
    // directly; going through a named lvalue would not compile. Keys 5 and 4 join 1 and 3, which
    // makes four.
    std::vector<MoveToInt> once{{5}, {4}};
    w.insert(std::make_move_iterator(once.begin()), std::make_move_iterator(once.end()));
    EXPECT_EQ(w.size(), 4u);
}

// ---- Heterogeneous lookup ------------------------------------------------

// A key that cannot be built from an int: lookups by int must not convert.
struct Id {
    // explicit keeps an int from turning into an Id silently, so a lookup that tried to convert
    // its argument would fail to compile.
    explicit Id(int x) : v(x) {}
    int v;
};
struct IdLess {
    using is_transparent = void;
    bool operator()(const Id &a, const Id &b) const { return a.v < b.v; }
    // Both mixed orders are needed: a lower bound search asks whether an element is below the
    // probe, an upper bound search whether the probe is below an element.
    bool operator()(const Id &a, int b) const { return a.v < b; }
    bool operator()(int a, const Id &b) const { return a < b.v; }
};

TEST(MapLookup, TransparentComparatorLooksUpWithoutConverting) {
    pr::map<Id, int, IdLess> m;
    for (int i = 0; i < 20; i += 2)
        m.emplace(Id(i), i);
    EXPECT_TRUE(m.contains(4));
    EXPECT_FALSE(m.contains(5));
    EXPECT_EQ(m.count(6), 1u);
    EXPECT_EQ(m.find(8)->second, 8);
    // Only even keys from 0 to 18 are stored. The absent 5 leads to 6, the first key not below it,
    // and the upper bound of the present 6 is the next key, 8.
    EXPECT_EQ(m.lower_bound(5)->second, 6);
    EXPECT_EQ(m.upper_bound(6)->second, 8);
    auto er = m.equal_range(10);
    EXPECT_EQ(er.first->second, 10);
    EXPECT_EQ(er.second->second, 12);
    // The index of an absent key is the number of keys below it: 0, 2, 4 and 6 come before 7, so
    // the result is 4.
    EXPECT_EQ(m.index_of(7), 4u);

    pr::map<std::string, int, std::less<>> s{{"apple", 1}, {"pear", 2}};
    // std::string has no implicit conversion from string_view, so this compiles only because
    // std::less<> compares the two directly.
    EXPECT_EQ(s.find(std::string_view("pear"))->second, 2);
    EXPECT_TRUE(s.contains("apple"));
}

// A probe that stands for a whole interval of keys: several elements can be
// equivalent to it, and count must see them all, as equal_range does.
struct Band {
    int lo, hi;  // [lo, hi)
};
struct BandLess {
    using is_transparent = void;
    bool operator()(int a, int b) const { return a < b; }
    // An element lies before the band when it is under lo, and after it when hi <= key. What is
    // neither is equivalent: for {3, 7} those are 3, 4, 5 and 6. The matches form one contiguous
    // run in key order, which equal_range depends on.
    bool operator()(int a, Band b) const { return a < b.lo; }
    bool operator()(Band a, int b) const { return a.hi <= b; }
};

TEST(MapLookup, TransparentCountSeesEveryEquivalentElement) {
    pr::map<int, int, BandLess> m;
    for (int i = 0; i < 20; ++i)
        m.emplace(i, i);
    struct Case {
        Band band;
        std::size_t count;
    } cases[] = {{{3, 7}, 4}, {{5, 6}, 1}, {{-4, 0}, 0}, {{18, 40}, 2}, {{-1, 25}, 20}};
    // The table covers bands inside the keys, one that ends just before the first key ({-4, 0}
    // excludes 0, so it matches nothing), one running past the last key ({18, 40} matches 18 and
    // 19) and one that covers all twenty.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.band.lo) + ".." + std::to_string(c.band.hi));
        EXPECT_EQ(m.count(c.band), c.count);
        auto er = m.equal_range(c.band);
        EXPECT_EQ(std::size_t(std::distance(er.first, er.second)), c.count);
        EXPECT_EQ(m.contains(c.band), c.count > 0);
    }
}

// ---- Iterators and order statistics --------------------------------------

TEST(MapIterators, ConstAndReverseIteratorsAndEndDecrement) {
    IntMap m = squares(6);
    // The extra parentheses matter: decltype of an unparenthesized member access gives the
    // member's declared type, plain int, and would hide both the reference and the constness
    // checked here.
    static_assert(std::is_same<decltype((m.begin()->second)), int &>::value, "mutable value");
    static_assert(std::is_const<std::remove_reference_t<decltype((m.cbegin()->second))>>::value,
                  "const_iterator reaches a const value");
    IntMap::const_iterator ci = m.begin();  // iterator converts
    EXPECT_TRUE(ci == m.begin());
    EXPECT_TRUE(m.begin() == ci);
    m.begin()->second = -1;
    EXPECT_EQ(m.at(0), -1);

    std::vector<int> rev;
    for (auto it = m.crbegin(); it != m.crend(); ++it)
        rev.push_back(it->first);
    EXPECT_EQ(rev, (std::vector<int>{5, 4, 3, 2, 1, 0}));
    auto last = m.end();
    // Decrementing end() has to reach the largest element, although end() itself refers to none.
    --last;
    EXPECT_EQ(last->first, 5);
    auto post = last--;
    EXPECT_EQ(post->first, 5);
    EXPECT_EQ(last->first, 4);

    IntMap empty;
    EXPECT_TRUE(empty.begin() == empty.end());
    EXPECT_TRUE(empty.rbegin() == empty.rend());
}

TEST(MapOrderStatistics, EmptyContainer) {
    IntMap m;
    // In an empty map rank 0 is already the size, so nth(0), begin() and end() are all the same
    // position, and a step of 0 from end() is allowed.
    EXPECT_TRUE(m.nth(0) == m.end());
    EXPECT_EQ(m.rank(m.end()), 0u);
    EXPECT_EQ(m.index_of(3), 0u);
    EXPECT_TRUE(m.end() + 0 == m.end());
}

// Steps by rank on the keys 0..9, starting from a rank (10 = end()).
TEST(MapOrderStatistics, IteratorArithmeticTable) {
    const IntMap m = squares(10);
    struct Case {
        size_t from;
        std::ptrdiff_t d;
        size_t to;  // 10: end()
    } cases[] = {
        {0, 0, 0}, {0, 1, 1},   {0, 2, 2},  {0, 3, 3},    {0, 9, 9},  {0, 10, 10},
        {10, -1, 9}, {10, -10, 0}, {10, -3, 7}, {7, -7, 0}, {5, -2, 3}, {5, 4, 9},
        {5, 5, 10}, {9, 1, 10},  {3, -1, 2}, {10, 0, 10},
    };
    // Each row is checked forwards and backwards. For {10, -3, 7}: end() - 3 lands on rank 7, the
    // difference of the two iterators is -3, and subtracting -3 again returns to end().
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " + " + std::to_string(c.d));
        auto it = m.nth(c.from);
        auto moved = it + c.d;
        EXPECT_TRUE(moved == m.nth(c.to));
        EXPECT_EQ(m.rank(moved), c.to);
        EXPECT_EQ(moved - it, c.d);
        EXPECT_TRUE(moved - c.d == it);
        EXPECT_TRUE(c.d + it == moved);
        it += c.d;
        EXPECT_TRUE(it == moved);
    }
    // Absent keys outside the range get the ends: nothing is below -5, giving 0, and all ten keys
    // are below 100, giving the size.
    EXPECT_EQ(m.index_of(-5), 0u);
    EXPECT_EQ(m.index_of(4), 4u);
    EXPECT_EQ(m.index_of(100), 10u);
}

// ---- Removal --------------------------------------------------------------

TEST(MapErase, ReturnsTheNextElementAndKeepsOtherIterators) {
    IntMap m = squares(10);
    // Taken before any removal, so the checks below show that erasing neighbours leaves iterators
    // to other elements in place.
    auto keep3 = m.find(3), keep8 = m.find(8);
    auto it = m.erase(m.find(5));
    EXPECT_EQ(it->first, 6);
    EXPECT_EQ(m.erase(5), 0u);
    EXPECT_EQ(m.erase(6), 1u);
    // The range is half open: only 7 goes, and the returned position is the element at the
    // excluded end, 8.
    it = m.erase(m.find(7), m.find(8));
    EXPECT_EQ(it, keep8);
    EXPECT_EQ(keep3->first, 3);
    EXPECT_EQ(keep8->first, 8);
    EXPECT_EQ(m.erase(m.find(9)), m.end());
    // At this point 0, 1, 2, 3, 4 and 8 are left, so the predicate removes 0, 2, 4 and 8. keep8
    // must not be used after this line.
    EXPECT_EQ(pr::erase_if(m, [](const auto &kv) { return kv.first % 2 == 0; }), 4u);
    EXPECT_EQ(m.size(), 2u);  // 1 and 3
    EXPECT_EQ(m.erase(m.begin(), m.end()), m.end());
    EXPECT_TRUE(m.empty());
    EXPECT_TRUE(m.verify());
    // noexcept does not evaluate its operand, so it does no harm that the map is empty here and
    // begin() has nothing to erase.
    static_assert(noexcept(m.erase(m.begin())), "erase by iterator does not throw");
}

// ---- Construction, assignment, comparison ---------------------------------

TEST(MapConstruction, EveryConstructorGivesTheSameContents) {
    // Unsorted and with key 1 twice: the first one wins, so the results hold {1, 1} and never {1,
    // 100}.
    const std::vector<std::pair<const int, int>> src{{3, 9}, {1, 1}, {2, 4}, {1, 100}};
    const IntMap expected{{1, 1}, {2, 4}, {3, 9}};
    IntMap range(src.begin(), src.end());
    IntMap range_alloc(src.begin(), src.end(), std::allocator<std::pair<const int, int>>());
    IntMap with_comp{std::less<int>()};
    with_comp.insert(src.begin(), src.end());
    IntMap list = {{3, 9}, {1, 1}, {2, 4}};
    IntMap assigned;
    assigned = {{2, 4}, {3, 9}, {1, 1}};
    for (const IntMap *m : {&range, &range_alloc, &with_comp, &list, &assigned}) {
        EXPECT_TRUE(*m == expected);
        EXPECT_TRUE(m->verify());
    }
    EXPECT_GE(IntMap().max_size(), 1u);
    EXPECT_LE(IntMap().max_size(), std::size_t(UINT32_MAX) - 1u);
}

TEST(MapComparison, EqualityAndLexicographicOrder) {
    struct Case {
        IntMap a, b;
        bool eq, lt;
    } cases[] = {
        {{}, {}, true, false},
        {{}, {{1, 1}}, false, true},
        {{{1, 1}}, {{1, 1}}, true, false},
        {{{1, 1}}, {{1, 2}}, false, true},  // values compared too
        {{{1, 1}, {2, 2}}, {{1, 1}}, false, false},
        {{{1, 9}}, {{2, 0}}, false, true},
    };
    // The table gives only == and <; the other four operators must follow from them. In the fifth
    // row the shorter map is a prefix of the longer and therefore less, and in the last the keys 1
    // and 2 decide before the values 9 and 0 are looked at.
    for (const Case &c : cases) {
        EXPECT_EQ(c.a == c.b, c.eq);
        EXPECT_EQ(c.a != c.b, !c.eq);
        EXPECT_EQ(c.a < c.b, c.lt);
        EXPECT_EQ(c.a >= c.b, !c.lt);
        EXPECT_EQ(c.b > c.a, c.lt);
        EXPECT_EQ(c.b <= c.a, !c.lt);
    }
}

// ---- Allocators ------------------------------------------------------------

template <bool Pocca, bool Pocma, bool Pocs>
using AllocMap =
    pr::map<int, std::string, std::less<int>, TestAlloc<std::pair<const int, std::string>, Pocca, Pocma, Pocs>>;

template <class M>
M filled(int id, AllocStats *s, int n) {
    // The allocator carries an id, by which the tests tell whose allocator a map ended up with,
    // and a pointer to counters that must outlive the map. Keys are 0, 3, 6 and so on, with the
    // decimal text of i as value.
    M m(typename M::allocator_type(id, s));
    for (int i = 0; i < n; ++i)
        m.emplace(i * 3, std::to_string(i));
    return m;
}

// A pair whose first member refers to a key is looked up as it is: a present
// key allocates nothing.
TEST(MapInsert, PresentKeyCostsNoAllocation) {
    AllocStats stats;
    using M = pr::map<int, long, std::less<int>, TestAlloc<std::pair<const int, long>>>;
    M m(M::allocator_type(1, &stats));
    m.emplace(1, 10L);
    // A named variable, so that the pairs below can hold references to it. Their types differ from
    // value_type, and converting them first would cost a node.
    int k = 1;
    const long before = stats.allocations;
    EXPECT_FALSE(m.insert(std::pair<int &, int>(k, 5)).second);
    EXPECT_FALSE(m.insert(std::pair<const int &, long>(k, 5L)).second);
    EXPECT_FALSE(m.insert(std::make_pair(1, 5)).second);
    // Another double negative: it requires the value to be 10 still, so the hinted insert found
    // key 1 and ignored the 5.
    EXPECT_FALSE(m.insert(m.begin(), std::pair<int &, int>(k, 5))->second != 10);
    // Both elements repeat a key that is present, so the range form also has to find out before it
    // allocates.
    const std::vector<std::pair<int, long>> dup{{1, 7}, {1, 8}};
    m.insert(dup.begin(), dup.end());
    EXPECT_EQ(stats.allocations, before);
    EXPECT_EQ(m.at(1), 10);
}

TEST(MapAllocator, NonPropagatingAllocatorsStayAndElementsAreCopiedOrMoved) {
    using M = AllocMap<false, false, false>;
    AllocStats s1, s2;
    {
        M a = filled<M>(1, &s1, 50);
        M b = filled<M>(2, &s2, 5);
        const M snapshot = a;  // copy construction keeps the allocator
        EXPECT_EQ(snapshot.get_allocator().id, 1);

        b = a;  // copy assignment: b keeps allocator 2
        EXPECT_EQ(b.get_allocator().id, 2);
        EXPECT_TRUE(b == a);
        // b's five former elements are gone and fifty copies took their place, all paid for by b's
        // own allocator.
        EXPECT_EQ(s2.live, 50);

        b = std::move(a);  // unequal, not propagated: elements move one by one
        EXPECT_EQ(b.get_allocator().id, 2);
        EXPECT_TRUE(b == snapshot);
        EXPECT_TRUE(b.verify());
        EXPECT_TRUE(a.empty());
        // Still 50: the elements moved in replaced the previous fifty instead of adding to them.
        EXPECT_EQ(s2.live, 50);
        EXPECT_EQ(s1.live, 50);  // only the snapshot is left on allocator 1

        M c(std::move(b), typename M::allocator_type(2, &s2));  // equal: nodes stolen
        const long before = s2.allocations;
        EXPECT_EQ(c.size(), 50u);
        EXPECT_EQ(s2.allocations, before);
        // Equal postorder shows that copying, moving one by one and taking over nodes have all
        // kept the tree's shape.
        EXPECT_EQ(postorder_keys(c), postorder_keys(snapshot));
    }
    // Checked after the inner block, when every map on these counters has been destroyed, so
    // anything still live would be a leak.
    EXPECT_EQ(s1.live, 0);
    EXPECT_EQ(s2.live, 0);
}

TEST(MapAllocator, PropagatingAllocatorsFollowTheElements) {
    using M = AllocMap<true, true, true>;
    AllocStats s1, s2;
    {
        M a = filled<M>(1, &s1, 20);
        M b = filled<M>(2, &s2, 3);
        // b has to release its three nodes through allocator 2 before it takes over allocator 1;
        // afterwards it could no longer return them to where they came from.
        b = a;
        EXPECT_EQ(b.get_allocator().id, 1);
        EXPECT_EQ(s2.live, 0);  // b's old nodes went back to allocator 2

        M c = filled<M>(2, &s2, 4);
        const long before = s1.allocations;
        c = std::move(a);  // propagated: nodes stolen, nothing allocated
        EXPECT_EQ(c.get_allocator().id, 1);
        EXPECT_EQ(s1.allocations, before);
        EXPECT_EQ(c.size(), 20u);

        M d = filled<M>(2, &s2, 2);
        // The allocators change places together with the nodes, so each node is later freed by the
        // allocator that made it.
        d.swap(c);
        EXPECT_EQ(d.get_allocator().id, 1);
        EXPECT_EQ(c.get_allocator().id, 2);
        EXPECT_EQ(d.size(), 20u);
        // Unqualified, so the free swap is found by argument-dependent lookup; it undoes the
        // member swap and c has its twenty elements back.
        swap(c, d);
        EXPECT_EQ(c.size(), 20u);
    }
    EXPECT_EQ(s1.live, 0);
    EXPECT_EQ(s2.live, 0);
}

// ---- Exception safety -------------------------------------------------------

using SafeMap = pr::map<int, Val, ThrowingLess, BudgetAlloc<std::pair<const int, Val>>>;

// A map's shape, as postorder keys, together with its keys and values in order. Comparing both
// catches a failed operation that kept the contents but left the tree rotated.
struct Snapshot {
    std::vector<int> post;
    std::vector<std::pair<int, int>> items;
    explicit Snapshot(const SafeMap &m) {
        post = postorder_keys<int>(m);
        for (const auto &kv : m)
            items.emplace_back(kv.first, kv.second.v);  // reading spends nothing
    }
    bool operator==(const Snapshot &o) const { return post == o.post && items == o.items; }
};

TEST(MapExceptionSafety, FailedSingleInsertLeavesTheMapUnchanged) {
    // Each operation aims at key 7, which the setup leaves out, except "emplace present", which
    // uses the stored key 4.
    struct Op {
        const char *name;
        void (*run)(SafeMap &);
    } ops[] = {
        {"insert", [](SafeMap &m) { m.insert({7, Val(70)}); }},
        {"insert hint", [](SafeMap &m) { m.insert(m.begin(), {7, Val(70)}); }},
        {"emplace", [](SafeMap &m) { m.emplace(7, 70); }},
        {"emplace present", [](SafeMap &m) { m.emplace(4, 70); }},
        {"emplace_hint", [](SafeMap &m) { m.emplace_hint(m.end(), 7, 70); }},
        {"try_emplace", [](SafeMap &m) { m.try_emplace(7, 70); }},
        {"try_emplace hint", [](SafeMap &m) { m.try_emplace(m.end(), 7, 70); }},
        {"subscript", [](SafeMap &m) { m[7].v = 70; }},
        {"insert_or_assign new", [](SafeMap &m) { m.insert_or_assign(7, Val(70)); }},
    };
    for (const Op &op : ops) {
        // Fail at the first, second, ... budgeted event until one run
        // completes without throwing.
        for (long fail_at = 1;; ++fail_at) {
            SCOPED_TRACE(std::string(op.name) + " failing at event " + std::to_string(fail_at));
            AllocStats stats;
            {
                // Setup and checks run with the budget at 0, outside the try block, so that the
                // injected failure can only strike inside op.run.
                budget = 0;
                SafeMap m{ThrowingLess(), BudgetAlloc<std::pair<const int, Val>>(&stats)};
                for (int k : {4, 2, 6, 1, 3, 5, 8, 9})
                    m.emplace(k, k * 10);
                const Snapshot before(m);
                budget = fail_at;
                bool threw = false;
                try {
                    op.run(m);
                } catch (const Boom &) {
                    threw = true;
                }
                budget = 0;
                EXPECT_TRUE(m.verify());
                // One allocation per element: a larger live count would mean that a half-built
                // node was left behind by the throw.
                EXPECT_EQ(stats.live, long(m.size()));
                if (!threw)
                    break;
                // Only a run that threw is compared, since one that completed is free to have
                // changed the map.
                EXPECT_TRUE(Snapshot(m) == before);
            }
            EXPECT_EQ(stats.live, 0);
            // The loop has no end condition of its own; this bound stops the test if an operation
            // goes on throwing however late the failure is set.
            ASSERT_LT(fail_at, 100);
        }
    }
}

// Copies build the whole new tree before touching the target.
TEST(MapExceptionSafety, FailedCopyLeaksNothingAndLeavesTheTargetAlone) {
    for (long fail_at = 1;; ++fail_at) {
        SCOPED_TRACE("failing at event " + std::to_string(fail_at));
        AllocStats stats;
        bool threw = false;
        {
            budget = 0;
            const BudgetAlloc<std::pair<const int, Val>> alloc(&stats);
            SafeMap src{ThrowingLess(), alloc}, dst{ThrowingLess(), alloc};
            for (int k = 0; k < 12; ++k)
                src.emplace(k, k);
            dst.emplace(100, 1);
            const Snapshot before(dst);
            // One budget spans both copies: low values fail while `copy` is being built, higher
            // ones during the assignment to dst, after the first copy has succeeded.
            budget = fail_at;
            try {
                SafeMap copy(src);
                dst = copy;
            } catch (const Boom &) {
                threw = true;
            }
            budget = 0;
            // After a throw in either copy dst must still hold just 100 -> 1. Otherwise it must
            // match src in shape as well as in contents.
            if (threw)
                EXPECT_TRUE(Snapshot(dst) == before);
            else
                EXPECT_TRUE(Snapshot(dst) == Snapshot(src));
        }
        EXPECT_EQ(stats.live, 0);
        if (!threw)
            break;
        // A higher bound than for single inserts, because a complete run here copies twelve
        // elements twice.
        ASSERT_LT(fail_at, 200);
    }
}

}  // namespace
