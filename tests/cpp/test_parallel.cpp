// SPDX-License-Identifier: MIT
// pr/parallel.hpp: the parallel merge, intersect, subtract, build and
// for_each against the sequential members, for sizes from empty to
// lopsided and large enough to be shared out; element identity (nodes move,
// nothing is copied); what a comparator, an element or an allocator that
// throws on some thread leaves behind; and the calls made from a task
// group that is being cancelled.
//
//   PRTREE_QUICK=1   smaller inputs (still above the grain), for valgrind
#include <gtest/gtest.h>

#include <tbb/task.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <forward_list>
#include <functional>
#include <iterator>
#include <memory_resource>
#include <mutex>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model.hpp"
#include "pr/augmented.hpp"
#include "pr/multiset.hpp"
#include "pr/parallel.hpp"
#include "support.hpp"

namespace {

using support::key_part;
using support::postorder_keys;

using IntMap = pr::map<int, int>;
using IntSet = pr::set<int>;

const auto par = std::execution::par;

int scale() {
    const char *s = std::getenv("PRTREE_QUICK");
    return s && *s && *s != '0' ? 4 : 1;
}

std::vector<int> span(int from, int to, int step = 1) {
    std::vector<int> v;
    for (int k = from; k < to; k += step)
        v.push_back(k);
    return v;
}

// `n` distinct keys below `range`, ascending.
std::vector<int> random_keys(model::Rng &rng, std::size_t n, int range) {
    std::vector<int> v;
    while (v.size() < n) {
        while (v.size() < n)
            v.push_back(int(rng.next() % unsigned(range)));
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    return v;
}

// Inserted in a shuffled order, so that the trees have the shapes
// insertions give rather than the loaded one. A map's value tells which
// side an element came from.
template <class C>
C container_of(std::vector<int> keys, int tag, std::uint64_t seed) {
    model::Rng rng(seed);
    for (std::size_t i = keys.size(); i > 1; --i)
        std::swap(keys[i - 1], keys[rng.next() % i]);
    C c;
    for (int k : keys) {
        if constexpr (std::is_same<C, IntMap>::value)
            c.emplace(k, k * 10 + tag);
        else
            c.insert(k);
    }
    return c;
}

// Where each element of a container is, by key.
struct Addresses {
    std::vector<std::pair<int, const void *>> at;  // in key order
    template <class C>
    explicit Addresses(const C &c) {
        for (const auto &e : c)
            at.emplace_back(key_part(e), &e);
    }
    const void *find(int k) const {
        const auto it = std::lower_bound(at.begin(), at.end(), std::make_pair(k, nullptr),
                                         [](const auto &x, const auto &y) { return x.first < y.first; });
        return it != at.end() && it->first == k ? it->second : nullptr;
    }
};

struct KeyPair {
    std::string name;
    std::vector<int> a, b;
};

// Both sides past the grain wherever the case allows it, so that the work
// is shared out; the corners where one side is empty, tiny or far larger.
std::vector<KeyPair> make_key_pairs() {
    const int s = scale();
    model::Rng rng(28);
    return {
        {"both empty", {}, {}},
        {"a empty", {}, span(0, 20000 / s)},
        {"b empty", span(0, 20000 / s), {}},
        {"one shared key", {7}, {7}},
        {"disjoint, a first", span(0, 30000 / s), span(30000 / s, 60000 / s)},
        {"disjoint, b first", span(30000 / s, 60000 / s), span(0, 30000 / s)},
        {"interleaved", span(0, 160000 / s, 2), span(1, 160000 / s, 2)},
        {"equal", span(0, 40000 / s), span(0, 40000 / s)},
        {"b inside a", span(0, 100000 / s), span(40000 / s, 60000 / s)},
        {"a inside b", span(40000 / s, 60000 / s), span(0, 100000 / s)},
        {"lopsided, a tiny", random_keys(rng, 100, 200000), random_keys(rng, 100000 / s, 200000)},
        {"lopsided, b tiny", random_keys(rng, 100000 / s, 200000), random_keys(rng, 30, 200000)},
        {"lopsided, b just past the grain", random_keys(rng, 120000 / s, 400000),
         random_keys(rng, 2500, 400000)},
        {"random, half shared", random_keys(rng, 60000 / s, 120000 / s),
         random_keys(rng, 60000 / s, 120000 / s)},
    };
}

const std::vector<KeyPair> &key_pairs() {
    static const std::vector<KeyPair> pairs = make_key_pairs();
    return pairs;
}

// ---- Set algebra ---------------------------------------------------------------

template <class C>
void check_merge(const KeyPair &p) {
    SCOPED_TRACE(p.name);
    C a = container_of<C>(p.a, 1, 1), b = container_of<C>(p.b, 2, 2);
    C a_seq = a, b_seq = b;
    const Addresses from_a(a), from_b(b);
    pr::merge(par, a, b);
    a_seq.merge(b_seq);
    ASSERT_TRUE(a.verify());
    ASSERT_TRUE(b.verify());
    EXPECT_TRUE(a == a_seq);
    EXPECT_TRUE(b == b_seq);
    // The very objects the sequential merge leaves where they are.
    for (const auto &e : a) {
        const void *was_a = from_a.find(key_part(e));
        ASSERT_EQ(&e, was_a ? was_a : from_b.find(key_part(e)));
    }
    for (const auto &e : b)
        ASSERT_EQ(&e, from_b.find(key_part(e)));
}

template <class C>
void check_keep(const KeyPair &p, bool subtract) {
    SCOPED_TRACE(p.name + (subtract ? ", subtract" : ", intersect"));
    C a = container_of<C>(p.a, 1, 3);
    const C b = container_of<C>(p.b, 2, 4);
    const auto b_shape = postorder_keys(b);
    C a_seq = a;
    const Addresses from_a(a);
    if (subtract) {
        pr::subtract(par, a, b);
        a_seq.subtract(b);
    } else {
        pr::intersect(par, a, b);
        a_seq.intersect(b);
    }
    ASSERT_TRUE(a.verify());
    EXPECT_TRUE(a == a_seq);
    for (const auto &e : a)
        ASSERT_EQ(&e, from_a.find(key_part(e)));
    EXPECT_EQ(postorder_keys(b), b_shape) << "b is only read";
}

TEST(ParallelSetAlgebra, MergeLeavesWhatTheMemberLeavesWithTheSameObjects) {
    for (const KeyPair &p : key_pairs()) {
        check_merge<IntMap>(p);
        check_merge<IntSet>(p);
    }
    IntSet a = container_of<IntSet>(span(0, 10000), 0, 5);
    pr::merge(par, a, a);
    EXPECT_EQ(a.size(), 10000u);
}

TEST(ParallelSetAlgebra, IntersectAndSubtractLeaveWhatTheMembersLeave) {
    for (const KeyPair &p : key_pairs()) {
        for (bool subtract : {false, true}) {
            check_keep<IntMap>(p, subtract);
            check_keep<IntSet>(p, subtract);
        }
    }
    IntSet a = container_of<IntSet>(span(0, 10000), 0, 6);
    pr::intersect(par, a, a);
    EXPECT_EQ(a.size(), 10000u);
    pr::subtract(par, a, a);
    EXPECT_TRUE(a.empty());
}

// Two containers of one type whose comparator objects order differently:
// the trees cannot be walked together, and each call does what the member
// does, by the target's comparator.
TEST(ParallelSetAlgebra, ComparatorObjectsThatOrderDifferently) {
    struct Direction {
        bool down = false;
        bool operator()(int x, int y) const { return down ? y < x : x < y; }
    };
    using DirSet = pr::set<int, Direction>;
    const std::vector<int> ka = span(0, 30000, 2), kb = span(0, 30000, 3);
    const DirSet up(ka.begin(), ka.end(), Direction{false});
    const DirSet down(kb.begin(), kb.end(), Direction{true});
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(op);
        DirSet a = up, b = down, a_mem = up, b_mem = down;
        if (op == 0) {
            pr::merge(par, a, b);
            a_mem.merge(b_mem);
        } else if (op == 1) {
            pr::intersect(par, a, b);
            a_mem.intersect(b_mem);
        } else {
            pr::subtract(par, a, b);
            a_mem.subtract(b_mem);
        }
        ASSERT_TRUE(a.verify());
        ASSERT_TRUE(b.verify());
        EXPECT_TRUE(std::equal(a.begin(), a.end(), a_mem.begin(), a_mem.end()));
        EXPECT_TRUE(std::equal(b.begin(), b.end(), b_mem.begin(), b_mem.end()));
    }
}

// An augmented container's summaries stay exact through the parallel
// calls: the summary is a product of 2x2 matrices in key order, so one
// combined out of order, or left stale by a join or split, shows.
using mat = std::array<std::uint64_t, 4>;
struct product {
    using value_type = mat;
    static mat identity() { return {1, 0, 0, 1}; }
    static mat base(int k) { return {std::uint64_t(k) * 2 + 1, 1, std::uint64_t(k) + 3, 7}; }
    static mat combine(const mat &l, const mat &r) {
        return {l[0] * r[0] + l[1] * r[2], l[0] * r[1] + l[1] * r[3], l[2] * r[0] + l[3] * r[2],
                l[2] * r[1] + l[3] * r[3]};
    }
};
using ProductSet = pr::augmented_set<int, product>;

// The summary of every suffix from a sample of ranks, against one computed
// from the elements: the ranges between them read the summaries of nodes
// all over the tree.
::testing::AssertionResult summaries_exact(const ProductSet &s) {
    if (!s.verify())
        return ::testing::AssertionFailure() << "structure";
    const std::vector<int> keys(s.begin(), s.end());
    std::vector<mat> suffix(keys.size() + 1, product::identity());
    for (std::size_t i = keys.size(); i-- > 0;)
        suffix[i] = product::combine(product::base(keys[i]), suffix[i + 1]);
    if (s.aug_total() != suffix[0])
        return ::testing::AssertionFailure() << "total";
    for (std::size_t i = 0; i < keys.size(); i += 1 + keys.size() / 500)
        if (s.aug_range(s.nth(i), s.end()) != suffix[i])
            return ::testing::AssertionFailure() << "suffix from rank " << i;
    return ::testing::AssertionSuccess();
}

TEST(ParallelSetAlgebra, AugmentedSummariesStayExact) {
    model::Rng rng(17);
    std::vector<int> in;
    for (int i = 0; i < 60000 / scale(); ++i)
        in.push_back(int(rng.next() % 50000));
    const ProductSet built = pr::build<ProductSet>(par, in.begin(), in.end());
    EXPECT_TRUE(summaries_exact(built));
    EXPECT_TRUE(std::equal(built.begin(), built.end(), IntSet(in.begin(), in.end()).begin()));
    const std::vector<int> kb = random_keys(rng, 20000 / scale(), 50000);
    const ProductSet other(kb.begin(), kb.end());
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(op);
        ProductSet a = built, b = other;
        if (op == 0)
            pr::merge(par, a, b);
        else if (op == 1)
            pr::intersect(par, a, b);
        else
            pr::subtract(par, a, b);
        EXPECT_TRUE(summaries_exact(a));
        EXPECT_TRUE(summaries_exact(b));
    }
    int visited = 0;
    std::mutex lock;
    pr::for_each(par, built, [&](const int &) {
        std::lock_guard<std::mutex> hold(lock);
        ++visited;
    });
    EXPECT_EQ(visited, int(built.size()));
}

// Equal keys: a multiset's set algebra and build are its members under
// any policy, and for_each still reaches every element once.
TEST(ParallelSetAlgebra, MultiContainersGetTheirMembers) {
    using MS = pr::multiset<int>;
    model::Rng rng(18);
    std::vector<int> ka, kb;
    for (int i = 0; i < 20000; ++i) {
        ka.push_back(int(rng.next() % 3000));
        kb.push_back(int(rng.next() % 3000));
    }
    const MS a0(ka.begin(), ka.end()), b0(kb.begin(), kb.end());
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(op);
        MS a = a0, b = b0, a_mem = a0, b_mem = b0;
        if (op == 0) {
            pr::merge(par, a, b);
            a_mem.merge(b_mem);
        } else if (op == 1) {
            pr::intersect(par, a, b);
            a_mem.intersect(b_mem);
        } else {
            pr::subtract(par, a, b);
            a_mem.subtract(b_mem);
        }
        EXPECT_TRUE(a == a_mem);
        EXPECT_TRUE(b == b_mem);
    }
    const MS built = pr::build<MS>(par, ka.begin(), ka.end());
    EXPECT_TRUE(built == a0);
    std::atomic<long> sum{0};
    pr::for_each(par, built, [&](const int &k) { sum += k; });
    EXPECT_EQ(sum, std::accumulate(ka.begin(), ka.end(), 0L));
}

// With std::execution::seq each call is the member itself: the same shape,
// and for_each in key order on the calling thread.
TEST(ParallelSetAlgebra, SequencedPolicyRunsTheMembers) {
    model::Rng rng(9);
    const std::vector<int> ka = random_keys(rng, 20000, 60000), kb = random_keys(rng, 20000, 60000);
    const IntSet a0 = container_of<IntSet>(ka, 0, 7), b0 = container_of<IntSet>(kb, 0, 8);
    IntSet a = a0, b = b0, a_mem = a0, b_mem = b0;
    pr::merge(std::execution::seq, a, b);
    a_mem.merge(b_mem);
    EXPECT_EQ(postorder_keys(a), postorder_keys(a_mem));
    EXPECT_EQ(postorder_keys(b), postorder_keys(b_mem));
    a = a0, a_mem = a0;
    pr::intersect(std::execution::seq, a, b0);
    a_mem.intersect(b0);
    EXPECT_EQ(postorder_keys(a), postorder_keys(a_mem));
    a = a0, a_mem = a0;
    pr::subtract(std::execution::seq, a, b0);
    a_mem.subtract(b0);
    EXPECT_EQ(postorder_keys(a), postorder_keys(a_mem));

    std::vector<int> shuffled = ka;
    for (std::size_t i = shuffled.size(); i > 1; --i)
        std::swap(shuffled[i - 1], shuffled[rng.next() % i]);
    const IntSet built = pr::build<IntSet>(std::execution::seq, shuffled.begin(), shuffled.end());
    EXPECT_EQ(postorder_keys(built), postorder_keys(IntSet(shuffled.begin(), shuffled.end())));

    std::vector<int> seen;
    pr::for_each(std::execution::seq, a0, [&](const int &k) { seen.push_back(k); });
    EXPECT_EQ(seen, std::vector<int>(a0.begin(), a0.end()));
}

// ---- Callbacks that throw, on whichever thread -----------------------------------

// One budget for the comparator, the elements' copies and the allocator:
// the call that uses it up throws, once, whatever thread it is on.
std::atomic<long> budget{0};
std::atomic<long> calls{0};
struct Boom {};
void spend() {
    calls.fetch_add(1, std::memory_order_relaxed);
    if (budget.load(std::memory_order_relaxed) > 0 && budget.fetch_sub(1) == 1)
        throw Boom();
}

struct ThrowingLess {
    bool operator()(int x, int y) const {
        spend();
        return x < y;
    }
};

struct Val {
    int v = 0;
    Val(int x) : v(x) { spend(); }  // NOLINT: implicit on purpose
    Val(const Val &o) : v(o.v) { spend(); }
    Val &operator=(const Val &o) = default;
    bool operator==(const Val &o) const { return v == o.v; }
    bool operator<(const Val &o) const { return v < o.v; }
};

struct Live {
    std::atomic<long> blocks{0};
};

template <class T>
struct CountingAlloc {
    using value_type = T;
    Live *live;
    explicit CountingAlloc(Live *l) : live(l) {}
    template <class U>
    CountingAlloc(const CountingAlloc<U> &o) : live(o.live) {}
    T *allocate(std::size_t n) {
        spend();
        live->blocks.fetch_add(1);
        return static_cast<T *>(::operator new(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t) {
        live->blocks.fetch_sub(1);
        ::operator delete(p);
    }
    template <class U>
    bool operator==(const CountingAlloc<U> &o) const {
        return live == o.live;
    }
    template <class U>
    bool operator!=(const CountingAlloc<U> &o) const {
        return live != o.live;
    }
};

// Budgets spread over the calls a run makes, from the first one on.
std::vector<long> budgets(long total) {
    std::vector<long> v = {1, 2, 3};
    for (int i = 1; i <= 12; ++i)
        v.push_back(std::max(4L, total * i / 13));
    return v;
}

// Basic guarantee: whatever call throws, the exception reaches the caller;
// both containers are valid, every element in exactly one of them (merge)
// or still where it was (intersect, subtract), nothing leaked, and
// finishing the operation sequentially gives the full result.
TEST(ParallelExceptions, ComparatorThrowingOnSomeThreadKeepsEveryElementInOnePlace) {
    using A = CountingAlloc<std::pair<const int, int>>;
    using M = pr::map<int, int, ThrowingLess, A>;
    model::Rng rng(13);
    const std::vector<int> ka = random_keys(rng, 40000 / scale(), 100000 / scale());
    const std::vector<int> kb = random_keys(rng, 40000 / scale(), 100000 / scale());
    Live live;
    const auto fill = [&](const std::vector<int> &keys, int tag) {
        M m{ThrowingLess(), A(&live)};
        for (int k : keys)
            m.emplace(k, tag);
        return m;
    };
    const auto contents = [](const M &a, const M &b) {
        std::vector<std::pair<int, int>> v(a.begin(), a.end());
        v.insert(v.end(), b.begin(), b.end());
        std::sort(v.begin(), v.end());
        return v;
    };
    const M a0 = fill(ka, 1), b0 = fill(kb, 2);
    for (int op = 0; op < 3; ++op) {
        M want_a = a0, want_b = b0;
        calls = 0;
        if (op == 0)
            pr::merge(par, want_a, want_b);
        else if (op == 1)
            pr::intersect(par, want_a, want_b);
        else
            pr::subtract(par, want_a, want_b);
        const long total = calls;
        for (long at : budgets(total)) {
            SCOPED_TRACE("op " + std::to_string(op) + ", call " + std::to_string(at) + " of " +
                         std::to_string(total));
            M a = a0, b = b0;
            const auto before = contents(a, b);
            budget = at;
            bool threw = false;
            try {
                if (op == 0)
                    pr::merge(par, a, b);
                else if (op == 1)
                    pr::intersect(par, a, b);
                else
                    pr::subtract(par, a, b);
            } catch (const Boom &) {
                threw = true;
            }
            budget = 0;
            EXPECT_TRUE(threw);
            ASSERT_TRUE(a.verify());
            ASSERT_TRUE(b.verify());
            const auto after = contents(a, b);
            if (op == 0)
                EXPECT_EQ(after, before) << "an element lost or doubled";
            else
                EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()));
            EXPECT_EQ(live.blocks, long(a.size() + b.size() + want_a.size() + want_b.size() +
                                        a0.size() + b0.size()));
            if (op == 0)
                a.merge(b);
            else if (op == 1)
                a.intersect(b);
            else
                a.subtract(b);
            EXPECT_TRUE(a == want_a);
            EXPECT_TRUE(b == want_b);
        }
    }
}

// A build that throws (the comparator while sorting, an element's copy or
// the allocator while the nodes are made) keeps nothing and leaks nothing.
TEST(ParallelExceptions, BuildThatThrowsKeepsNothing) {
    using A = CountingAlloc<std::pair<const int, Val>>;
    using M = pr::map<int, Val, ThrowingLess, A>;
    model::Rng rng(14);
    std::vector<std::pair<int, Val>> in;
    for (int i = 0; i < 30000 / scale(); ++i)
        in.emplace_back(int(rng.next() % 20000), Val(i));
    Live live;
    calls = 0;
    {
        const M m = pr::build<M>(par, in.begin(), in.end(), ThrowingLess(), A(&live));
        EXPECT_TRUE(m == M(in.begin(), in.end(), ThrowingLess(), A(&live)));
    }
    const long total = calls;
    for (long at : budgets(total / 2)) {  // half the calls were the range constructor's
        SCOPED_TRACE("call " + std::to_string(at));
        budget = at;
        EXPECT_THROW(pr::build<M>(par, in.begin(), in.end(), ThrowingLess(), A(&live)), Boom);
        budget = 0;
        EXPECT_EQ(live.blocks, 0);
    }
}

// ---- Build -----------------------------------------------------------------------

// The first of equal keys wins, as in the range constructor, and the tree
// has the least internal path length: the shape of the sorted_unique load.
template <class M, class Input>
void check_build(const std::string &name, const Input &in) {
    SCOPED_TRACE(name);
    const M m = pr::build<M>(par, in.begin(), in.end());
    ASSERT_TRUE(m.verify());
    const M by_range(in.begin(), in.end());
    EXPECT_TRUE(m == by_range);
    const M loaded(pr::sorted_unique, by_range.begin(), by_range.end());
    EXPECT_EQ(postorder_keys<long long>(m), postorder_keys<long long>(loaded));
}

TEST(ParallelBuild, AsTheRangeConstructorFirstOfEqualKeysWins) {
    const int s = scale();
    model::Rng rng(15);
    const auto input = [&](std::size_t n, int range) {
        std::vector<std::pair<int, int>> v;
        for (std::size_t i = 0; i < n; ++i)
            v.emplace_back(int(rng.next() % unsigned(range)), int(i));
        return v;
    };
    const auto ascending = [](int n, int repeat) {
        std::vector<std::pair<int, int>> v;
        for (int i = 0; i < n; ++i)
            v.emplace_back(i / repeat, i);
        return v;
    };
    std::vector<std::pair<int, int>> descending = ascending(50000 / s, 1);
    std::reverse(descending.begin(), descending.end());
    const std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> cases = {
        {"empty", {}},
        {"one", {{5, 0}}},
        {"one key, many times", std::vector<std::pair<int, int>>(20000 / s, {3, 1})},
        {"ascending", ascending(50000 / s, 1)},
        {"ascending, each key thrice", ascending(50000 / s, 3)},
        {"descending", descending},
        {"shuffled, few repeats", input(60000 / s, 1 << 30)},
        {"shuffled, many repeats", input(60000 / s, 5000)},
        {"just past the grain", input(2049, 1 << 30)},
    };
    for (const auto &c : cases) {
        check_build<IntMap>(c.first, c.second);
        std::vector<int> keys;
        for (const auto &e : c.second)
            keys.push_back(e.first);
        check_build<IntSet>(c.first + ", set", keys);
    }
}

TEST(ParallelBuild, InputKindsConversionsAndComparators) {
    model::Rng rng(16);
    std::vector<int> keys;
    for (int i = 0; i < 20000; ++i)
        keys.push_back(int(rng.next() % 8000));
    const IntSet want(keys.begin(), keys.end());

    // Forward iterators, and a single pass from a stream.
    const std::forward_list<int> list(keys.begin(), keys.end());
    EXPECT_TRUE(pr::build<IntSet>(par, list.begin(), list.end()) == want);
    std::stringstream text;
    for (int k : keys)
        text << k << ' ';
    const IntSet streamed =
        pr::build<IntSet>(par, std::istream_iterator<int>(text), std::istream_iterator<int>());
    EXPECT_TRUE(streamed == want);

    // The key compared is the converted one: 1.5 and 1.7 are both 1, and
    // the first of them stays.
    const std::vector<std::pair<double, int>> reals = {{1.5, 0}, {0.2, 1}, {1.7, 2}, {0.9, 3}};
    EXPECT_TRUE((pr::build<IntMap>(par, reals.begin(), reals.end()) == IntMap{{0, 1}, {1, 0}}));

    // Keys that are sorted through pointers, not copies, with repeats.
    std::vector<std::pair<std::string, int>> words;
    for (int i = 0; i < 20000; ++i)
        words.emplace_back("w" + std::to_string(rng.next() % 5000), i);
    using WordMap = pr::map<std::string, int>;
    EXPECT_TRUE(pr::build<WordMap>(par, words.begin(), words.end()) ==
                WordMap(words.begin(), words.end()));

    // The comparator object given, not a default one.
    struct Direction {
        bool down = false;
        bool operator()(int x, int y) const { return down ? y < x : x < y; }
    };
    using DirSet = pr::set<int, Direction>;
    const DirSet d = pr::build<DirSet>(par, keys.begin(), keys.end(), Direction{true});
    EXPECT_TRUE(d.verify());
    EXPECT_TRUE(std::equal(d.begin(), d.end(), want.rbegin(), want.rend()));
}

// ---- for_each --------------------------------------------------------------------

TEST(ParallelForEach, EveryElementOnce) {
    for (int n : {0, 1, 2048, 2049, 100000 / scale()}) {
        SCOPED_TRACE(n);
        IntMap m;
        for (int k : span(0, n))
            m.emplace(k, 0);
        pr::for_each(par, m, [](std::pair<const int, int> &e) { ++e.second; });
        EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](const auto &e) { return e.second == 1; }));

        // A constant map's elements come as constant references.
        std::mutex lock;
        std::vector<const void *> seen;
        const IntMap &cm = m;
        pr::for_each(par, cm, [&](const std::pair<const int, int> &e) {
            std::lock_guard<std::mutex> hold(lock);
            seen.push_back(&e);
        });
        std::vector<const void *> all;
        for (const auto &e : m)
            all.push_back(&e);
        std::sort(seen.begin(), seen.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(seen, all);
    }
}

TEST(ParallelForEach, ExceptionReachesTheCallerAndTheTreeStaysWhole) {
    const std::vector<int> keys = span(0, 50000);
    IntSet s(pr::sorted_unique, keys.begin(), keys.end());
    EXPECT_THROW(pr::for_each(par, s,
                              [](const int &k) {
                                  if (k == 31337)
                                      throw std::runtime_error("f");
                              }),
                 std::runtime_error);
    EXPECT_TRUE(s.verify());
    EXPECT_EQ(s.size(), keys.size());
}

// ---- Around the calls --------------------------------------------------------------

// Called from a task of a group that is being cancelled, each call still
// does all its work: no piece is left out because its task was skipped.
TEST(ParallelCalls, CompleteInsideACancelledTaskGroup) {
    const std::vector<int> ka = span(0, 60000, 2), kb = span(0, 60000, 3);
    IntSet a, b, c;
    IntSet built;
    std::atomic<int> visited{0};
    tbb::task_group group;
    group.run([&] {
        tbb::task::current_context()->cancel_group_execution();
        a = container_of<IntSet>(ka, 0, 1);
        b = container_of<IntSet>(kb, 0, 2);
        c = a;
        pr::merge(par, a, b);
        pr::subtract(par, c, b);
        built = pr::build<IntSet>(par, ka.begin(), ka.end());
        pr::for_each(par, built, [&](const int &) { ++visited; });
    });
    group.wait();
    IntSet a_seq = container_of<IntSet>(ka, 0, 1), b_seq = container_of<IntSet>(kb, 0, 2);
    IntSet c_seq = a_seq;
    a_seq.merge(b_seq);
    c_seq.subtract(b_seq);
    EXPECT_TRUE(a == a_seq);
    EXPECT_TRUE(b == b_seq);
    EXPECT_TRUE(c == c_seq);
    EXPECT_EQ(built.size(), ka.size());
    EXPECT_EQ(visited, int(ka.size()));
}

// A synchronised memory resource may serve several threads at once.
TEST(ParallelCalls, SynchronizedPoolResourceServesEveryThread) {
    std::pmr::synchronized_pool_resource pool;
    using PM = pr::pmr::map<int, std::pmr::string>;
    std::vector<std::pair<int, const char *>> in;
    for (int i = 0; i < 40000; ++i)
        in.emplace_back((i * 7919) % 30000, "a value too long for the small-string buffer");
    PM m = pr::build<PM>(par, in.begin(), in.end(), std::less<int>(), &pool);
    PM other(&pool);
    for (int k = 0; k < 60000; k += 2)
        other.emplace(k, "x");
    pr::subtract(par, m, other);
    EXPECT_TRUE(m.verify());
    EXPECT_EQ(m.size(), 15000u);
    EXPECT_EQ(m.begin()->second.get_allocator().resource(), &pool);
}

}  // namespace
