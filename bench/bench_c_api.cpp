// SPDX-License-Identifier: MIT
// The C API against ordered-map peers, on 64-bit keys stored as pointers.
//
// Benchmark names are workload/contender/n; every case reports its time per
// operation (manual timing of the measured phase only: building the input
// tree for a lookup or removal case and destroying trees are not timed).
// The program measures in rounds (rounds_main in bench_cases.hpp):
//   bench_c_api --rounds=7 --rounds_out=c_api.json
// Contenders:
//   pr_tree          pr_tree_* with the C comparator dict_ptr_cmp
//   pr_tree (copy)   the control: the library's sources built a second
//                    time with every symbol renamed, the same adapter
//   pr::map          pr::map<uintptr_t, void *>, comparison inlined
//   std::map         std::map<uintptr_t, void *>, comparison inlined
//   std::map+fnptr   std::map<void *, void *, C>, C calling dict_ptr_cmp
//                    through a function pointer: the fair peer of a C API
//   bi::avl_set, bi::set, bi::sg_set   Boost.Intrusive, nodes from new
//   absl::btree_map  Abseil's B-tree
//   bsd_rb           BSD <sys/tree.h> red-black tree (libbsd), its compare
//                    calling dict_ptr_cmp through a function pointer
//   GTree            GLib's balanced tree, g_tree_new_full with a compare
//                    calling dict_ptr_cmp through a function pointer
// The last two are the structures a C programmer would pick instead.
// Peers whose package was missing at build time are skipped with a note.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <map>
#include <memory>
#include <string>
#include <vector>

#if PRTREE_BENCH_HAVE_BOOST
#include <boost/intrusive/avl_set.hpp>
#include <boost/intrusive/set.hpp>
#include <boost/intrusive/sg_set.hpp>
#endif
#if PRTREE_BENCH_HAVE_ABSL
#include <absl/container/btree_map.h>
#endif

#if PRTREE_BENCH_HAVE_BSD_TREE
#include <bsd/sys/tree.h>
#endif
#if PRTREE_BENCH_HAVE_GLIB
#include <glib.h>
#endif

#include "bench_cases.hpp"
#include "bench_keys.hpp"
#include "pr/map.hpp"
#include "pr_tree.h"

namespace {

using bench::add;
using bench::as_ptr;
using bench::per_op;
using bench::seconds_since;
using Key = std::uint64_t;

// ---- Contenders: one small adapter each ---------------------------------

// The library's entry points as compile-time constants, so that calls
// through them are direct calls: the same adapter then drives the library
// and its copy.
struct LibraryApi {
    static constexpr auto tree_new = &pr_tree_new;
    static constexpr auto tree_destroy = &pr_tree_destroy;
    static constexpr auto tree_insert = &pr_tree_insert;
    static constexpr auto tree_search = &pr_tree_search;
    static constexpr auto tree_remove = &pr_tree_remove;
    static constexpr auto tree_walk = &pr_tree_walk;
    static constexpr auto itor_new = &pr_itor_new;
    static constexpr auto itor_destroy = &pr_itor_destroy;
    static constexpr auto itor_valid = &pr_itor_valid;
    static constexpr auto itor_next = &pr_itor_next;
    static constexpr auto itor_key = &pr_itor_key;
    static constexpr auto ptr_cmp = &dict_ptr_cmp;
};

template <class Api>
struct PrTreeOf {
    pr_tree *t = Api::tree_new(Api::ptr_cmp, nullptr, nullptr);
    PrTreeOf() = default;
    PrTreeOf(const PrTreeOf &) = delete;
    PrTreeOf &operator=(const PrTreeOf &) = delete;
    ~PrTreeOf() { Api::tree_destroy(t, false); }
    void insert(Key k) { Api::tree_insert(t, as_ptr(k), as_ptr(k), false); }
    bool find(Key k) { return Api::tree_search(t, as_ptr(k)) != nullptr; }
    void erase(Key k) { Api::tree_remove(t, as_ptr(k), false); }
    Key iterate() {
        Key sum = 0;
        pr_itor *it = Api::itor_new(t);
        for (int ok = Api::itor_valid(it); ok; ok = Api::itor_next(it))
            sum += reinterpret_cast<std::uintptr_t>(Api::itor_key(it));
        Api::itor_destroy(it);
        return sum;
    }
};

struct PrTree : PrTreeOf<LibraryApi> {
    static constexpr const char *name = "pr_tree";
};

#if PRTREE_BENCH_HAVE_COPY
// The control: the library's sources built a second time with every symbol
// renamed (bench/CMakeLists.txt), driven by the same adapter. Any gap
// between it and pr_tree is the noise of the run.
#define PRTREE_COPY_DECLARE(f) extern "C" decltype(f) copy_##f;
PRTREE_COPY_DECLARE(pr_tree_new)
PRTREE_COPY_DECLARE(pr_tree_destroy)
PRTREE_COPY_DECLARE(pr_tree_insert)
PRTREE_COPY_DECLARE(pr_tree_search)
PRTREE_COPY_DECLARE(pr_tree_remove)
PRTREE_COPY_DECLARE(pr_itor_new)
PRTREE_COPY_DECLARE(pr_itor_destroy)
PRTREE_COPY_DECLARE(pr_itor_valid)
PRTREE_COPY_DECLARE(pr_itor_next)
PRTREE_COPY_DECLARE(pr_itor_key)
PRTREE_COPY_DECLARE(dict_ptr_cmp)
#undef PRTREE_COPY_DECLARE

struct CopyApi {
    static constexpr auto tree_new = &copy_pr_tree_new;
    static constexpr auto tree_destroy = &copy_pr_tree_destroy;
    static constexpr auto tree_insert = &copy_pr_tree_insert;
    static constexpr auto tree_search = &copy_pr_tree_search;
    static constexpr auto tree_remove = &copy_pr_tree_remove;
    static constexpr auto itor_new = &copy_pr_itor_new;
    static constexpr auto itor_destroy = &copy_pr_itor_destroy;
    static constexpr auto itor_valid = &copy_pr_itor_valid;
    static constexpr auto itor_next = &copy_pr_itor_next;
    static constexpr auto itor_key = &copy_pr_itor_key;
    static constexpr auto ptr_cmp = &copy_dict_ptr_cmp;
};

struct PrTreeCopy : PrTreeOf<CopyApi> {
    static constexpr const char *name = "pr_tree (copy)";
};
#endif

Key walk_sum;
int walk_visit(const void *key, void *) {
    walk_sum += reinterpret_cast<std::uintptr_t>(key);
    return 1;
}

// The same tree, iterated with pr_tree_walk instead of the iterator.
struct PrTreeWalk : PrTree {
    static constexpr const char *name = "pr_tree (walk)";
    Key iterate() {
        walk_sum = 0;
        LibraryApi::tree_walk(t, walk_visit);
        return walk_sum;
    }
};

// A contender that is an ordinary map from integer keys, comparison inlined.
template <class M>
struct IntegerMap {
    M m;
    void insert(Key k) { m.emplace(k, as_ptr(k)); }
    bool find(Key k) { return m.find(k) != m.end(); }
    void erase(Key k) { m.erase(k); }
    Key iterate() {
        Key sum = 0;
        for (const auto &e : m)
            sum += e.first;
        return sum;
    }
};

// The typed C++ container over the same balancing core, comparison inlined:
// its peers are std::map and bi::avl_set.
struct PrMap : IntegerMap<pr::map<std::uintptr_t, void *>> {
    static constexpr const char *name = "pr::map";
};

struct StdMap : IntegerMap<std::map<std::uintptr_t, void *>> {
    static constexpr const char *name = "std::map";
};

struct FnLess {
    dict_compare_func cmp;
    bool operator()(const void *a, const void *b) const { return cmp(a, b) < 0; }
};

struct StdMapFn {
    static constexpr const char *name = "std::map+fnptr";
    std::map<void *, void *, FnLess> m{FnLess{dict_ptr_cmp}};
    void insert(Key k) { m.emplace(as_ptr(k), as_ptr(k)); }
    bool find(Key k) { return m.find(as_ptr(k)) != m.end(); }
    void erase(Key k) { m.erase(as_ptr(k)); }
    Key iterate() {
        Key sum = 0;
        for (const auto &e : m)
            sum += reinterpret_cast<std::uintptr_t>(e.first);
        return sum;
    }
};

#if PRTREE_BENCH_HAVE_BOOST
namespace bi = boost::intrusive;

template <class Hook>
struct BiNode : Hook {
    Key key;
    void *data;
    explicit BiNode(Key k) : key(k), data(as_ptr(k)) {}
    friend bool operator<(const BiNode &a, const BiNode &b) { return a.key < b.key; }
};

struct KeyOf {
    using type = Key;
    template <class N>
    Key operator()(const N &n) const { return n.key; }
};

struct Disposer {
    template <class N>
    void operator()(N *n) const { delete n; }
};

template <class Set, class Node>
struct BiAdapter {
    Set s;
    BiAdapter() = default;
    BiAdapter(const BiAdapter &) = delete;
    BiAdapter &operator=(const BiAdapter &) = delete;
    ~BiAdapter() { s.clear_and_dispose(Disposer{}); }
    void insert(Key k) {
        typename Set::insert_commit_data cd;
        if (s.insert_check(k, cd).second)
            s.insert_commit(*new Node(k), cd);
    }
    bool find(Key k) { return s.find(k) != s.end(); }
    void erase(Key k) { s.erase_and_dispose(k, Disposer{}); }
    Key iterate() {
        Key sum = 0;
        for (const auto &e : s)
            sum += e.key;
        return sum;
    }
};

using AvlNode = BiNode<bi::avl_set_base_hook<bi::optimize_size<false>>>;
using RbNode = BiNode<bi::set_base_hook<bi::optimize_size<false>>>;
using SgNode = BiNode<bi::bs_set_base_hook<>>;

struct BiAvl : BiAdapter<bi::avl_set<AvlNode, bi::key_of_value<KeyOf>>, AvlNode> {
    static constexpr const char *name = "bi::avl_set";
};
struct BiRb : BiAdapter<bi::set<RbNode, bi::key_of_value<KeyOf>>, RbNode> {
    static constexpr const char *name = "bi::set";
};
struct BiSg : BiAdapter<bi::sg_set<SgNode, bi::key_of_value<KeyOf>>, SgNode> {
    static constexpr const char *name = "bi::sg_set";
};
#endif

#if PRTREE_BENCH_HAVE_ABSL
struct AbslBtree : IntegerMap<absl::btree_map<std::uintptr_t, void *>> {
    static constexpr const char *name = "absl::btree_map";
};
#endif

#if PRTREE_BENCH_HAVE_BSD_TREE
// The comparator is read through a variable so that the compiler cannot
// inline it: the same indirect call per level as pr_tree pays.
dict_compare_func bsd_key_compare = dict_ptr_cmp;

struct BsdNode {
    RB_ENTRY(BsdNode) link;
    void *key;
    void *data;
};

int bsd_compare(BsdNode *a, BsdNode *b) { return bsd_key_compare(a->key, b->key); }

RB_HEAD(BsdTree, BsdNode);
// The macro also generates the steps this program never calls.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
RB_GENERATE(BsdTree, BsdNode, link, bsd_compare)
#pragma GCC diagnostic pop

struct BsdRb {
    static constexpr const char *name = "bsd_rb";
    BsdTree t = RB_INITIALIZER(&t);
    BsdRb() = default;
    BsdRb(const BsdRb &) = delete;
    BsdRb &operator=(const BsdRb &) = delete;
    ~BsdRb() {
        BsdNode *n, *next;
        RB_FOREACH_SAFE(n, BsdTree, &t, next) {
            RB_REMOVE(BsdTree, &t, n);
            std::free(n);
        }
    }
    BsdNode *lookup(Key k) {
        BsdNode probe;
        probe.key = as_ptr(k);
        return RB_FIND(BsdTree, &t, &probe);
    }
    void insert(Key k) {
        auto *n = static_cast<BsdNode *>(std::malloc(sizeof(BsdNode)));
        n->key = n->data = as_ptr(k);
        if (RB_INSERT(BsdTree, &t, n))
            std::free(n);
    }
    bool find(Key k) { return lookup(k) != nullptr; }
    void erase(Key k) {
        if (BsdNode *n = lookup(k)) {
            RB_REMOVE(BsdTree, &t, n);
            std::free(n);
        }
    }
    Key iterate() {
        Key sum = 0;
        BsdNode *n;
        RB_FOREACH(n, BsdTree, &t)
            sum += reinterpret_cast<std::uintptr_t>(n->key);
        return sum;
    }
};
#endif

#if PRTREE_BENCH_HAVE_GLIB
struct GCompare {
    dict_compare_func cmp;
};

gint gtree_compare(gconstpointer a, gconstpointer b, gpointer c) {
    return static_cast<const GCompare *>(c)->cmp(a, b);
}

struct GTreePeer {
    static constexpr const char *name = "GTree";
    GCompare compare{dict_ptr_cmp};
    GTree *t = g_tree_new_full(gtree_compare, &compare, nullptr, nullptr);
    GTreePeer() = default;
    GTreePeer(const GTreePeer &) = delete;
    GTreePeer &operator=(const GTreePeer &) = delete;
    ~GTreePeer() { g_tree_destroy(t); }
    void insert(Key k) { g_tree_insert(t, as_ptr(k), as_ptr(k)); }
    bool find(Key k) { return g_tree_lookup(t, as_ptr(k)) != nullptr; }
    void erase(Key k) { g_tree_remove(t, as_ptr(k)); }
    Key iterate() {
        Key sum = 0;
        for (GTreeNode *n = g_tree_node_first(t); n; n = g_tree_node_next(n))
            sum += reinterpret_cast<std::uintptr_t>(g_tree_node_key(n));
        return sum;
    }
};
#endif

// ---- Workloads ------------------------------------------------------------

using bench::Clock;
using bench::fresh_heap;

template <class C>
std::unique_ptr<C> filled(const std::vector<Key> &keys) {
    fresh_heap();
    auto c = std::make_unique<C>();
    for (Key k : keys)
        c->insert(k);
    return c;
}

// Build a tree from empty in the given order; the destruction is not timed.
template <class C>
void build(benchmark::State &state, std::string order) {
    const std::size_t n = std::size_t(state.range(0));
    const std::vector<Key> keys = bench::build_order(order, n);
    for (auto _ : state) {
        fresh_heap();
        auto c = std::make_unique<C>();
        const auto t0 = Clock::now();
        for (Key k : keys)
            c->insert(k);
        state.SetIterationTime(seconds_since(t0));
        benchmark::DoNotOptimize(c.get());
        c.reset();
    }
    per_op(state, n);
}

template <class C>
void lookup(benchmark::State &state, bool present) {
    const std::size_t n = std::size_t(state.range(0));
    auto c = filled<C>(bench::shuffled_keys(n));
    const std::vector<Key> probes = present ? bench::shuffled_keys(n, 3) : bench::absent_keys(n);
    std::size_t found = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (Key k : probes)
            found += c->find(k);
        state.SetIterationTime(seconds_since(t0));
    }
    if (found != (present ? n * std::size_t(state.iterations()) : 0))
        state.SkipWithError("wrong lookup results");
    per_op(state, n);
}

template <class C>
void iterate(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    auto c = filled<C>(bench::shuffled_keys(n));
    Key expect = 0;
    for (Key k : bench::shuffled_keys(n))
        expect += k;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const Key sum = c->iterate();
        state.SetIterationTime(seconds_since(t0));
        if (sum != expect)
            state.SkipWithError("wrong iteration sum");
    }
    per_op(state, n);
}

// Removal of every key in random order from a tree built untimed.
template <class C>
void remove_all(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    const std::vector<Key> keys = bench::shuffled_keys(n);
    const std::vector<Key> order = bench::shuffled_keys(n, 4);
    for (auto _ : state) {
        auto c = filled<C>(keys);
        const auto t0 = Clock::now();
        for (Key k : order)
            c->erase(k);
        state.SetIterationTime(seconds_since(t0));
        c.reset();
    }
    per_op(state, n);
}

// Steady state at n live keys: per group of four operations a lookup, an
// insertion of an absent key, a lookup and a removal of a present key.
template <class C>
void mixed(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    std::vector<Key> live = bench::shuffled_keys(n);
    std::vector<Key> dead = bench::absent_keys(n);
    auto c = filled<C>(live);
    const std::size_t ops = n < 65536 ? 65536 : n;
    const auto u32 = static_cast<std::uint32_t>(n);
    bench::Rng rng(5);
    std::size_t found = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (std::size_t i = 0; i < ops; i += 4) {
            found += c->find(live[rng.below(u32)]);
            const std::uint32_t j = rng.below(u32);
            c->insert(dead[j]);
            found += c->find(live[rng.below(u32)]);
            const std::uint32_t r = rng.below(u32);
            c->erase(live[r]);
            std::swap(live[r], dead[j]);
        }
        state.SetIterationTime(seconds_since(t0));
    }
    if (found != ops / 2 * std::size_t(state.iterations()))
        state.SkipWithError("wrong lookup results");
    per_op(state, ops);
}

const char *const timed_orders[] = {"shuffled", "ascending", "descending", "zigzag"};

template <class C>
void register_contender() {
    for (const char *order : timed_orders)
        add(std::string("build_") + order, C::name, build<C>, std::string(order));
    add("lookup_present", C::name, lookup<C>, true);
    add("lookup_absent", C::name, lookup<C>, false);
    add("iterate", C::name, iterate<C>);
    add("remove_all", C::name, remove_all<C>);
    add("mixed", C::name, mixed<C>);
}

}  // namespace

int main(int argc, char **argv) {
    register_contender<PrTree>();
#if PRTREE_BENCH_HAVE_COPY
    register_contender<PrTreeCopy>();
#else
    std::fprintf(stderr, "note: the library's copy was not built (it needs nm and objcopy); "
                         "the control rows are skipped\n");
#endif
    add("iterate", PrTreeWalk::name, iterate<PrTreeWalk>);
    register_contender<PrMap>();
    register_contender<StdMap>();
    register_contender<StdMapFn>();
#if PRTREE_BENCH_HAVE_BOOST
    register_contender<BiAvl>();
    register_contender<BiRb>();
    register_contender<BiSg>();
#else
    std::fprintf(stderr, "note: Boost.Intrusive was not found at build time "
                         "(Debian: libboost-dev); its rows are skipped\n");
#endif
#if PRTREE_BENCH_HAVE_ABSL
    register_contender<AbslBtree>();
#else
    std::fprintf(stderr, "note: Abseil was not found at build time "
                         "(Debian: libabsl-dev); absl::btree_map is skipped\n");
#endif
#if PRTREE_BENCH_HAVE_BSD_TREE
    register_contender<BsdRb>();
#else
    std::fprintf(stderr, "note: <bsd/sys/tree.h> was not found at build time "
                         "(Debian: libbsd-dev); bsd RB is skipped\n");
#endif
#if PRTREE_BENCH_HAVE_GLIB
    register_contender<GTreePeer>();
#else
    std::fprintf(stderr, "note: GLib was not found at build time "
                         "(Debian: libglib2.0-dev); GTree is skipped\n");
#endif
    return bench::rounds_main(argc, argv);
}
