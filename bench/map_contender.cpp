// SPDX-License-Identifier: MIT
// pr::map as a contender of bench_map, compiled twice (bench/CMakeLists.txt):
// once as it is, and once with PRTREE_BENCH_COPY=1 and the namespace pr
// renamed, which makes the program's control "PrMap (copy)". Both copies
// come from this one file, each in a translation unit of its own with the
// same contents, so that the compiler makes the same decisions for both
// (inlining depends on what else a unit holds: with the original beside
// std::map in bench_map.cpp, the two differed by 13 % on nth and rank), and
// the linker cannot fold one into the other, as it would two instantiations
// of one template.
//
// The standard headers come first, so the renaming reaches pr's own
// declarations only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench_cases.hpp"
#include "map_workloads.hpp"

#if PRTREE_BENCH_COPY
#  define pr pr_copy
#endif
#include "pr/map.hpp"
#if PRTREE_BENCH_COPY
#  undef pr
namespace lib = pr_copy;
#  define PRTREE_BENCH_ADD add_map_copy
#  define PRTREE_BENCH_NAME "PrMap (copy)"
#else
namespace lib = pr;
#  define PRTREE_BENCH_ADD add_map
#  define PRTREE_BENCH_NAME "PrMap"
#endif

void PRTREE_BENCH_ADD();

void PRTREE_BENCH_ADD() {
    using namespace map_workloads;
    add<lib::map<std::uint64_t, std::uint64_t>, map_ops | order_stats | iterator_rank>(
        PRTREE_BENCH_NAME);
}
