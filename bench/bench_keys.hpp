// SPDX-License-Identifier: MIT
// Keys and insertion orders shared by the benchmark programs.
//
// Keys are spread over 64 bits: key i (1 <= i <= n) is i times a large odd
// constant, modulo 2^64, which is a bijection, so the keys are distinct and
// their order has nothing to do with i. Key 0 is never used: it would be a
// null pointer, and pr_tree_remove refuses a null key. Everything is drawn
// from fixed seeds with a generator and a shuffle written here, so every
// contender and every run sees the same sequences.
#ifndef PRTREE_BENCH_KEYS_HPP
#define PRTREE_BENCH_KEYS_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace bench {

// Puts the allocator back in a plain state before a tree is built: freed
// nodes otherwise wait in the allocator's per-size lists in the order the
// last tree released them, and the next tree, whoever it belongs to, gets
// their addresses in that order, which changes its locality, and so the
// lookups and iteration over it, by up to a factor of two at n = 1e5. A
// large request makes glibc merge those lists into plain free blocks, so
// the nodes of a new tree come in allocation order for every contender.
// Freed memory is kept mapped (no trimming), so that no build pays for page
// faults that another one did not.
inline void fresh_heap() {
#if defined(__GLIBC__)
    static const bool kept_mapped = mallopt(M_TRIM_THRESHOLD, 1 << 30) != 0;
    (void)kept_mapped;
    void *volatile big = std::malloc(64 * 1024);
    std::free(big);
#endif
}

constexpr std::uint64_t key_spread = 0x9E3779B97F4A7C15ull;

inline std::uint64_t key_of(std::uint64_t i) { return i * key_spread; }

inline void *as_ptr(std::uint64_t k) {
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(k));
}

// The key counts to run: PRTREE_BENCH_SIZES (numbers separated by any one
// character, such as "1000,1e5"), or 1e3, 1e5 and 1e6.
inline std::vector<std::int64_t> sizes() {
    if (const char *s = std::getenv("PRTREE_BENCH_SIZES")) {
        std::vector<std::int64_t> v;
        for (const char *p = s; *p;) {
            char *end;
            const double d = std::strtod(p, &end);
            if (end == p)
                break;
            v.push_back(static_cast<std::int64_t>(d));
            p = *end ? end + 1 : end;
        }
        if (!v.empty())
            return v;
    }
    return {1000, 100000, 1000000};
}

// xorshift64*: small, fast, the same everywhere.
struct Rng {
    std::uint64_t s;
    explicit Rng(std::uint64_t seed) : s(seed ? seed : 1) {}
    std::uint64_t next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in [0, bound), bound < 2^32.
    std::uint32_t below(std::uint32_t bound) {
        return static_cast<std::uint32_t>(((next() >> 32) * bound) >> 32);
    }
};

template <class T>
void shuffle(std::vector<T> &v, std::uint64_t seed) {
    Rng rng(seed);
    for (std::size_t i = v.size(); i > 1; --i)
        std::swap(v[i - 1], v[rng.below(static_cast<std::uint32_t>(i))]);
}

// The n present keys in a fixed random order.
inline std::vector<std::uint64_t> shuffled_keys(std::size_t n, std::uint64_t seed = 1) {
    std::vector<std::uint64_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = key_of(i + 1);
    shuffle(v, seed);
    return v;
}

// n keys that are not among the present ones (i = n+1 .. 2n), shuffled.
inline std::vector<std::uint64_t> absent_keys(std::size_t n, std::uint64_t seed = 2) {
    std::vector<std::uint64_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = key_of(n + i + 1);
    shuffle(v, seed);
    return v;
}

inline std::vector<std::uint64_t> sorted_keys(std::size_t n) {
    std::vector<std::uint64_t> v = shuffled_keys(n);
    std::sort(v.begin(), v.end());
    return v;
}

// s[0], s[n-1], s[1], s[n-2], ...: alternately the smallest and the largest
// key not yet inserted.
inline std::vector<std::uint64_t> zigzag(const std::vector<std::uint64_t> &s) {
    std::vector<std::uint64_t> v;
    v.reserve(s.size());
    std::size_t lo = 0, hi = s.size();
    while (lo < hi) {
        v.push_back(s[lo++]);
        if (lo < hi)
            v.push_back(s[--hi]);
    }
    return v;
}

// From the middle outwards: s[m], s[m-1], s[m+1], s[m-2], ... Every new key
// is a new minimum or maximum, on alternate sides.
inline std::vector<std::uint64_t> outward(const std::vector<std::uint64_t> &s) {
    std::vector<std::uint64_t> v;
    v.reserve(s.size());
    std::size_t m = s.size() / 2;
    std::size_t lo = m, hi = m;  // [lo, hi) taken
    while (v.size() < s.size()) {
        if (hi < s.size())
            v.push_back(s[hi++]);
        if (lo > 0)
            v.push_back(s[--lo]);
    }
    return v;
}

// The two halves interleaved: s[0], s[h], s[1], s[h+1], ... Two ascending
// runs grow at once, one in each half.
inline std::vector<std::uint64_t> two_runs(const std::vector<std::uint64_t> &s) {
    std::vector<std::uint64_t> v;
    v.reserve(s.size());
    const std::size_t h = (s.size() + 1) / 2;
    for (std::size_t i = 0; i < h; ++i) {
        v.push_back(s[i]);
        if (h + i < s.size())
            v.push_back(s[h + i]);
    }
    return v;
}

// Ascending runs of length about sqrt(n), the runs in descending order:
// every run is inserted, in order, just left of all keys already present.
inline std::vector<std::uint64_t> descending_runs(const std::vector<std::uint64_t> &s) {
    std::size_t run = 1;
    while (run * run < s.size())
        ++run;
    std::vector<std::uint64_t> v;
    v.reserve(s.size());
    for (std::size_t end = s.size(); end > 0;) {
        const std::size_t begin = end > run ? end - run : 0;
        v.insert(v.end(), s.begin() + static_cast<std::ptrdiff_t>(begin),
                 s.begin() + static_cast<std::ptrdiff_t>(end));
        end = begin;
    }
    return v;
}

// Breadth-first order of the perfectly balanced tree over s: the order in
// which a perfect tree could be built without any rotation.
inline std::vector<std::uint64_t> level_order(const std::vector<std::uint64_t> &s) {
    std::vector<std::uint64_t> v;
    v.reserve(s.size());
    std::vector<std::pair<std::size_t, std::size_t>> q{{0, s.size()}}, nq;
    while (!q.empty()) {
        nq.clear();
        for (auto [lo, hi] : q) {
            if (lo >= hi)
                continue;
            const std::size_t m = lo + (hi - lo) / 2;
            v.push_back(s[m]);
            nq.emplace_back(lo, m);
            nq.emplace_back(m + 1, hi);
        }
        q.swap(nq);
    }
    return v;
}

// Every insertion order the benchmarks build from, by name.
inline std::vector<std::string> build_orders() {
    return {"shuffled", "ascending", "descending", "zigzag", "outward", "two_runs",
            "descending_runs", "level_order"};
}

inline std::vector<std::uint64_t> build_order(const std::string &name, std::size_t n) {
    if (name == "shuffled")
        return shuffled_keys(n);
    std::vector<std::uint64_t> s = sorted_keys(n);
    if (name == "ascending")
        return s;
    if (name == "descending")
        return {s.rbegin(), s.rend()};
    if (name == "zigzag")
        return zigzag(s);
    if (name == "outward")
        return outward(s);
    if (name == "two_runs")
        return two_runs(s);
    if (name == "descending_runs")
        return descending_runs(s);
    if (name == "level_order")
        return level_order(s);
    return {};
}

}  // namespace bench

#endif  // PRTREE_BENCH_KEYS_HPP
