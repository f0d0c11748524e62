// SPDX-License-Identifier: MIT
// pr::multimap and pr::multiset against std::multimap and std::multiset over
// long seeded random sequences of operations. Every value carries the
// sequence number of its insertion, which the comparator never sees, so
// comparing whole elements checks the order among equal keys too: after
// every insertion (hinted or not), node-handle move, split and join,
// rebalance, merge and intersection, the elements must stand exactly where
// the standard containers put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pr/multimap.hpp"
#include "pr/multiset.hpp"

namespace {

// A multiset element: the key orders it, the tag only tells equal keys
// apart.
struct Tagged {
    int key;
    long tag;
    friend bool operator==(const Tagged &a, const Tagged &b) {
        return a.key == b.key && a.tag == b.tag;
    }
    // For the containers' own comparisons, which compare whole elements.
    friend bool operator<(const Tagged &a, const Tagged &b) {
        return a.key != b.key ? a.key < b.key : a.tag < b.tag;
    }
    friend std::ostream &operator<<(std::ostream &os, const Tagged &t) {
        return os << t.key << "#" << t.tag;
    }
};

// Orders by key alone, and looks up by a bare key too.
struct ByKey {
    using is_transparent = void;
    bool operator()(const Tagged &a, const Tagged &b) const { return a.key < b.key; }
    bool operator()(const Tagged &a, int b) const { return a.key < b; }
    bool operator()(int a, const Tagged &b) const { return a < b.key; }
};

// Each case names the container, its model, how to make an element from a
// key and a tag, how to read the key back, and what a lookup passes.
struct IntMultimap {
    using Pr = pr::multimap<int, long>;
    using Std = std::multimap<int, long>;
    static Std::value_type make(int k, long tag) { return {k, tag}; }
    static int key(const Std::value_type &v) { return v.first; }
    static int probe(int k) { return k; }
    static int whole(int k) { return k; }
    static void rekey(Pr::node_type &nh, int k) { nh.key() = k; }
    static void rekey(Std::node_type &nh, int k) { nh.key() = k; }
};

struct IntMultimapGreater {
    using Pr = pr::multimap<int, long, std::greater<int>>;
    using Std = std::multimap<int, long, std::greater<int>>;
    static Std::value_type make(int k, long tag) { return {k, tag}; }
    static int key(const Std::value_type &v) { return v.first; }
    static int probe(int k) { return k; }
    static int whole(int k) { return k; }
    static void rekey(Pr::node_type &nh, int k) { nh.key() = k; }
    static void rekey(Std::node_type &nh, int k) { nh.key() = k; }
};

// Owning keys and values, so leaks and double frees show under ASan.
struct StringMultimap {
    using Pr = pr::multimap<std::string, std::string>;
    using Std = std::multimap<std::string, std::string>;
    static std::string name(int k) { return "key-" + std::to_string(1000 + k); }
    static Std::value_type make(int k, long tag) {
        return {name(k), "tag-" + std::to_string(tag) + std::string(size_t(tag % 23), 'v')};
    }
    static int key(const Std::value_type &v) { return std::stoi(v.first.substr(4)) - 1000; }
    static std::string probe(int k) { return name(k); }
    static std::string whole(int k) { return name(k); }
    static void rekey(Pr::node_type &nh, int k) { nh.key() = name(k); }
    static void rekey(Std::node_type &nh, int k) { nh.key() = name(k); }
};

struct TaggedMultiset {
    using Pr = pr::multiset<Tagged, ByKey>;
    using Std = std::multiset<Tagged, ByKey>;
    static Tagged make(int k, long tag) { return {k, tag}; }
    static int key(const Tagged &v) { return v.key; }
    static int probe(int k) { return k; }  // through the transparent comparator
    static Tagged whole(int k) { return {k, -1}; }
    static void rekey(Pr::node_type &nh, int k) { nh.value().key = k; }
    static void rekey(Std::node_type &nh, int k) { nh.value().key = k; }
};

template <class Case>
class MultiModelTest : public ::testing::Test {
protected:
    using Pr = typename Case::Pr;
    using Std = typename Case::Std;
    using PrIt = typename Pr::iterator;
    using Value = typename Std::value_type;

    Pr c;
    Std model;
    std::mt19937 rng{2468};
    long next_tag = 0;
    // Iterators held across operations, with the element each must reach
    // (a map's element is not assignable, so the list is rebuilt to shrink).
    std::vector<std::pair<PrIt, Value>> held;

    template <class Drop>
    void drop_held(Drop drop) {
        std::vector<std::pair<PrIt, Value>> kept;
        for (size_t i = 0; i < held.size(); ++i)
            if (!drop(i, held[i].second))
                kept.emplace_back(held[i]);
        held.swap(kept);
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    Value fresh(int key_range) { return Case::make(pick(key_range), next_tag++); }

    typename Std::iterator model_at(size_t r) {
        return std::next(model.begin(), std::ptrdiff_t(r));
    }
    size_t model_rank(typename Std::const_iterator it) const {
        return size_t(std::distance(model.cbegin(), it));
    }

    // `it` stands at rank `r` and holds the model's element there.
    void expect_at(typename Pr::const_iterator it, size_t r) {
        ASSERT_EQ(c.rank(it), r);
        if (r == model.size()) {
            EXPECT_TRUE(it == c.end());
        } else {
            ASSERT_TRUE(it != c.end());
            EXPECT_EQ(*it, *model_at(r));
        }
    }

    void forget_if(const std::function<bool(const Value &)> &gone) {
        drop_held([&](size_t, const Value &v) { return gone(v); });
    }
    void forget_key(int k) {
        forget_if([k](const Value &v) { return Case::key(v) == k; });
    }
    void forget(const Value &v) {
        forget_if([&v](const Value &h) { return h == v; });
    }

    void hold(PrIt it) {
        if (it == c.end())
            return;
        if (held.size() >= 12) {
            const size_t victim = size_t(pick(int(held.size())));
            drop_held([victim](size_t i, const Value &) { return i == victim; });
        }
        held.emplace_back(it, *it);
    }

    // One random operation; `grow` biases towards insertion.
    void step(int key_range, bool grow) {
        const int k = pick(key_range);
        const auto probe = Case::probe(k);
        const auto whole = Case::whole(k);  // a key_type, for erase and extract
        int op = pick(18);
        if (grow && pick(2))
            op = pick(5);  // growing: half of the steps insert
        switch (op) {
        case 0:
        case 1:
        case 2: {
            if (!grow && pick(2))
                break;
            const Value v = fresh(key_range);
            auto it = pick(2) ? c.insert(v) : c.emplace(v);
            auto mit = model.insert(v);
            expect_at(it, model_rank(mit));
            hold(it);
            break;
        }
        case 3:
        case 4: {
            // A hint at any rank, end() included: the element goes as close
            // before it as the order allows, exactly where the model puts it.
            const Value v = fresh(key_range);
            const size_t r = size_t(pick(int(model.size()) + 1));
            auto it = pick(2) ? c.insert(c.nth(r), v) : c.emplace_hint(c.nth(r), v);
            auto mit = model.insert(model_at(r), v);
            expect_at(it, model_rank(mit));
            hold(it);
            break;
        }
        case 5: {
            if (grow && pick(3))
                break;
            forget_key(k);
            EXPECT_EQ(c.erase(whole), model.erase(whole));
            break;
        }
        case 6: {
            if (model.empty() || (grow && pick(2)))
                break;
            const size_t r = size_t(pick(int(model.size())));
            forget(*model_at(r));
            auto next = c.erase(c.nth(r));
            model.erase(model_at(r));
            expect_at(next, r);
            break;
        }
        case 7: {
            EXPECT_EQ(c.count(probe), model.count(probe));
            EXPECT_EQ(c.contains(probe), model.count(probe) != 0);
            // find gives the first of the equal keys, as the standard
            // libraries do.
            auto it = c.find(probe);
            auto mit = model.find(probe);
            expect_at(it, model_rank(mit));
            hold(it);
            break;
        }
        case 8: {
            expect_at(c.lower_bound(probe), model_rank(model.lower_bound(probe)));
            expect_at(c.upper_bound(probe), model_rank(model.upper_bound(probe)));
            const Pr &cc = c;
            auto er = cc.equal_range(probe);
            auto mer = model.equal_range(probe);
            expect_at(er.first, model_rank(mer.first));
            expect_at(er.second, model_rank(mer.second));
            EXPECT_EQ(c.index_of(probe), model_rank(mer.first));
            break;
        }
        case 9: {
            // Positions by rank and held iterators' ranks.
            const size_t n = model.size();
            const size_t from = size_t(pick(int(n) + 1));
            const size_t to = size_t(pick(int(n) + 1));
            auto it = c.nth(from);
            const std::ptrdiff_t d = std::ptrdiff_t(to) - std::ptrdiff_t(from);
            auto moved = it + d;
            expect_at(moved, to);
            EXPECT_EQ(moved - it, d);
            for (const auto &h : held) {
                const size_t r = c.rank(h.first);
                ASSERT_LT(r, n);
                EXPECT_EQ(*model_at(r), h.second);
            }
            break;
        }
        case 10: {
            // Held iterators still reach their elements and step like the
            // model's.
            for (auto &h : held) {
                ASSERT_EQ(*h.first, h.second);
                const size_t r = c.rank(h.first);
                auto nx = std::next(h.first);
                expect_at(nx, r + 1);
                if (r > 0)
                    expect_at(std::prev(h.first), r - 1);
            }
            break;
        }
        case 11: {
            // Range erase between two ranks, now and then.
            if (model.empty() || pick(4))
                break;
            size_t a = size_t(pick(int(model.size()) + 1));
            size_t b = size_t(pick(int(model.size()) + 1));
            if (a > b)
                std::swap(a, b);
            b = std::min(b, a + 8);
            for (size_t r = a; r < b; ++r)
                forget(*model_at(r));
            auto after = c.erase(c.nth(a), c.nth(b));
            model.erase(model_at(a), model_at(b));
            expect_at(after, a);
            break;
        }
        case 12: {
            // A node handle out, its key changed, and back in: at the end of
            // its new key's run, or before a hint.
            if (model.empty())
                break;
            const size_t r = size_t(pick(int(model.size())));
            forget(*model_at(r));
            auto nh = c.extract(c.nth(r));
            auto mnh = model.extract(model_at(r));
            ASSERT_FALSE(nh.empty());
            Case::rekey(nh, k);
            Case::rekey(mnh, k);
            PrIt it;
            typename Std::iterator mit;
            if (pick(2)) {
                it = c.insert(std::move(nh));
                mit = model.insert(std::move(mnh));
            } else {
                const size_t h = size_t(pick(int(model.size()) + 1));
                it = c.insert(c.nth(h), std::move(nh));
                mit = model.insert(model_at(h), std::move(mnh));
            }
            EXPECT_TRUE(nh.empty());
            expect_at(it, model_rank(mit));
            hold(it);
            break;
        }
        case 13: {
            // extract(key) takes the first of its run.
            forget_key(k);
            auto nh = c.extract(whole);
            auto mnh = model.extract(whole);
            ASSERT_EQ(nh.empty(), mnh.empty());
            if (!nh.empty()) {
                EXPECT_TRUE(c.insert(std::move(nh)) != c.end());
            }
            if (!mnh.empty())
                model.insert(std::move(mnh));
            break;
        }
        case 14: {
            // Split at a key and join back: equal keys stay together, on
            // the side of the keys not less than it.
            Pr hi = c.split(probe);
            const size_t lo_size = model_rank(model.lower_bound(probe));
            ASSERT_EQ(c.size(), lo_size);
            ASSERT_EQ(hi.size(), model.size() - lo_size);
            ASSERT_TRUE(c.verify() && hi.verify());
            EXPECT_TRUE(std::equal(c.begin(), c.end(), model.begin(), model_at(lo_size)));
            EXPECT_TRUE(std::equal(hi.begin(), hi.end(), model_at(lo_size), model.end()));
            if (pick(4) == 0)
                c.rebalance();
            c.join(std::move(hi));
            EXPECT_TRUE(hi.empty());
            break;
        }
        case 15: {
            // Merge a small multiset of fresh elements: every copy comes
            // over, after the equal keys already here.
            Pr src;
            Std msrc;
            for (int i = pick(12); i > 0; --i) {
                const Value v = fresh(key_range);
                src.insert(v);
                msrc.insert(v);
            }
            if (pick(2))
                src.rebalance();
            c.merge(src);
            model.merge(msrc);
            EXPECT_TRUE(src.empty());
            break;
        }
        case 16: {
            // Intersection or difference with a multiset of random keys,
            // copies counted as std::set_intersection / set_difference do.
            if (pick(4))
                break;
            const bool intersect = pick(2) != 0;
            // While growing, an intersection with many and a difference
            // with few elements keep most of what is there.
            const int others = grow ? (intersect ? 3 * int(model.size()) + 4 : 6)
                                    : int(model.size()) + 4;
            Pr other;
            Std mother;
            for (int i = pick(others); i > 0; --i) {
                const Value v = fresh(key_range);
                other.insert(v);
                mother.insert(v);
            }
            std::vector<Value> kept;
            if (intersect) {
                c.intersect(other);
                std::set_intersection(model.begin(), model.end(), mother.begin(), mother.end(),
                                      std::back_inserter(kept), model.value_comp());
            } else {
                c.subtract(other);
                std::set_difference(model.begin(), model.end(), mother.begin(), mother.end(),
                                    std::back_inserter(kept), model.value_comp());
            }
            model = Std(kept.begin(), kept.end(), model.key_comp());
            forget_if([this](const Value &v) {
                return std::find(model.begin(), model.end(), v) == model.end();
            });
            ASSERT_EQ(other.size(), mother.size());
            ASSERT_TRUE(std::equal(c.begin(), c.end(), model.begin(), model.end()));
            break;
        }
        case 17: {
            // Rebuilt from its own elements in order, as sorted input with
            // repeats; the held iterators die with the old container.
            if (pick(6))
                break;
            std::vector<Value> all(c.begin(), c.end());
            c = Pr(pr::sorted_equivalent, all.begin(), all.end(), c.key_comp());
            held.clear();
            break;
        }
        }
    }

    // Moves the contents out of `c` and back by one of the ways users move
    // containers: held iterators must follow the elements.
    void relocate(int kind) {
        switch (kind % 3) {
        case 0: {
            Pr tmp(std::move(c));
            check_held();
            c = std::move(tmp);
            break;
        }
        case 1: {
            Pr tmp;
            tmp.swap(c);
            swap(c, tmp);
            break;
        }
        case 2: {
            std::vector<Pr> v;
            v.push_back(std::move(c));
            v.reserve(v.capacity() + 8);
            c = std::move(v.front());
            break;
        }
        }
        check_held();
    }

    void check_held() {
        for (const auto &h : held) {
            ASSERT_EQ(*h.first, h.second);
            EXPECT_EQ(*model_at(c.rank(h.first)), h.second);
        }
    }

    void run(int key_range, int steps, bool grow) {
        for (int i = 0; i < steps; ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            step(key_range, grow);
            ASSERT_TRUE(c.verify());
            ASSERT_EQ(c.size(), model.size());
            if (HasFatalFailure())
                return;
            if (i % 97 == 50) {
                relocate(i / 97);
                if (HasFatalFailure())
                    return;
            }
            if (i % 32 == 0) {
                ASSERT_TRUE(std::equal(c.begin(), c.end(), model.begin(), model.end()));
            }
        }
    }
};

using Cases = ::testing::Types<IntMultimap, IntMultimapGreater, StringMultimap, TaggedMultiset>;
struct CaseNames {
    template <class T>
    static std::string GetName(int) {
        if (std::is_same<T, IntMultimap>::value)
            return "IntMultimap";
        if (std::is_same<T, IntMultimapGreater>::value)
            return "IntMultimapGreater";
        if (std::is_same<T, StringMultimap>::value)
            return "StringMultimap";
        return "TaggedMultiset";
    }
};
TYPED_TEST_SUITE(MultiModelTest, Cases, CaseNames);

TYPED_TEST(MultiModelTest, RandomOperationsMatchTheModel) {
    // Few keys (long runs of equals), then many, then a shrinking phase.
    this->run(6, 1500, true);
    this->run(400, 2500, true);
    this->run(60, 3000, false);
    ASSERT_TRUE(std::equal(this->c.begin(), this->c.end(), this->model.begin(),
                           this->model.end()));
    this->c.clear();
    this->model.clear();
    this->held.clear();
    this->run(3, 400, true);
}

TYPED_TEST(MultiModelTest, CopiesKeepContentsOrderAndShape) {
    using Pr = typename TestFixture::Pr;
    this->run(20, 800, true);
    Pr copy(this->c);
    ASSERT_TRUE(copy.verify());
    EXPECT_TRUE(copy == this->c);
    EXPECT_EQ(copy.height(), this->c.height());
    Pr assigned;
    assigned = copy;
    EXPECT_TRUE(assigned == this->c);
    EXPECT_FALSE(assigned < this->c || this->c < assigned);
    // One more copy of the last key makes a container greater.
    assigned.insert(*std::prev(assigned.end()));
    EXPECT_TRUE(this->c < assigned);
    EXPECT_TRUE(assigned != this->c);
}

}  // namespace
