// SPDX-License-Identifier: MIT
// The parts of the standard containers' interface a user swapping std::map
// for pr::map relies on without thinking: class template argument
// deduction, the pmr aliases, contains and erase_if found by ADL.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pr/augmented.hpp"
#include "pr/intrusive_set.hpp"
#include "pr/map.hpp"
#include "pr/set.hpp"
#include "support.hpp"

namespace {

using support::AllocStats;
using support::TestAlloc;

// ---- Deduction guides: every form std::map and std::set have --------------

const std::vector<std::pair<int, std::string>> pairs{{2, "b"}, {1, "a"}};
// This vector appears only inside decltype, so its elements are never read. Its element type is
// long, so a guide that ignored the iterator's value type would show up as a different set.
const std::vector<long> longs{3, 1, 2};
using PairAlloc = TestAlloc<std::pair<const int, std::string>>;
using LongAlloc = TestAlloc<long>;

// From ranges.
static_assert(std::is_same<decltype(pr::map(pairs.begin(), pairs.end())),
                           pr::map<int, std::string>>::value);
// The third argument follows two iterators and must land in the comparator's place. The mapped
// type still comes from the iterator's value type.
static_assert(std::is_same<decltype(pr::map(pairs.begin(), pairs.end(), std::greater<int>())),
                           pr::map<int, std::string, std::greater<int>>>::value);
// The allocator is for pairs with a const key, while the range holds pairs with a plain one. The
// key is deduced as int all the same.
static_assert(std::is_same<decltype(pr::map(pairs.begin(), pairs.end(), std::greater<int>(),
                                            PairAlloc(nullptr))),
                           pr::map<int, std::string, std::greater<int>, PairAlloc>>::value);
// This has the same number of arguments as the comparator form, so the guides must tell an
// allocator from a comparator. Taken as an allocator, it leaves the comparator at std::less<int>.
static_assert(std::is_same<decltype(pr::map(pairs.begin(), pairs.end(), PairAlloc(nullptr))),
                           pr::map<int, std::string, std::less<int>, PairAlloc>>::value);
static_assert(std::is_same<decltype(pr::set(longs.begin(), longs.end())), pr::set<long>>::value);
// A transparent comparator is kept as given, not turned into std::greater<long>.
static_assert(std::is_same<decltype(pr::set(longs.begin(), longs.end(), std::greater<>())),
                           pr::set<long, std::greater<>>>::value);
static_assert(std::is_same<decltype(pr::set(longs.begin(), longs.end(), std::greater<long>(),
                                            LongAlloc(nullptr))),
                           pr::set<long, std::greater<long>, LongAlloc>>::value);
static_assert(std::is_same<decltype(pr::set(longs.begin(), longs.end(), LongAlloc(nullptr))),
                           pr::set<long, std::less<long>, LongAlloc>>::value);

// From initializer lists.
static_assert(std::is_same<decltype(pr::map{std::pair{1, 2.0}, std::pair{2, 3.0}}),
                           pr::map<int, double>>::value);
// The list needs its own braces inside the parentheses so that the comparator stays outside it.
static_assert(std::is_same<decltype(pr::map({std::pair{1, 'x'}}, std::greater<int>())),
                           pr::map<int, char, std::greater<int>>>::value);
static_assert(std::is_same<decltype(pr::map({std::pair{1, std::string()}}, std::less<int>(),
                                            PairAlloc(nullptr))),
                           pr::map<int, std::string, std::less<int>, PairAlloc>>::value);
// An allocator directly after the list is the two-argument form with the comparator left out, so
// std::less<int> has to be filled in.
static_assert(std::is_same<decltype(pr::map({std::pair{1, std::string()}}, PairAlloc(nullptr))),
                           pr::map<int, std::string, std::less<int>, PairAlloc>>::value);
// Three equal arguments also have the shape of (first, last, comparator). In braces the
// initializer list is preferred, so these are three int elements.
static_assert(std::is_same<decltype(pr::set{3, 1, 2}), pr::set<int>>::value);
static_assert(std::is_same<decltype(pr::set({2L, 1L}, std::greater<long>())),
                           pr::set<long, std::greater<long>>>::value);
static_assert(std::is_same<decltype(pr::set({2L}, std::less<long>(), LongAlloc(nullptr))),
                           pr::set<long, std::less<long>, LongAlloc>>::value);
static_assert(std::is_same<decltype(pr::set({2L}, LongAlloc(nullptr))),
                           pr::set<long, std::less<long>, LongAlloc>>::value);

// Copies and moves deduce the source's type.
static_assert(std::is_same<decltype(pr::map(std::declval<const pr::map<int, char> &>())),
                           pr::map<int, char>>::value);
// std::declval only names an rvalue of the source type, and nothing is built or moved inside
// decltype. The non-default comparator shows that the whole type is carried over.
static_assert(std::is_same<decltype(pr::set(std::declval<pr::set<int, std::greater<>> &&>())),
                           pr::set<int, std::greater<>>>::value);

// A list of value_type deduces the key without its const, as std::map's does.
using ConstPair = std::pair<const int, long>;
static_assert(std::is_same<decltype(pr::map{ConstPair{1, 1}}), pr::map<int, long>>::value);
// Two braced arguments could also be read as (first, last) or as (container, allocator). They must
// stay two elements of one list.
static_assert(std::is_same<decltype(pr::map{ConstPair{1, 1}, ConstPair{2, 2}}),
                           pr::map<int, long>>::value);
static_assert(std::is_same<decltype(pr::map({ConstPair{1, 1}}, std::greater<int>())),
                           pr::map<int, long, std::greater<int>>>::value);
using ConstPairAlloc = TestAlloc<ConstPair>;
static_assert(std::is_same<decltype(pr::map({ConstPair{1, 1}}, std::greater<int>(),
                                            ConstPairAlloc(nullptr))),
                           pr::map<int, long, std::greater<int>, ConstPairAlloc>>::value);
static_assert(std::is_same<decltype(pr::map({ConstPair{1, 1}}, ConstPairAlloc(nullptr))),
                           pr::map<int, long, std::less<int>, ConstPairAlloc>>::value);

// (container, allocator), copying and moving, with parentheses and braces;
// the allocator argument only has to convert (a resource for a pmr container).
using AllocMap = pr::map<int, long, std::greater<int>, ConstPairAlloc>;
using AllocSet = pr::set<long, std::greater<>, LongAlloc>;
// AllocMap orders by std::greater<int>, so a guide that took only the key, mapped type and
// allocator and defaulted the comparator would fail here.
static_assert(std::is_same<decltype(pr::map(std::declval<const AllocMap &>(),
                                            ConstPairAlloc(nullptr))),
                           AllocMap>::value);
static_assert(std::is_same<decltype(pr::map(std::declval<AllocMap &&>(), ConstPairAlloc(nullptr))),
                           AllocMap>::value);
// The source is a non-const lvalue and the call uses braces, the form most easily mistaken for a
// list of two elements.
static_assert(std::is_same<decltype(pr::map{std::declval<AllocMap &>(), ConstPairAlloc(nullptr)}),
                           AllocMap>::value);
static_assert(std::is_same<decltype(pr::set(std::declval<const AllocSet &>(), LongAlloc(nullptr))),
                           AllocSet>::value);
static_assert(std::is_same<decltype(pr::set(std::declval<AllocSet &&>(), LongAlloc(nullptr))),
                           AllocSet>::value);
static_assert(std::is_same<decltype(pr::set{std::declval<AllocSet &>(), LongAlloc(nullptr)}),
                           AllocSet>::value);
// The second argument is a plain memory_resource pointer, not an allocator. The allocator type has
// to come from the container, and the pointer then converts to it.
static_assert(std::is_same<decltype(pr::map(std::declval<pr::pmr::map<int, long> &>(),
                                            std::declval<std::pmr::memory_resource *>())),
                           pr::pmr::map<int, long>>::value);
static_assert(std::is_same<decltype(pr::set(std::declval<pr::pmr::set<int> &&>(),
                                            std::declval<std::pmr::memory_resource *>())),
                           pr::pmr::set<int>>::value);

// The augmented containers deduce from (container, allocator) as well.
struct CountAug {
    using value_type = long;
    // Zero is neutral for combine: adding it to a count on either side leaves the count as it was.
    static long identity() { return 0; }
    // A template, because the same policy serves AugMap, whose elements are pairs, and AugSet,
    // whose elements are longs.
    template <class E>
    static long base(const E &) {
        return 1;
    }
    // Since base gives 1 for an element, sums of these values are element counts: three elements
    // combine to 1 + 1 + 1 = 3.
    static long combine(long a, long b) { return a + b; }
};
using AugMap = pr::augmented_map<int, long, CountAug, std::greater<int>, ConstPairAlloc>;
using AugSet = pr::augmented_set<long, CountAug, std::greater<>, LongAlloc>;
// Besides comparator and allocator, the deduced type must carry the augmentation policy, which
// neither argument names on its own.
static_assert(std::is_same<decltype(pr::augmented_map(std::declval<const AugMap &>(),
                                                      ConstPairAlloc(nullptr))),
                           AugMap>::value);
static_assert(std::is_same<decltype(pr::augmented_map(std::declval<AugMap &&>(),
                                                      ConstPairAlloc(nullptr))),
                           AugMap>::value);
static_assert(std::is_same<decltype(pr::augmented_set(std::declval<const AugSet &>(),
                                                      LongAlloc(nullptr))),
                           AugSet>::value);
static_assert(std::is_same<decltype(pr::augmented_set(std::declval<AugSet &&>(),
                                                      LongAlloc(nullptr))),
                           AugSet>::value);

// The assertions above check types only and run nothing. Here some of the same forms are executed
// and their contents checked.
TEST(StandardInterface, DeducedContainersHoldTheirElements) {
    // The input is {2, "b"}, {1, "a"}. Under std::greater<int> key 2 comes first, so begin() must
    // reach "b".
    pr::map m(pairs.begin(), pairs.end(), std::greater<int>());
    EXPECT_EQ(m.begin()->second, "b");
    pr::set s{3, 1, 2};
    EXPECT_EQ(*s.begin(), 1);

    // The deduced (container, allocator) forms copy and move as they should.
    AllocStats stats;
    AllocMap source({{1, 10}, {2, 20}}, std::greater<int>(), ConstPairAlloc(1, &stats));
    // The copy is given an allocator with another id than the source's, which shows that the
    // argument is used and not the source's own allocator.
    pr::map copy(source, ConstPairAlloc(2, &stats));
    EXPECT_EQ(copy, source);
    EXPECT_EQ(copy.get_allocator().id, 2);
    // This allocator has the source's id and statistics. The move must leave the source empty and
    // keep the descending order, so key 2 is still first.
    pr::map moved(std::move(source), ConstPairAlloc(1, &stats));
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(moved.begin()->first, 2);
    // Two elements are in the copy and two in the moved-to map, and the source has none left. Both
    // allocators report to the same stats, hence 4.
    EXPECT_EQ(stats.live, 4);
}

// ---- A type whose operator& is found by argument-dependent lookup --------

// libc++'s test suite calls such a type an operator hijacker: any `&x` on a
// container, a node handle or an element that names it as a template
// argument picks the deleted operator and fails to compile, so every
// address must be taken with std::addressof.
struct Hijacker {
    int v = 0;
    // Used only by the intrusive set at the end of the test. The maps and sets store a Hijacker by
    // value and have no need of it.
    pr_link link{};
    explicit Hijacker(int x = 0) : v(x) {}
    friend bool operator<(const Hijacker &a, const Hijacker &b) { return a.v < b.v; }
    // U && binds to lvalues and rvalues, const or not, so once lookup finds this friend it is an
    // exact match for whatever operand is given.
    template <class U>
    friend void operator&(U &&) = delete;
};
// Counts elements as CountAug does, but base names the pair type of the augmented_map<Hijacker,
// int> used below instead of accepting anything.
struct HijackerCount {
    using value_type = long;
    static long identity() { return 0; }
    static long base(const std::pair<const Hijacker, int> &) { return 1; }
    static long combine(long a, long b) { return a + b; }
};
// Reverses operator<. Being a type of its own, it makes a map that uses it a different type from
// M, which the merge across comparator types needs.
struct HijackerAbove {
    bool operator()(const Hijacker &a, const Hijacker &b) const { return b < a; }
};

// Hijacker has no operator==, so whole containers of it cannot be compared. This reduces one to
// its keys' v in iteration order, and support::key_part lets it take maps and sets alike.
template <class C>
std::vector<int> values_of(const C &c) {
    std::vector<int> out;
    for (const auto &e : c)
        out.push_back(support::key_part(e).v);
    return out;
}

// Compiling is the main check: a template member is instantiated only when used, so each operation
// is called at least once. The expectations then confirm that the results are right as well.
TEST(StandardInterface, OperatorAmpersandFoundByLookupIsNeverUsed) {
    using M = pr::map<Hijacker, Hijacker>;
    M a;
    for (int i = 0; i < 6; ++i)
        a.emplace(Hijacker(i), Hijacker(i));
    M b(a);
    b = a;
    // The cast hides the self-assignment from compiler warnings, which a plain b = b can trigger.
    b = static_cast<const M &>(b);  // self-assignment keeps everything
    EXPECT_EQ(values_of(b), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The alias does the same for the self-move. All six elements must survive it, which is more
    // than the standard containers promise.
    M &alias = b;
    b = std::move(alias);
    EXPECT_EQ(b.size(), 6u);
    // The contents go from b to c under an allocator passed explicitly, and the swap brings them
    // back, so b holds 0 to 5 again for the merges.
    M c(std::move(b), a.get_allocator());
    c.swap(b);

    // merge, within the type and across comparator types; set algebra.
    M d;
    d.emplace(Hijacker(7), Hijacker(7));
    d.emplace(Hijacker(2), Hijacker(2));
    // Key 7 moves over. Key 2 is already in b, so it stays behind in d.
    b.merge(d);
    EXPECT_EQ(values_of(d), (std::vector<int>{2}));
    pr::map<Hijacker, Hijacker, HijackerAbove> desc;
    desc.emplace(Hijacker(9), Hijacker(9));
    b.merge(desc);
    // Merging a map with itself must change nothing, neither losing elements nor looping over
    // nodes it has just relinked.
    b.merge(b);
    EXPECT_EQ(values_of(b), (std::vector<int>{0, 1, 2, 3, 4, 5, 7, 9}));
    // The map a still holds 0 to 5, so the intersection drops 7 and 9. Subtracting d then removes
    // 2.
    b.intersect(a);
    b.subtract(d);
    EXPECT_EQ(values_of(b), (std::vector<int>{0, 1, 3, 4, 5}));
    M tail;
    tail.emplace(Hijacker(10), Hijacker(10));
    // A join needs the right side's keys to come after the left's: 10 follows 5, the last key in
    // b.
    b.join(std::move(tail));
    // The argument is the very map being changed, and every key matches itself, so nothing may
    // remain.
    b.subtract(b);
    EXPECT_TRUE(b.empty());

    // Node handles, moved onto themselves and onto each other.
    M::node_type nh = a.extract(a.begin());
    M::node_type &same = nh;
    // A handle moved onto itself must keep its element, not free it before taking it over.
    nh = std::move(same);
    ASSERT_FALSE(nh.empty());
    M::node_type other = a.extract(Hijacker(5));
    // The target already owns the element with key 5. It has to give that one up before it takes
    // over key 0.
    other = std::move(nh);
    EXPECT_EQ(other.key().v, 0);
    // Key 0 was extracted from a above and not put back, so the insertion finds no equal key.
    EXPECT_TRUE(a.insert(std::move(other)).inserted);

    pr::set<Hijacker> s{Hijacker(3), Hijacker(1)};
    pr::set<Hijacker> t(s);
    t = s;
    // Both sets hold 1 and 3, so nothing moves, and t still has the key extracted next.
    t.merge(s);
    auto sh = t.extract(Hijacker(1));
    auto &sh_alias = sh;
    sh = std::move(sh_alias);
    EXPECT_EQ(sh.value().v, 1);

    // The augmented containers, copied, moved and merged.
    pr::augmented_map<Hijacker, int, HijackerCount> am;
    am.try_emplace(Hijacker(1), 1);
    pr::augmented_map<Hijacker, int, HijackerCount> am2(am);
    am2 = am;
    auto &am_alias = am2;
    am2 = std::move(am_alias);
    // Both maps hold only key 1, so the merge leaves each with its one element.
    am2.merge(am);
    EXPECT_EQ(am2.size(), 1u);

    // The intrusive set, moved and swapped, finds its links without `&`.
    Hijacker x(1), y(2);
    // The template argument is a pointer to member, not the address of an object, so the deleted
    // operator plays no part in it.
    pr::intrusive_set<Hijacker, &Hijacker::link> is;
    is.insert(x);
    is.insert(y);
    pr::intrusive_set<Hijacker, &Hijacker::link> is2(std::move(is));
    auto &is_alias = is2;
    is2 = std::move(is_alias);
    // The elements went to is2 with the move, and the swap returns them to the set that is checked
    // next.
    is.swap(is2);
    EXPECT_EQ(values_of(is), (std::vector<int>{1, 2}));
    is.erase(x);
    is.clear();
}

// ---- A full container ---------------------------------------------------

// std::allocator with room for three elements: max_size() is 3.
template <class T>
struct ThreeAlloc : std::allocator<T> {
    using value_type = T;
    // Where std::allocator still has a rebind member, inheriting it would give plain
    // std::allocator for the node type, and the limit of three would be lost.
    template <class U>
    struct rebind {
        using other = ThreeAlloc<U>;
    };
    ThreeAlloc() = default;
    // Allocators for different types are made from each other when a container rebinds. There is
    // no state to carry over.
    template <class U>
    ThreeAlloc(const ThreeAlloc<U> &) noexcept {}
    // std::allocator_traits uses this member when it exists. The answer is the same for every T,
    // so it also holds after rebinding to a node type.
    std::size_t max_size() const noexcept { return 3; }
};
using FullSet = pr::set<int, std::less<int>, ThreeAlloc<int>>;
using FullMap = pr::map<int, int, std::less<int>, ThreeAlloc<std::pair<const int, int>>>;

// At max_size(), every way of inserting a key already present finds it, as
// std::set does; only a key that would be one too many throws, and then
// nothing changes.
TEST(StandardInterface, FullContainerFindsTheKeysItHolds) {
    const std::vector<int> all{1, 2, 3};
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas below cannot capture and work only on the set
        // they are given.
        void (*run)(FullSet &full);
    };
    // Every entry offers only keys from 1 to 3, so the loop below can expect the same unchanged
    // set after each of them.
    const Case present[] = {
        {"emplace", [](FullSet &f) { EXPECT_EQ(*f.emplace(2).first, 2); }},
        {"emplace_hint", [](FullSet &f) { EXPECT_EQ(*f.emplace_hint(f.end(), 3), 3); }},
        {"insert(node)",
         [](FullSet &f) {
             FullSet other{2};
             // The handle is a temporary, so the refused element can be examined only through
             // r.node, which takes it back.
             auto r = f.insert(other.extract(2));
             EXPECT_FALSE(r.inserted);
             EXPECT_EQ(*r.position, 2);
             EXPECT_EQ(r.node.value(), 2);
         }},
        {"insert(hint, node)",
         [](FullSet &f) {
             FullSet other{1};
             // The hinted form returns just an iterator. The handle needs a name here so that the
             // refused element can be seen to stay in it.
             auto nh = other.extract(1);
             EXPECT_EQ(*f.insert(f.begin(), std::move(nh)), 1);
             EXPECT_FALSE(nh.empty());
         }},
        {"insert(range)", [](FullSet &f) { f.insert({3, 2, 1}); }},
        {"merge",
         [](FullSet &f) {
             FullSet source{3, 1};
             f.merge(source);
             EXPECT_EQ(source.size(), 2u);
         }},
    };
    for (const Case &c : present) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh full set, so no entry depends on what an earlier one did.
        FullSet full(all.begin(), all.end());
        ASSERT_EQ(full.size(), full.max_size());
        c.run(full);
        EXPECT_EQ(std::vector<int>(full.begin(), full.end()), all);
        EXPECT_TRUE(full.verify());
    }

    // Construction from a range with repeats past max_size() elements.
    const std::vector<int> repeats{1, 2, 3, 3, 2, 1};
    EXPECT_EQ(FullSet(repeats.begin(), repeats.end()).size(), 3u);
    FullMap m{{1, 1}, {2, 2}, {3, 3}};
    EXPECT_FALSE(m.emplace(2, 20).second);
    // The refused emplace must not overwrite the mapped value: it stays 2, not 20.
    EXPECT_EQ(m.at(2), 2);

    // One too many throws, with both sides as they were: a merge counts the
    // keys it would bring before it moves any.
    FullSet full(all.begin(), all.end());
    EXPECT_THROW(full.emplace(4), std::length_error);
    FullSet other{4};
    EXPECT_THROW(full.insert(other.extract(4)), std::length_error);
    // Key 2 is present and would stay behind, while 5 is new: 3 + 1 = 4 exceeds the limit. The
    // source must keep both keys.
    FullSet source{2, 5};
    EXPECT_THROW(full.merge(source), std::length_error);
    EXPECT_EQ(std::vector<int>(source.begin(), source.end()), (std::vector<int>{2, 5}));
    EXPECT_EQ(std::vector<int>(full.begin(), full.end()), all);
    // The extra parentheses keep the macro from splitting its argument at the commas between the
    // braces.
    EXPECT_THROW((FullSet{1, 2, 3, 4}), std::length_error);
}

// ---- pmr: every node comes from the resource ---------------------------

// Counts what it hands out and takes back, from a monotonic buffer.
struct CountingResource : std::pmr::memory_resource {
    // A monotonic buffer ignores deallocation and releases its memory only when destroyed, so the
    // counters are the only sign that a node was given back.
    std::pmr::monotonic_buffer_resource upstream;
    // live rises and falls with the blocks in use, while allocations only grows. Comparing the two
    // separates nodes given back from nodes never requested.
    long live = 0, allocations = 0;
    void *do_allocate(std::size_t bytes, std::size_t align) override {
        ++allocations;
        ++live;
        return upstream.allocate(bytes, align);
    }
    void do_deallocate(void *p, std::size_t bytes, std::size_t align) override {
        --live;
        upstream.deallocate(p, bytes, align);
    }
    // Identity is the test: memory from one CountingResource cannot be returned to another, so
    // containers on different ones must see unequal allocators.
    bool do_is_equal(const std::pmr::memory_resource &o) const noexcept override {
        return this == &o;
    }
};

TEST(StandardInterface, PmrContainersTakeEveryNodeFromTheirResource) {
    static_assert(std::is_same<pr::pmr::map<int, long>,
                               pr::map<int, long, std::less<int>,
                                       std::pmr::polymorphic_allocator<std::pair<const int, long>>>>::value);
    static_assert(std::is_same<pr::pmr::set<int, std::greater<int>>,
                               pr::set<int, std::greater<int>, std::pmr::polymorphic_allocator<int>>>::value);
    // Both resources are declared outside the inner block, so every container and handle is gone
    // before the final checks, and none outlives its resource.
    CountingResource res, other;
    {
        pr::pmr::map<int, long> m(&res);
        for (int i = 0; i < 100; ++i)
            m.emplace(i, i);
        m.erase(5);
        // One allocation for each of the 100 distinct keys and none for the map itself. The erase
        // gives one back, leaving 99 live.
        EXPECT_EQ(res.allocations, 100);
        EXPECT_EQ(res.live, 99);

        pr::pmr::set<int> s({4, 2, 9}, &res);
        // The 99 nodes of the map and three of the set come from the same resource: 99 + 3 = 102.
        EXPECT_EQ(res.live, 102);

        // A copy takes the default resource unless told otherwise; assignment
        // keeps the target's resource, and so does moving between resources.
        pr::pmr::map<int, long> copy(m, &other);
        EXPECT_EQ(other.live, 99);
        pr::pmr::map<int, long> target(&other);
        // A polymorphic_allocator does not propagate on copy assignment, so the new nodes are
        // taken from other although m uses res.
        target = m;
        EXPECT_EQ(target.get_allocator().resource(), &other);
        // 99 nodes belong to copy and 99 to target.
        EXPECT_EQ(other.live, 198);
        target = std::move(copy);  // different resource: moved element by element
        EXPECT_EQ(other.live, 99);
        // The extracted node leaves the map but not its resource. The handle carries the allocator
        // along so that it can free the node when the block ends.
        auto nh = m.extract(7);
        EXPECT_EQ(nh.get_allocator().resource(), &res);
    }
    // Node 7 is included in this count: the handle returned it at the end of the block, though the
    // map no longer held it.
    EXPECT_EQ(res.live, 0);
    EXPECT_EQ(other.live, 0);
}

// ---- contains and erase_if ------------------------------------------------

TEST(StandardInterface, ContainsAndEraseIfByArgumentDependentLookup) {
    // std::less<> is transparent, so a lookup may take a string literal as well as a std::string.
    pr::map<std::string, int, std::less<>> m{{"a", 1}, {"bb", 2}, {"ccc", 3}};
    EXPECT_TRUE(m.contains("bb"));
    EXPECT_FALSE(m.contains(std::string("d")));
    // The values 1 and 3 are odd, so "a" and "ccc" go and "bb" stays. The result is the number of
    // elements erased.
    EXPECT_EQ(erase_if(m, [](const auto &kv) { return kv.second % 2 == 1; }), 2u);  // ADL
    EXPECT_EQ(m.size(), 1u);
    pr::set<int> s{1, 2, 3, 4, 5};
    // For a set the predicate receives the key itself: 4 and 5 are removed, and 3 is the largest
    // key left.
    EXPECT_EQ(erase_if(s, [](int x) { return x > 3; }), 2u);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_TRUE(s.contains(3) && !s.contains(4));
}

}  // namespace
