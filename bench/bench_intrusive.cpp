// SPDX-License-Identifier: MIT
// Intrusive trees: the nodes are the caller's own structs, preallocated, so
// no case allocates. 64-bit keys, comparison inlined everywhere.
//
// Benchmark names are workload/contender/n with the time per operation
// (manual timing of the measured phase only). Contenders:
//   pr_link            pr_link.h: the caller's own inline descent, then
//                      pr_link_insert; removal, steps, select and rank
//                      through the library's functions
//   pr::intrusive_set  the header-only C++ set over the same links
//   bsd_rb             libbsd's <sys/tree.h> red-black tree (RB_GENERATE)
//   bi::avl_set, bi::set   Boost.Intrusive AVL and red-black sets, normal
//                      links (no safe-mode unlinking)
//   pb_ds              GCC's policy-based tree with order statistics (not
//                      intrusive: it allocates), for select and rank only
// Peers whose headers are missing at build time are left out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#if PRTREE_BENCH_HAVE_BOOST
#include <boost/intrusive/avl_set.hpp>
#include <boost/intrusive/set.hpp>
#endif
#if defined(__has_include)
#if __has_include(<bsd/sys/tree.h>)
#include <bsd/sys/tree.h>
#define PRTREE_BENCH_HAVE_BSD_TREE 1
#endif
#endif

#include "bench_cases.hpp"
#include "bench_keys.hpp"
#include "pr/intrusive_set.hpp"
#include "pr_link.h"

namespace {

using Key = std::uint64_t;

// ---- Contenders: a node type and a small adapter each -------------------

struct PrLinkNode {
    Key key;
    pr_link link;
};

inline const PrLinkNode *pr_node_of(const pr_link *l) {
    return pr_container_of(l, PrLinkNode, link);
}

struct PrLink {
    static constexpr const char *name = "pr_link";
    using node = PrLinkNode;
    pr_root root = PR_ROOT_INIT;

    void insert(node &n) {
        pr_link **slot = &root.node, *parent = nullptr;
        while (*slot) {
            parent = *slot;
            const Key at = pr_node_of(parent)->key;
            if (n.key == at)
                return;
            slot = n.key < at ? &parent->llink : &parent->rlink;
        }
        pr_link_insert(&root, parent, slot, &n.link);
    }
    const node *find(Key k) const {
        for (const pr_link *x = root.node; x;) {
            const Key at = pr_node_of(x)->key;
            if (k == at)
                return pr_node_of(x);
            x = k < at ? x->llink : x->rlink;
        }
        return nullptr;
    }
    void erase(node &n) { pr_link_remove(&root, &n.link); }
    Key iterate() const {
        Key sum = 0;
        for (const pr_link *x = pr_link_first(&root); x; x = pr_link_next(x))
            sum += pr_node_of(x)->key;
        return sum;
    }
    const node *select(std::size_t k) const { return pr_node_of(pr_link_select(&root, k)); }
    std::size_t rank(const node &n) const { return pr_link_rank(&n.link); }
};

struct PrSetNode {
    Key key;
    pr_link link;
};

struct KeyLess {
    using is_transparent = void;
    bool operator()(const PrSetNode &a, const PrSetNode &b) const { return a.key < b.key; }
    bool operator()(const PrSetNode &a, Key k) const { return a.key < k; }
    bool operator()(Key k, const PrSetNode &b) const { return k < b.key; }
};

struct PrSet {
    static constexpr const char *name = "pr::intrusive_set";
    using node = PrSetNode;
    pr::intrusive_set<node, &node::link, KeyLess> s;

    void insert(node &n) { s.insert(n); }
    const node *find(Key k) const {
        auto it = s.find(k);
        return it == s.end() ? nullptr : &*it;
    }
    void erase(node &n) { s.erase(n); }
    Key iterate() const {
        Key sum = 0;
        for (const node &n : s)
            sum += n.key;
        return sum;
    }
    const node *select(std::size_t k) const { return &*s.nth(k); }
    std::size_t rank(const node &n) const { return s.rank(n); }
};

#if PRTREE_BENCH_HAVE_BSD_TREE
struct BsdNode {
    Key key;
    RB_ENTRY(BsdNode) entry;
};

inline int bsd_cmp(const BsdNode *a, const BsdNode *b) {
    return (a->key > b->key) - (a->key < b->key);
}

RB_HEAD(BsdTree, BsdNode);
// The generated functions are marked __unused, a BSD <sys/cdefs.h> macro
// that libbsd leaves undefined on Linux.
#define __unused __attribute__((unused))
RB_GENERATE_STATIC(BsdTree, BsdNode, entry, bsd_cmp)
#undef __unused

struct BsdRb {
    static constexpr const char *name = "bsd_rb";
    using node = BsdNode;
    BsdTree head = RB_INITIALIZER(&head);

    void insert(node &n) { RB_INSERT(BsdTree, &head, &n); }
    const node *find(Key k) const {
        // RB_FIND with a stack key, as a C user writes it.
        node probe;
        probe.key = k;
        return RB_FIND(BsdTree, const_cast<BsdTree *>(&head), &probe);
    }
    void erase(node &n) { RB_REMOVE(BsdTree, &head, &n); }
    Key iterate() const {
        Key sum = 0;
        node *x;
        RB_FOREACH(x, BsdTree, const_cast<BsdTree *>(&head))
            sum += x->key;
        return sum;
    }
};
#endif

#if PRTREE_BENCH_HAVE_BOOST
namespace bi = boost::intrusive;

template <class Hook>
struct BiNode : Hook {
    Key key;
};

struct BiKeyOf {
    using type = Key;
    template <class N>
    Key operator()(const N &n) const { return n.key; }
};

template <class Set, class Node, const char *Name>
struct BiAdapter {
    static constexpr const char *name = Name;
    using node = Node;
    Set s;

    void insert(node &n) { s.insert_unique(n); }
    const node *find(Key k) const {
        auto it = s.find(k);
        return it == s.end() ? nullptr : &*it;
    }
    void erase(node &n) { s.erase(s.iterator_to(n)); }
    Key iterate() const {
        Key sum = 0;
        for (const node &n : s)
            sum += n.key;
        return sum;
    }
};

using BiAvlNode =
    BiNode<bi::avl_set_base_hook<bi::link_mode<bi::normal_link>, bi::optimize_size<false>>>;
using BiRbNode = BiNode<bi::set_base_hook<bi::link_mode<bi::normal_link>, bi::optimize_size<false>>>;
constexpr char bi_avl_name[] = "bi::avl_set";
constexpr char bi_rb_name[] = "bi::set";
using BiAvl = BiAdapter<bi::avl_set<BiAvlNode, bi::key_of_value<BiKeyOf>, bi::constant_time_size<true>>,
                        BiAvlNode, bi_avl_name>;
using BiRb = BiAdapter<bi::set<BiRbNode, bi::key_of_value<BiKeyOf>, bi::constant_time_size<true>>,
                       BiRbNode, bi_rb_name>;
#endif

// Order statistics without intrusion, for select and rank.
struct Pbds {
    static constexpr const char *name = "pb_ds";
    struct node {
        Key key;
    };
    __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                     __gnu_pbds::tree_order_statistics_node_update>
        t;
    void insert(node &n) { t.insert(n.key); }
    const Key *select(std::size_t k) const { return &*t.find_by_order(k); }
    std::size_t rank(const node &n) const { return t.order_of_key(n.key); }
};

// ---- Workloads ------------------------------------------------------------

using bench::add;
using bench::Clock;
using bench::per_op;
using bench::seconds_since;
using bench::time_each;

// The n nodes, in one array in the order of `keys`.
template <class C>
std::vector<typename C::node> make_nodes(const std::vector<Key> &keys) {
    std::vector<typename C::node> nodes(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        nodes[i].key = keys[i];
    return nodes;
}

template <class C>
std::unique_ptr<C> filled(std::vector<typename C::node> &nodes) {
    auto c = std::make_unique<C>();
    for (auto &n : nodes)
        c->insert(n);
    return c;
}

// Links every node into a new tree in the given order. Nothing to release:
// the tree is just dropped.
template <class C>
void build(benchmark::State &state, std::string order) {
    const std::size_t n = std::size_t(state.range(0));
    auto nodes = make_nodes<C>(bench::build_order(order, n));
    std::unique_ptr<C> c;
    time_each(state, [&] {
        c = std::make_unique<C>();
        for (auto &x : nodes)
            c->insert(x);
    });
    per_op(state, n);
}

template <class C>
void lookup(benchmark::State &state, bool present) {
    const std::size_t n = std::size_t(state.range(0));
    auto nodes = make_nodes<C>(bench::shuffled_keys(n));
    auto c = filled<C>(nodes);
    const std::vector<Key> probes = present ? bench::shuffled_keys(n, 3) : bench::absent_keys(n);
    std::size_t found = 0;
    time_each(state, [&] {
        for (Key k : probes)
            found += c->find(k) != nullptr;
    });
    if (found != (present ? n * std::size_t(state.iterations()) : 0))
        state.SkipWithError("wrong lookup results");
    per_op(state, n);
}

// The sum of the keys in order, checked once at the end.
template <class C>
void iterate(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    auto nodes = make_nodes<C>(bench::shuffled_keys(n));
    auto c = filled<C>(nodes);
    Key one_pass = 0;
    for (const auto &x : nodes)
        one_pass += x.key;
    Key sum = 0;
    time_each(state, [&] { sum += c->iterate(); });
    if (sum != one_pass * Key(state.iterations()))
        state.SkipWithError("wrong iteration sum");
    per_op(state, n);
}

// Every node removed, in random order, through its own link: no search.
// The tree is built again, untimed, before each pass.
template <class C>
void remove_by_node(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    auto nodes = make_nodes<C>(bench::shuffled_keys(n));
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = std::uint32_t(i);
    bench::shuffle(order, 4);
    std::unique_ptr<C> c;
    for (auto _ : state) {
        state.PauseTiming();
        c = filled<C>(nodes);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        for (std::uint32_t i : order)
            c->erase(nodes[i]);
        state.SetIterationTime(seconds_since(t0));
    }
    per_op(state, n);
}

// n selects of random positions, or n ranks of random nodes.
template <class C>
void order_statistic(benchmark::State &state, bool select) {
    const std::size_t n = std::size_t(state.range(0));
    auto nodes = make_nodes<C>(bench::shuffled_keys(n));
    auto c = filled<C>(nodes);
    bench::Rng rng(6);
    std::vector<std::uint32_t> picks(n);
    for (auto &p : picks)
        p = rng.below(std::uint32_t(n));
    std::size_t sum = 0;
    time_each(state, [&] {
        if (select) {
            for (std::uint32_t k : picks)
                sum += c->select(k) != nullptr;
        } else {
            for (std::uint32_t i : picks)
                sum += c->rank(nodes[i]);
        }
    });
    benchmark::DoNotOptimize(sum);
    per_op(state, n);
}

template <class C>
void register_contender() {
    for (const char *order : {"shuffled", "ascending"})
        add(std::string("build_") + order, C::name, build<C>, std::string(order));
    add("lookup_present", C::name, lookup<C>, true);
    add("lookup_absent", C::name, lookup<C>, false);
    add("iterate", C::name, iterate<C>);
    add("remove_by_node", C::name, remove_by_node<C>);
}

template <class C>
void register_order_statistics() {
    add("select", C::name, order_statistic<C>, true);
    add("rank", C::name, order_statistic<C>, false);
}

void register_every_case() {
    register_contender<PrLink>();
    register_contender<PrSet>();
#if PRTREE_BENCH_HAVE_BSD_TREE
    register_contender<BsdRb>();
#else
    std::fprintf(stderr, "note: <bsd/sys/tree.h> was not found at build time "
                         "(Debian: libbsd-dev); bsd_rb is skipped\n");
#endif
#if PRTREE_BENCH_HAVE_BOOST
    register_contender<BiAvl>();
    register_contender<BiRb>();
#else
    std::fprintf(stderr, "note: Boost.Intrusive was not found at build time "
                         "(Debian: libboost-dev); its rows are skipped\n");
#endif
    register_order_statistics<PrLink>();
    register_order_statistics<PrSet>();
    register_order_statistics<Pbds>();
    bench::register_all();
}

}  // namespace

int main(int argc, char **argv) {
    register_every_case();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
