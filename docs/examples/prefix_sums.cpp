// SPDX-License-Identifier: MIT
// A latency histogram as a prefix-sum map: milliseconds -> requests, every
// subtree keeping its number of requests. Counts in a range of latencies,
// and percentiles as "the first latency whose running total reaches x",
// each in O(log n) however many distinct latencies there are.
#include <pr/augmented.hpp>

#include <cstdint>
#include <iostream>
#include <utility>

struct requests {
    using value_type = long;
    static long identity() { return 0; }
    static long base(const std::pair<const int, long> &e) { return e.second; }
    static long combine(long left, long right) { return left + right; }
};

using histogram = pr::augmented_map<int, long, requests>;

// The latency at or below which `percent` of the requests fall.
int percentile(const histogram &h, long percent) {
    const long want = (h.aug_total() * percent + 99) / 100;
    return h.aug_search([want](long running) { return running >= want; })->first;
}

int main() {
    histogram h;
    std::uint32_t state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t r = (state >> 8) % 1000;
        const int ms = r < 900 ? 5 + int(r % 40) : 45 + int(r % 7) * int(r % 11) * 4;
        h.modify(h.try_emplace(ms, 0).first, [](long &count) { ++count; });
    }
    std::cout << h.size() << " latencies, " << h.aug_total() << " requests\n";
    std::cout << "under 20 ms: " << h.aug_range(0, 20)
              << ", from 100 ms: " << h.aug_range(100, 1000) << '\n';
    std::cout << "p50 " << percentile(h, 50) << " ms, p90 " << percentile(h, 90) << " ms, p99 "
              << percentile(h, 99) << " ms\n";

    // One latency's count set outright, and the running totals follow.
    h.insert_or_assign(5, 50000);
    std::cout << "with 5 ms set to 50000: p50 " << percentile(h, 50) << " ms, p99 "
              << percentile(h, 99) << " ms\n";
}
