// SPDX-License-Identifier: MIT
// pr::map<uint64_t, uint64_t> against std::map in the same run, and its
// order statistics against GCC's policy-based tree with
// tree_order_statistics_node_update, at 1e3, 1e5 and 1e6 keys.
//
// Cases are named workload/contender/n and report the time per key; the
// contenders of each table run in a random order in every round (see
// rounds_main in bench_cases.hpp), and "PrMap (copy)", pr::map compiled a
// second time under another namespace name (map_contender.cpp), is the
// control.
//   bench_map --rounds=7 --rounds_out=map.json
#include <cstdint>
#include <functional>
#include <map>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include "bench_cases.hpp"
#include "map_workloads.hpp"

// map_contender.cpp, compiled once for each.
void add_map();
void add_map_copy();

namespace {

using StdMap = std::map<std::uint64_t, std::uint64_t>;
using PbdsMap =
    __gnu_pbds::tree<std::uint64_t, std::uint64_t, std::less<std::uint64_t>, __gnu_pbds::rb_tree_tag,
                     __gnu_pbds::tree_order_statistics_node_update>;

}  // namespace

int main(int argc, char **argv) {
    using namespace map_workloads;
    add_map();
    add_map_copy();
    add<StdMap, map_ops>("StdMap");
    add<PbdsMap, order_stats>("PbdsMap");
    return bench::rounds_main(argc, argv);
}
