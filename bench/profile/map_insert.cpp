// SPDX-License-Identifier: MIT
// Callgrind driver for the cost of one pr::map insertion, phase by phase
// (see phases.py and the notes in bench/notes.md): 200 builds of a map from
// n keys in one of the benchmarks' orders, the same way bench_c_api builds
// them; only insert_loop is meant to be collected.
//
//   g++ -std=c++17 -O3 -DNDEBUG -g -Iinclude -Ibench bench/profile/map_insert.cpp -o map_insert
//   valgrind --tool=callgrind --branch-sim=yes --compress-pos=no --compress-strings=no
//       --toggle-collect='*insert_loop*' --callgrind-out-file=pr.out ./map_insert pr 1000 shuffled
//   bench/profile/phases.py pr.out 200000
//
// The first argument is pr (pr::map) or std (std::map); a fourth, the
// number of builds (default 200), divides the collected cost into that many
// times n insertions.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench_keys.hpp"
#include "pr/map.hpp"

namespace {

using Key = std::uint64_t;

template <class M>
__attribute__((noinline)) void insert_loop(M &m, const std::vector<Key> &keys) {
    for (Key k : keys)
        m.emplace(k, bench::as_ptr(k));
}

template <class M>
void builds(const std::vector<Key> &keys, int reps) {
    for (int r = 0; r < reps; ++r) {
        bench::fresh_heap();
        auto m = std::make_unique<M>();
        insert_loop(*m, keys);
        asm volatile("" ::"r"(m.get()) : "memory");
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    const std::size_t n = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 1000;
    const std::vector<Key> keys = bench::build_order(argc > 3 ? argv[3] : "shuffled", n);
    if (keys.empty())
        return 2;
    const int reps = argc > 4 ? std::atoi(argv[4]) : 200;
    if (std::strcmp(argv[1], "pr") == 0)
        builds<pr::map<std::uintptr_t, void *>>(keys, reps);
    else
        builds<std::map<std::uintptr_t, void *>>(keys, reps);
    return 0;
}
