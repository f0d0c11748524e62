// SPDX-License-Identifier: MIT
// The control of bench_map: pr::map built a second time, its namespace
// renamed, so that none of its code is shared with the pr::map it is
// measured against (the linker would fold two instantiations of one
// template into one). Timed by the same workloads as "PrMap".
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

#define pr pr_copy
#include "pr/map.hpp"
#undef pr

void add_map_copy() {
    using namespace map_workloads;
    add<pr_copy::map<std::uint64_t, std::uint64_t>, map_ops | order_stats | iterator_rank>(
        "PrMap (copy)");
}
