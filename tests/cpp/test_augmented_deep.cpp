// SPDX-License-Identifier: MIT
// aug_range(first, last) on paths longer than its arrays hold: with the
// arrays cut to a few entries every range of a tree of some depth takes the
// fallback by ranks, checked here against the product in key order.
#define PRTREE_AUGMENTED_PATH_CAPACITY 3
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "pr/augmented.hpp"

namespace {

using mat = std::array<std::uint64_t, 4>;
mat mul(const mat &a, const mat &b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}
struct product {
    using value_type = mat;
    static mat identity() { return {1, 0, 0, 1}; }
    static mat base(int k) { return {std::uint64_t(k) * 2 + 1, 1, std::uint64_t(k) + 3, 7}; }
    static mat combine(const mat &l, const mat &r) { return mul(l, r); }
};

TEST(AugmentedDeep, IteratorRangesPastTheArraysGoByRanks) {
    std::mt19937 rng(5);
    // From 5 elements on, some paths (with the header) pass 3 entries.
    for (int size : {1, 2, 5, 17, 60}) {
        pr::augmented_set<int, product> s;
        while (int(s.size()) < size)
            s.insert(int(rng() % 1000));
        const std::vector<int> keys(s.begin(), s.end());
        for (std::size_t i = 0; i <= keys.size(); ++i) {
            mat want = product::identity();
            for (std::size_t j = i; j <= keys.size(); ++j) {
                ASSERT_EQ(s.aug_range(s.nth(i), s.nth(j)), want) << size << ": " << i << ".." << j;
                if (j < keys.size())
                    want = mul(want, product::base(keys[j]));
            }
        }
    }
}

}  // namespace
