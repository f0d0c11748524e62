// SPDX-License-Identifier: MIT
// Shared test fixtures: integer keys, a counting comparator, deleters that
// log their calls, counting/failing allocation hooks, and a shape reader
// that needs no access to the tree's internals.
#ifndef PRTREE_TESTS_SUPPORT_HPP
#define PRTREE_TESTS_SUPPORT_HPP

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pr_tree.h"

namespace support {

inline void *K(intptr_t k) { return reinterpret_cast<void *>(k); }
inline intptr_t I(const void *p) { return reinterpret_cast<intptr_t>(p); }

// Orders keys as signed integers stored in the pointer bits.
inline int int_cmp(const void *a, const void *b) {
    const intptr_t x = I(a), y = I(b);
    return (x > y) - (x < y);
}

// Counts comparator calls; otherwise orders as int_cmp.
inline long compares = 0;
inline int counting_cmp(const void *a, const void *b) {
    ++compares;
    return int_cmp(a, b);
}

// Every call into a deleter, in order: "k<key>" for the key deleter and
// "d<data>" for the data deleter.
inline std::vector<std::string> events;
inline void log_key(void *k) { events.push_back("k" + std::to_string(I(k))); }
inline void log_data(void *d) { events.push_back("d" + std::to_string(I(d))); }

// The keys from `from` to `to`, both included, counting down when `to` is
// the smaller.
inline std::vector<intptr_t> range(intptr_t from, intptr_t to) {
    std::vector<intptr_t> v;
    for (intptr_t k = from; from <= to ? k <= to : k >= to; k += from <= to ? 1 : -1)
        v.push_back(k);
    return v;
}

// Replaces the allocation hooks for the life of the object. Counts live
// blocks and fails the allocation numbered `fail_at` (1-based; 0 never) or,
// with `fail_all`, every allocation.
struct AllocHooks {
    static inline long live = 0;
    static inline long calls = 0;
    static inline long fail_at = 0;
    static inline bool fail_all = false;
    static inline size_t bytes = 0;

    void *(*saved_malloc)(size_t);
    void (*saved_free)(void *);

    AllocHooks() : saved_malloc(_dict_malloc), saved_free(_dict_free) {
        live = calls = fail_at = 0;
        bytes = 0;
        fail_all = false;
        _dict_malloc = &hook_malloc;
        _dict_free = &hook_free;
    }
    ~AllocHooks() {
        _dict_malloc = saved_malloc;
        _dict_free = saved_free;
    }
    AllocHooks(const AllocHooks &) = delete;
    AllocHooks &operator=(const AllocHooks &) = delete;

    static void *hook_malloc(size_t n) {
        ++calls;
        if (fail_all || calls == fail_at)
            return nullptr;
        void *p = std::malloc(n);
        if (p) {
            ++live;
            bytes += n;
        }
        return p;
    }
    static void hook_free(void *p) {
        if (p)
            --live;
        std::free(p);
    }
};

// Records the keys handed to the key deleter, in order.
inline std::vector<intptr_t> &released_keys() {
    static std::vector<intptr_t> keys;
    return keys;
}
inline void record_key(void *k) { released_keys().push_back(I(k)); }

// Rebuilds the shape of a binary search tree from its in-order (sorted) and
// post-order key sequences, written as  key(left,right)  with '-' for a
// missing child and leaves bare: "4(2(1,3),6(5,7))". `before(a, b)` is the
// tree's order: std::greater<>() reads a tree whose left subtrees hold the
// greater keys.
template <class Before = std::less<>>
std::string shape_from_postorder(const std::vector<intptr_t> &post, size_t lo, size_t hi,
                                 Before before = {}) {
    // `post[lo..hi)` holds one subtree; its root comes last, and every key
    // of the left subtree is before the root.
    if (lo >= hi)
        return "-";
    const intptr_t root = post[hi - 1];
    size_t mid = lo;
    while (mid < hi - 1 && before(post[mid], root))
        ++mid;
    if (mid == lo && mid == hi - 1)
        return std::to_string(root);
    return std::to_string(root) + "(" + shape_from_postorder(post, lo, mid, before) + "," +
           shape_from_postorder(post, mid, hi - 1, before) + ")";
}

// Builds a tree of integer keys in the given order, then returns its shape.
// Uses the key deleter to read the post-order, so it consumes the tree.
inline std::string shape_of(pr_tree *tree_with_recorder) {
    released_keys().clear();
    pr_tree_empty(tree_with_recorder, true);
    return shape_from_postorder(released_keys(), 0, released_keys().size());
}

inline std::string shape_after_inserts(const std::vector<intptr_t> &order) {
    pr_tree *t = pr_tree_new(int_cmp, record_key, nullptr);
    for (intptr_t k : order)
        pr_tree_insert(t, K(k), nullptr, false);
    std::string s = shape_of(t);
    pr_tree_destroy(t, false);
    return s;
}

// Keys on the heap, compared through the pointer: a comparator that reads a
// key already handed to the deleter is a use-after-free the sanitizers
// report, not a silent read of a stale integer.
inline void *heap_key(int k) { return new int(k); }
inline void heap_key_delete(void *k) { delete static_cast<int *>(k); }
inline int heap_cmp(const void *a, const void *b) {
    const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    return (x > y) - (x < y);
}

// A data deleter that reads the tree it is called from, as callbacks may:
// it looks `probe` up in `tree` and notes what it found, the count and
// whether the structure verifies. With `reading` false it only notes the
// data, as a deleter run by emptying must (the tree is being taken apart).
struct ReadingDeleter {
    static inline pr_tree *tree = nullptr;
    static inline int probe = 0;
    static inline bool reading = true;
    struct Seen {
        void *data;   // handed to the deleter
        void *found;  // pr_tree_search(tree, probe)
        size_t count;
        int verified;
    };
    static inline std::vector<Seen> seen;

    static void on_data(void *data) {
        int key = probe;
        if (!reading)
            seen.push_back({data, nullptr, 0, 0});
        else
            seen.push_back({data, pr_tree_search(tree, &key), pr_tree_count(tree),
                            pr_tree_verify(tree)});
    }
    static pr_tree *make() {
        seen.clear();
        reading = true;
        return tree = pr_tree_new(heap_cmp, heap_key_delete, on_data);
    }
};

// ---- C++ containers -------------------------------------------------------

// The key of a pr::set element or of a pr::map pair.
template <class V>
const V &key_part(const V &v) {
    return v;
}
template <class A, class B>
const A &key_part(const std::pair<A, B> &v) {
    return v.first;
}

// The keys of a pr::map or pr::set in post-order: with the key order, this
// pins the shape (see shape_from_postorder).
template <class Key = intptr_t, class C>
std::vector<Key> postorder_keys(const C &c) {
    std::vector<Key> post;
    c.walk_postorder([&](const auto &v) { post.push_back(Key(key_part(v))); });
    return post;
}

// Live blocks and allocation count of a test allocator.
struct AllocStats {
    long live = 0;
    long allocations = 0;
    long fail_at = 0;  // throw std::bad_alloc on this allocation (1-based); 0 never
};

// One budget shared by the comparator, the value's constructors and the
// allocator: the operation that uses it up throws.
inline long budget = 0;
struct Boom {};
inline void spend() {
    if (budget > 0 && --budget == 0)
        throw Boom();
}

struct ThrowingLess {
    bool operator()(int a, int b) const {
        spend();
        return a < b;
    }
};

struct Val {
    int v = 0;
    Val() { spend(); }
    Val(int x) : v(x) { spend(); }  // NOLINT: implicit on purpose
    Val(const Val &o) : v(o.v) { spend(); }
    Val &operator=(const Val &o) {
        spend();
        v = o.v;
        return *this;
    }
    bool operator==(const Val &o) const { return v == o.v; }
};

// An allocator that counts, fails on request (an allocation number, or the
// shared budget running out) and compares by its id; the traits say whether
// it propagates.
template <class T, bool Pocca = false, bool Pocma = false, bool Pocs = false>
struct TestAlloc {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::integral_constant<bool, Pocca>;
    using propagate_on_container_move_assignment = std::integral_constant<bool, Pocma>;
    using propagate_on_container_swap = std::integral_constant<bool, Pocs>;
    using is_always_equal = std::false_type;
    template <class U>
    struct rebind {
        using other = TestAlloc<U, Pocca, Pocma, Pocs>;
    };

    int id;
    AllocStats *stats;

    TestAlloc(int i, AllocStats *s) : id(i), stats(s) {}
    explicit TestAlloc(AllocStats *s) : id(0), stats(s) {}
    template <class U>
    TestAlloc(const TestAlloc<U, Pocca, Pocma, Pocs> &o) : id(o.id), stats(o.stats) {}

    T *allocate(std::size_t n) {
        spend();
        if (++stats->allocations == stats->fail_at)
            throw std::bad_alloc();
        ++stats->live;
        return static_cast<T *>(::operator new(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t) {
        --stats->live;
        ::operator delete(p);
    }
    template <class U>
    bool operator==(const TestAlloc<U, Pocca, Pocma, Pocs> &o) const {
        return id == o.id;
    }
    template <class U>
    bool operator!=(const TestAlloc<U, Pocca, Pocma, Pocs> &o) const {
        return id != o.id;
    }
};

template <class T>
using BudgetAlloc = TestAlloc<T>;

}  // namespace support

#endif  // PRTREE_TESTS_SUPPORT_HPP
