// SPDX-License-Identifier: MIT
// A C++ program built against prtree::parallel: <pr/parallel.hpp> and the
// oneTBB it runs on, found through the package alone.
#include <pr/parallel.hpp>

#include <cstdio>
#include <vector>

int main() {
    std::vector<int> keys;
    for (int i = 0; i < 100000; ++i)
        keys.push_back(i * 7919 % 50000);
    auto s = pr::build<pr::set<int>>(std::execution::par, keys.begin(), keys.end());
    pr::set<int> odd;
    for (int k = 1; k < 50000; k += 2)
        odd.insert(k);
    pr::subtract(std::execution::par, s, odd);
    pr::merge(std::execution::par, s, odd);
    long sum = 0;
    pr::for_each(std::execution::seq, s, [&](int k) { sum += k; });
    if (s.size() != 50000 || !s.verify() || sum != 49999L * 50000 / 2) {
        std::fprintf(stderr, "failed: parallel operations\n");
        return 1;
    }
    std::printf("c++ parallel consumer ok\n");
    return 0;
}
