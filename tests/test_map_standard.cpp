// SPDX-License-Identifier: MIT
// The parts of the standard containers' interface a user swapping std::map
// for pr::map relies on without thinking: class template argument
// deduction, the pmr aliases, contains and erase_if found by ADL.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pr/map.hpp"
#include "pr/set.hpp"
#include "support.hpp"

namespace {

using support::TestAlloc;

// ---- Deduction guides: every form std::map and std::set have --------------

const std::vector<std::pair<int, std::string>> pairs{{2, "b"}, {1, "a"}};
// longs is named only inside decltype, so its contents are never read.
const std::vector<long> longs{3, 1, 2};
using PairAlloc = TestAlloc<std::pair<const int, std::string>>;
using LongAlloc = TestAlloc<long>;

// From ranges.
static_assert(std::is_same<decltype(pr::map(pairs.begin(), pairs.end())),
                           pr::map<int, std::string>>::value);
static_assert(std::is_same<decltype(pr::map(pairs.begin(), pairs.end(), std::greater<int>())),
                           pr::map<int, std::string, std::greater<int>>>::value);
// The iterators yield std::pair<int, std::string>, but the map's value type has a const key, so
// the allocator must be for std::pair<const int, std::string>. decltype evaluates nothing, so
// PairAlloc(nullptr) is never constructed.
static_assert(std::is_same<decltype(pr::map(pairs.begin(), pairs.end(), std::greater<int>(),
                                            PairAlloc(nullptr))),
                           pr::map<int, std::string, std::greater<int>, PairAlloc>>::value);
// Here the third argument is an allocator, which deduction must tell from a comparator; the
// comparator falls back to std::less<int>.
static_assert(std::is_same<decltype(pr::map(pairs.begin(), pairs.end(), PairAlloc(nullptr))),
                           pr::map<int, std::string, std::less<int>, PairAlloc>>::value);
static_assert(std::is_same<decltype(pr::set(longs.begin(), longs.end())), pr::set<long>>::value);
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
static_assert(std::is_same<decltype(pr::map({std::pair{1, 'x'}}, std::greater<int>())),
                           pr::map<int, char, std::greater<int>>>::value);
static_assert(std::is_same<decltype(pr::map({std::pair{1, std::string()}}, std::less<int>(),
                                            PairAlloc(nullptr))),
                           pr::map<int, std::string, std::less<int>, PairAlloc>>::value);
static_assert(std::is_same<decltype(pr::map({std::pair{1, std::string()}}, PairAlloc(nullptr))),
                           pr::map<int, std::string, std::less<int>, PairAlloc>>::value);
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
// A set passed as the single argument yields that same set type, std::greater<> included, not a
// set whose element is a set.
static_assert(std::is_same<decltype(pr::set(std::declval<pr::set<int, std::greater<>> &&>())),
                           pr::set<int, std::greater<>>>::value);

// The assertions above construct nothing, so this test builds containers through two deduced
// forms. Under std::greater<int> key 2 precedes key 1, hence "b" first; the set uses ascending
// order, so 1 comes first.
TEST(StandardInterface, DeducedContainersHoldTheirElements) {
    pr::map m(pairs.begin(), pairs.end(), std::greater<int>());
    EXPECT_EQ(m.begin()->second, "b");
    pr::set s{3, 1, 2};
    EXPECT_EQ(*s.begin(), 1);
}

// ---- pmr: every node comes from the resource ---------------------------

// Counts what it hands out and takes back, from a monotonic buffer.
struct CountingResource : std::pmr::memory_resource {
    // A monotonic buffer ignores deallocate and frees its memory only when released or destroyed,
    // so live is what records the blocks that came back.
    std::pmr::monotonic_buffer_resource upstream;
    // live falls on deallocate while allocations never does, which separates nodes still held from
    // nodes ever requested.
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
    // Identity comparison makes allocators on res and other unequal, so a container on one cannot
    // adopt nodes from the other.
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
    // Declared outside the block so that both outlive the containers and can be checked after
    // those are gone.
    CountingResource res, other;
    {
        pr::pmr::map<int, long> m(&res);
        for (int i = 0; i < 100; ++i)
            m.emplace(i, i);
        m.erase(5);
        // One allocation per element and none extra for the map itself; erasing key 5 lowers live
        // to 99 but leaves allocations at 100.
        EXPECT_EQ(res.allocations, 100);
        EXPECT_EQ(res.live, 99);

        pr::pmr::set<int> s({4, 2, 9}, &res);
        EXPECT_EQ(res.live, 102);

        // A copy takes the default resource unless told otherwise; assignment
        // keeps the target's resource, and so does moving between resources.
        pr::pmr::map<int, long> copy(m, &other);
        EXPECT_EQ(other.live, 99);
        pr::pmr::map<int, long> target(&other);
        // polymorphic_allocator does not propagate on copy assignment, so target takes 99 nodes of
        // its own from other, beside the 99 of copy: 198.
        target = m;
        EXPECT_EQ(target.get_allocator().resource(), &other);
        EXPECT_EQ(other.live, 198);
        target = std::move(copy);  // different resource: moved element by element
        // copy and target both use other; once target's earlier 99 nodes are given back, 198 falls
        // to 99.
        EXPECT_EQ(other.live, 99);
        // nh owns the node of key 7 and keeps the allocator needed to free it; it dies at the end
        // of the block, so res.live can reach 0.
        auto nh = m.extract(7);
        EXPECT_EQ(nh.get_allocator().resource(), &res);
    }
    EXPECT_EQ(res.live, 0);
    EXPECT_EQ(other.live, 0);
}

// ---- contains and erase_if ------------------------------------------------

TEST(StandardInterface, ContainsAndEraseIfByArgumentDependentLookup) {
    // std::less<> can compare a std::string with a literal directly, without building a temporary
    // string.
    pr::map<std::string, int, std::less<>> m{{"a", 1}, {"bb", 2}, {"ccc", 3}};
    EXPECT_TRUE(m.contains("bb"));
    EXPECT_FALSE(m.contains(std::string("d")));
    // Values 1 and 3 are odd, so "a" and "ccc" go and "bb" stays; the result is the number
    // removed.
    EXPECT_EQ(erase_if(m, [](const auto &kv) { return kv.second % 2 == 1; }), 2u);  // ADL
    EXPECT_EQ(m.size(), 1u);
    pr::set<int> s{1, 2, 3, 4, 5};
    // For a set the predicate receives the key itself: 4 and 5 go, 1 to 3 stay.
    EXPECT_EQ(erase_if(s, [](int x) { return x > 3; }), 2u);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_TRUE(s.contains(3) && !s.contains(4));
}

}  // namespace
