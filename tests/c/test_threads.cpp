// SPDX-License-Identifier: MIT
// Separate trees on separate threads, with the default allocation hooks:
// each thread drives its own tree and iterators through the model harness.
// Run under ThreadSanitizer by the reliability stage; an ordinary build
// checks the same results without the race detector.
//
//   PRTREE_QUICK=1   a short run, for valgrind
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "model.hpp"

namespace {

bool quick() {
    const char *s = std::getenv("PRTREE_QUICK");
    return s && *s && std::string(s) != "0";
}

TEST(Threads, SeparateTreesOnSeparateThreads) {
    constexpr unsigned kThreads = 4;
    const std::uint64_t ops = quick() ? 5000 : 250000;
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < kThreads; ++i) {
        threads.emplace_back([i, ops, &errors] {
            model::RngSource src(0x7e57ull + i);
            // Both deleters, 512 keys; every other thread through the
            // generic records.
            model::Config cfg = model::Config::from_byte(i % 2 ? 0x1e : 0x0e);
            errors[i] = model::run(src, cfg, ops, 64, 256);
        });
    }
    for (auto &t : threads)
        t.join();
    for (unsigned i = 0; i < kThreads; ++i)
        EXPECT_EQ(errors[i], "") << "thread " << i;
}

}  // namespace
