// SPDX-License-Identifier: MIT
// What a user swapping std::multimap or std::multiset for the pr forms relies
// on without thinking: every deduction guide the standard ones have, no `&`
// on user types (an operator& found by lookup must never be picked), and the
// member types and returns that differ from the unique forms.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pr/map.hpp"
#include "pr/multimap.hpp"
#include "pr/multiset.hpp"
#include "pr/set.hpp"
#include "support.hpp"

namespace {

using support::TestAlloc;

// ---- Deduction guides: every form std::multimap and std::multiset have -----

const std::vector<std::pair<int, std::string>> pairs{{2, "b"}, {1, "a"}, {2, "c"}};
// Both vectors are named only inside decltype, which evaluates nothing: no container is built from
// them, and the allocators made from nullptr are not used either. Only the element types count
// here.
const std::vector<long> longs{3, 1, 3};
using PairAlloc = TestAlloc<std::pair<const int, std::string>>;
using LongAlloc = TestAlloc<long>;
using ConstPair = std::pair<const int, long>;
using ConstPairAlloc = TestAlloc<ConstPair>;
using MM = pr::multimap<int, std::string>;

static_assert(std::is_same<decltype(pr::multimap(pairs.begin(), pairs.end())), MM>::value);
static_assert(std::is_same<decltype(pr::multimap(pairs.begin(), pairs.end(), std::greater<int>())),
                           pr::multimap<int, std::string, std::greater<int>>>::value);
static_assert(std::is_same<decltype(pr::multimap(pairs.begin(), pairs.end(), std::greater<int>(),
                                                 PairAlloc(nullptr))),
                           pr::multimap<int, std::string, std::greater<int>, PairAlloc>>::value);
// The third argument here is an allocator where the form above has a comparator. The guides have
// to tell the two apart, and the comparator then falls back to std::less of the deduced key.
static_assert(std::is_same<decltype(pr::multimap(pairs.begin(), pairs.end(), PairAlloc(nullptr))),
                           pr::multimap<int, std::string, std::less<int>, PairAlloc>>::value);
// Two arguments of one type could also be read as an iterator pair. In braces the list of elements
// wins, so the pairs give key int and mapped type double.
static_assert(std::is_same<decltype(pr::multimap{std::pair{1, 2.0}, std::pair{1, 3.0}}),
                           pr::multimap<int, double>>::value);
static_assert(std::is_same<decltype(pr::multimap({std::pair{1, 'x'}}, std::greater<int>())),
                           pr::multimap<int, char, std::greater<int>>>::value);
static_assert(std::is_same<decltype(pr::multimap({std::pair{1, std::string()}},
                                                 PairAlloc(nullptr))),
                           pr::multimap<int, std::string, std::less<int>, PairAlloc>>::value);
// A list of value_type deduces the key without its const.
static_assert(std::is_same<decltype(pr::multimap{ConstPair{1, 1}, ConstPair{1, 2}}),
                           pr::multimap<int, long>>::value);
static_assert(std::is_same<decltype(pr::multimap({ConstPair{1, 1}}, std::greater<int>(),
                                                 ConstPairAlloc(nullptr))),
                           pr::multimap<int, long, std::greater<int>, ConstPairAlloc>>::value);
static_assert(std::is_same<decltype(pr::multimap({ConstPair{1, 1}}, ConstPairAlloc(nullptr))),
                           pr::multimap<int, long, std::less<int>, ConstPairAlloc>>::value);
static_assert(std::is_same<decltype(pr::multiset(longs.begin(), longs.end())),
                           pr::multiset<long>>::value);
// The transparent std::greater<> is kept as given, not turned into std::greater<long>.
static_assert(std::is_same<decltype(pr::multiset(longs.begin(), longs.end(), std::greater<>(),
                                                 LongAlloc(nullptr))),
                           pr::multiset<long, std::greater<>, LongAlloc>>::value);
static_assert(std::is_same<decltype(pr::multiset(longs.begin(), longs.end(), LongAlloc(nullptr))),
                           pr::multiset<long, std::less<long>, LongAlloc>>::value);
static_assert(std::is_same<decltype(pr::multiset{3, 1, 3}), pr::multiset<int>>::value);
static_assert(std::is_same<decltype(pr::multiset({2L}, std::less<long>(), LongAlloc(nullptr))),
                           pr::multiset<long, std::less<long>, LongAlloc>>::value);
static_assert(std::is_same<decltype(pr::multiset({2L}, LongAlloc(nullptr))),
                           pr::multiset<long, std::less<long>, LongAlloc>>::value);
// Copies and moves, also with an allocator (a resource for pmr), deduce the
// source's type.
using AllocMM = pr::multimap<int, long, std::greater<int>, ConstPairAlloc>;
using AllocMS = pr::multiset<long, std::greater<>, LongAlloc>;
// The comparator must come from the source: falling back to std::less<int> would give a different
// type from AllocMM.
static_assert(std::is_same<decltype(pr::multimap(std::declval<const AllocMM &>(),
                                                 ConstPairAlloc(nullptr))),
                           AllocMM>::value);
static_assert(std::is_same<decltype(pr::multimap{std::declval<AllocMM &>(),
                                                 ConstPairAlloc(nullptr)}),
                           AllocMM>::value);
static_assert(std::is_same<decltype(pr::multiset(std::declval<AllocMS &&>(), LongAlloc(nullptr))),
                           AllocMS>::value);
// The second argument is a pointer that merely converts to the container's allocator, so the
// allocator type has to be taken from the source alone.
static_assert(std::is_same<decltype(pr::multiset(std::declval<pr::pmr::multiset<int> &&>(),
                                                 std::declval<std::pmr::memory_resource *>())),
                           pr::pmr::multiset<int>>::value);

// ---- Member types and returns that differ from the unique forms ------------

using MS = pr::multiset<int>;
// An equal key does not stop an insertion here, so there is no bool to report and the iterator
// comes back alone, not in a pair.
static_assert(std::is_same<decltype(std::declval<MM &>().insert(MM::value_type())),
                           MM::iterator>::value);
// This pair is not value_type but converts to it, which checks the return type of the converting
// insert too.
static_assert(std::is_same<decltype(std::declval<MM &>().insert(std::pair<int, const char *>())),
                           MM::iterator>::value);
static_assert(std::is_same<decltype(std::declval<MM &>().emplace(1, "x")), MM::iterator>::value);
static_assert(std::is_same<decltype(std::declval<MM &>().insert(std::declval<MM::node_type>())),
                           MM::iterator>::value);
static_assert(std::is_same<decltype(std::declval<MS &>().insert(1)), MS::iterator>::value);
static_assert(std::is_same<decltype(std::declval<MS &>().insert(std::declval<MS::node_type>())),
                           MS::iterator>::value);
static_assert(std::is_same<MS::iterator, MS::const_iterator>::value,
                           "a multiset's iterators are constant");
static_assert(std::is_same<MM::value_compare, decltype(std::declval<MM &>().value_comp())>::value);

// insert_return_type is the unique forms' alone, as in the standard.
template <class C, class = void>
struct has_insert_return_type : std::false_type {};
// Chosen only when C::insert_return_type names a type; otherwise substitution fails quietly and
// the false primary template stands.
template <class C>
struct has_insert_return_type<C, std::void_t<typename C::insert_return_type>> : std::true_type {};
// The two positive cases show that the trait can detect the member, so the negative ones below
// mean something.
static_assert(has_insert_return_type<pr::map<int, int>>::value);
static_assert(has_insert_return_type<pr::set<int>>::value);
static_assert(!has_insert_return_type<MM>::value);
static_assert(!has_insert_return_type<MS>::value);
static_assert(std::is_same<MS::value_compare, std::less<int>>::value);

// ---- A type whose operator& is found by argument-dependent lookup --------

struct Hijacker {
    int v = 0;
    explicit Hijacker(int x = 0) : v(x) {}
    friend bool operator<(const Hijacker &a, const Hijacker &b) { return a.v < b.v; }
    friend bool operator==(const Hijacker &a, const Hijacker &b) { return a.v == b.v; }
    // A deleted function still takes part in overload resolution, so a plain `&x` that picks this
    // one fails to compile. Lookup also reaches it for class templates with Hijacker as an
    // argument, such as a container of them. Most of the test below is therefore done once it
    // compiles; the run checks the results.
    template <class U>
    friend void operator&(U &&) = delete;
};
// A comparator of another type, in descending order, so that merging from a container using it
// goes between two different container types.
struct HijackerAbove {
    bool operator()(const Hijacker &a, const Hijacker &b) const { return b < a; }
};

// Collects the keys in iteration order; a map's mapped values are not looked at.
template <class C>
std::vector<int> values_of(const C &c) {
    std::vector<int> out;
    for (const auto &e : c)
        out.push_back(support::key_part(e).v);
    return out;
}

TEST(MultiStandard, OperatorAmpersandFoundByLookupIsNeverUsed) {
    using M = pr::multimap<Hijacker, Hijacker>;
    M a;
    // Gives the keys 0, 0, 1, 1, 2, 2 with the mapped values 0 to 5, so equal keys can still be
    // told apart by value.
    for (int i = 0; i < 6; ++i)
        a.emplace(Hijacker(i / 2), Hijacker(i));
    M b(a);
    b = a;
    // Assigning b to itself, here by copy and below by move through an alias, must leave all six
    // elements in place.
    b = static_cast<const M &>(b);
    M &alias = b;
    b = std::move(alias);
    EXPECT_EQ(values_of(b), (std::vector<int>{0, 0, 1, 1, 2, 2}));
    // Merging with itself changes nothing; the size checked below would be off if it doubled or
    // dropped elements.
    b.merge(b);
    M d(a);
    b.merge(d);
    pr::multimap<Hijacker, Hijacker, HijackerAbove> desc;
    desc.emplace(Hijacker(9), Hijacker(9));
    b.merge(desc);
    pr::map<Hijacker, Hijacker> unique;
    // The unique map takes one element for each of the keys 0, 1, 2 and 9 and leaves nine in b;
    // the next merge brings those four back.
    unique.merge(b);
    b.merge(unique);
    // Six of its own, six from d and one from desc make 13.
    EXPECT_EQ(b.size(), 13u);
    EXPECT_TRUE(d.empty() && desc.empty());
    // Counts matter for equal keys: b holds 0, 1 and 2 four times each and a holds them twice, so
    // two of each stay, and 9 goes because a lacks it.
    b.intersect(a);
    b.intersect(b);
    EXPECT_EQ(values_of(b), (std::vector<int>{0, 0, 1, 1, 2, 2}));
    // Two of each key minus two of each leaves nothing.
    b.subtract(a);
    EXPECT_TRUE(b.empty());
    M tail(a);
    // b is empty at this point, so the keys of tail cannot clash with its order.
    b.join(std::move(tail));
    b.subtract(b);
    EXPECT_TRUE(b.empty());
    M::node_type nh = a.extract(a.begin());
    M::node_type &same = nh;
    // A node handle moved onto itself must keep its element, since the insert below dereferences
    // the iterator it gets back. The mapped value 0 identifies the extracted element: the other
    // one with key 0 holds 1.
    nh = std::move(same);
    EXPECT_EQ(a.insert(a.begin(), std::move(nh))->second.v, 0);

    pr::multiset<Hijacker> s{Hijacker(3), Hijacker(1), Hijacker(3)};
    pr::multiset<Hijacker> t(s);
    t = s;
    // All three elements of s move over, equal keys included, so t holds 3 four times and 1 twice.
    t.merge(s);
    EXPECT_EQ(t.count(Hijacker(3)), 4u);
    EXPECT_EQ(t.erase(Hijacker(3)), 4u);
    // After the erase t is left with 1, 1, which is what this already sorted list with repeats
    // loads.
    pr::multiset<Hijacker> u(pr::sorted_equivalent, {Hijacker(1), Hijacker(1)});
    EXPECT_TRUE(t == u);
}

}  // namespace
