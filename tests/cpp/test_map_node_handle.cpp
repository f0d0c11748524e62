// SPDX-License-Identifier: MIT
// Node handles (extract, insert of a node, merge) against std::map's
// behaviour on the same operations, with the element's identity, the
// allocator's counts and a throwing comparator as observation points.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pr/map.hpp"
#include "pr/set.hpp"
#include "support.hpp"

namespace {

using namespace support;

using CountedMap = pr::map<int, std::string, std::less<int>, TestAlloc<std::pair<const int, std::string>>>;

template <class M>
M filled(typename M::allocator_type a, std::initializer_list<int> keys) {
    M m(a);
    for (int k : keys)
        m.emplace(k, "v" + std::to_string(k));
    return m;
}

// Extracting and inserting again keeps the very element: same address, no
// allocation, no copy; iterators to other elements stay valid.
TEST(NodeHandle, ElementKeepsItsIdentityAcrossContainers) {
    AllocStats stats;
    {
        CountedMap a = filled<CountedMap>({1, &stats}, {5, 2, 8, 1, 9});
        CountedMap b = filled<CountedMap>({1, &stats}, {4});
        const auto keep = a.find(9);
        const std::string *addr = &a.at(8);
        const long allocations = stats.allocations;

        CountedMap::node_type nh = a.extract(8);
        ASSERT_FALSE(nh.empty());
        EXPECT_TRUE(static_cast<bool>(nh));
        EXPECT_EQ(nh.key(), 8);
        EXPECT_EQ(&nh.mapped(), addr);
        EXPECT_EQ(a.size(), 4u);
        EXPECT_TRUE(a.verify());
        EXPECT_EQ(keep->first, 9);

        auto r = b.insert(std::move(nh));
        EXPECT_TRUE(r.inserted);
        EXPECT_TRUE(r.node.empty());
        EXPECT_TRUE(nh.empty());
        EXPECT_EQ(&r.position->second, addr);
        EXPECT_EQ(stats.allocations, allocations);
        EXPECT_EQ(stats.live, 6);
        EXPECT_TRUE(b.verify());
        EXPECT_EQ(std::next(keep), a.end());
    }
    EXPECT_EQ(stats.live, 0);
}

// The insert_return_type fields and the handle's contents for each case,
// next to what std::map gives for the same steps.
TEST(NodeHandle, InsertResultsMatchStdMap) {
    struct Case {
        const char *name;
        int extract_key;  // from the source {1, 2, 3}; 0 extracts nothing
        int new_key;      // set through key() before inserting; 0 keeps it
        // The target holds {2, 10}.
    } cases[] = {
        {"empty handle", 0, 0},
        {"absent key", 1, 0},
        {"present key", 2, 0},
        {"key changed to an absent one", 3, 7},
        {"key changed to a present one", 3, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pr::map<int, int> src{{1, 11}, {2, 22}, {3, 33}}, dst{{2, 0}, {10, 0}};
        std::map<int, int> msrc(src.begin(), src.end()), mdst(dst.begin(), dst.end());
        auto nh = src.extract(c.extract_key);
        auto mnh = msrc.extract(c.extract_key);
        if (c.new_key) {
            nh.key() = c.new_key;
            mnh.key() = c.new_key;
        }
        auto r = dst.insert(std::move(nh));
        auto mr = mdst.insert(std::move(mnh));
        EXPECT_EQ(r.inserted, mr.inserted);
        EXPECT_EQ(r.position == dst.end(), mr.position == mdst.end());
        if (mr.position != mdst.end()) {
            EXPECT_EQ(*r.position, *mr.position);
        }
        EXPECT_EQ(r.node.empty(), mr.node.empty());
        if (!mr.node.empty()) {
            EXPECT_EQ(r.node.key(), mr.node.key());
            EXPECT_EQ(r.node.mapped(), mr.node.mapped());
        }
        EXPECT_TRUE(std::equal(dst.begin(), dst.end(), mdst.begin(), mdst.end()));
        EXPECT_TRUE(std::equal(src.begin(), src.end(), msrc.begin(), msrc.end()));
        EXPECT_TRUE(dst.verify() && src.verify());
    }
}

TEST(NodeHandle, HintFormAndSets) {
    pr::set<std::string, std::less<>> s{"fig", "kiwi", "pear"};
    auto nh = s.extract(std::string_view("kiwi"));  // transparent form
    ASSERT_FALSE(nh.empty());
    nh.value() = "apple";
    auto it = s.insert(s.begin(), std::move(nh));
    EXPECT_EQ(*it, "apple");
    EXPECT_TRUE(nh.empty());
    EXPECT_TRUE(s.extract("plum").empty());
    EXPECT_TRUE(s.insert(s.end(), decltype(nh)()) == s.end());

    auto dup = s.extract(s.find("fig"));
    s.insert("fig");
    it = s.insert(s.end(), std::move(dup));  // present: the handle keeps it
    EXPECT_EQ(*it, "fig");
    ASSERT_FALSE(dup.empty());
    EXPECT_EQ(dup.value(), "fig");
    EXPECT_EQ(std::vector<std::string>(s.begin(), s.end()),
              (std::vector<std::string>{"apple", "fig", "pear"}));
}

// A handle owns its element with a copy of the allocator: it may outlive the
// container, move, swap, and frees the element when destroyed unused.
TEST(NodeHandle, HandleOwnsItsElementAndAllocator) {
    AllocStats s1, s2;
    CountedMap::node_type kept;
    {
        CountedMap a = filled<CountedMap>({1, &s1}, {1, 2, 3});
        CountedMap b = filled<CountedMap>({2, &s2}, {7});
        kept = b.extract(7);
        EXPECT_EQ(kept.get_allocator().id, 2);
        CountedMap::node_type other;
        kept.swap(other);  // with an empty handle the allocators change places
        EXPECT_TRUE(kept.empty());
        EXPECT_EQ(other.get_allocator().id, 2);
        swap(kept, other);
        EXPECT_EQ(kept.key(), 7);
        {
            auto dropped = a.extract(2);  // destroyed unused
        }
        EXPECT_EQ(s1.live, 2);
        CountedMap::node_type moved(a.extract(1));
        CountedMap::node_type second(std::move(moved));
        EXPECT_TRUE(moved.empty());
        EXPECT_EQ(second.key(), 1);
        second = CountedMap::node_type();  // frees key 1
        EXPECT_EQ(s1.live, 1);
    }
    EXPECT_EQ(s1.live, 0);
    EXPECT_EQ(s2.live, 1);  // the handle outlives its container
    EXPECT_EQ(kept.mapped(), "v7");
    kept = CountedMap::node_type();
    EXPECT_EQ(s2.live, 0);
}

TEST(NodeHandle, ThrowingComparatorLeavesTheElementInTheHandle) {
    using M = pr::map<int, Val, ThrowingLess, BudgetAlloc<std::pair<const int, Val>>>;
    AllocStats stats;
    {
        M m{ThrowingLess(), M::allocator_type(&stats)};
        for (int k : {4, 2, 6, 1, 3})
            m.emplace(k, k);
        auto nh = m.extract(m.find(3));
        nh.key() = 5;
        budget = 2;  // the second comparison throws
        EXPECT_THROW(m.insert(std::move(nh)), Boom);
        budget = 0;
        ASSERT_FALSE(nh.empty());
        EXPECT_EQ(nh.key(), 5);
        EXPECT_EQ(m.size(), 4u);
        EXPECT_TRUE(m.insert(std::move(nh)).inserted);
        EXPECT_TRUE(m.verify());
        EXPECT_EQ(stats.live, 5);
    }
    EXPECT_EQ(stats.live, 0);
}

TEST(NodeHandle, MergeMatchesStdMap) {
    pr::map<int, int> a{{1, 1}, {3, 3}, {5, 5}};
    pr::map<int, int, std::greater<int>> b{{2, 20}, {3, 30}, {6, 60}, {0, 0}};
    std::map<int, int> ma(a.begin(), a.end());
    std::map<int, int, std::greater<int>> mb(b.begin(), b.end());
    const auto six = b.find(6);
    const int *six_addr = &six->second;
    a.merge(b);
    ma.merge(mb);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), ma.begin(), ma.end()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), mb.begin(), mb.end()));
    EXPECT_EQ(&a.at(6), six_addr);
    EXPECT_TRUE(std::next(six) == a.end());  // the iterator followed its element
    EXPECT_TRUE(a.verify() && b.verify());
    pr::set<int> s{1, 2}, t{2, 3};
    s.merge(std::move(t));
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(t.size(), 1u);
}

}  // namespace
