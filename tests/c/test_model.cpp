// SPDX-License-Identifier: MIT
// Randomized model test: long seeded runs of mixed tree and iterator
// operations, each step checked against std::map, pr_tree_verify and the
// deleter accounting of model.hpp.
//
//   PRTREE_MODEL_SEED=<n>   run only seed n (the failure message names it)
//   PRTREE_MODEL_OPS=<n>    operations per seed
//   PRTREE_QUICK=1          a short run, for valgrind
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model.hpp"

namespace {

// Reads `name` into `value` when it is set. Anything but a whole unsigned
// number fails, so that a mistyped seed does not quietly run seed 0.
testing::AssertionResult env_u64(const char *name, std::uint64_t &value) {
    const char *s = std::getenv(name);
    if (!s || !*s)
        return testing::AssertionSuccess();
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s, &end, 0);
    if (*s == '-' || *end != '\0' || errno == ERANGE)
        return testing::AssertionFailure() << name << "=" << s << " is not a number";
    value = v;
    return testing::AssertionSuccess();
}

bool quick() {
    const char *s = std::getenv("PRTREE_QUICK");
    return s && *s && std::string(s) != "0";
}

// 16 seeds of 62500 operations: a million in all. The first byte of each
// stream picks the key space, the deleters and whether the tree is driven
// through the generic records, so the seeds cover every combination.
constexpr std::uint64_t kSeeds = 16;
constexpr std::uint64_t kOpsPerSeed = 62500;

std::string run_seed(std::uint64_t seed, std::uint64_t ops) {
    model::RngSource src(seed);
    src.take();
    const model::Config cfg = model::Config::from_byte(std::uint8_t(seed * 37));
    // Results, count, iterators and verify are checked at every step; the
    // full in-order read-back every fourth step keeps the run short.
    const std::string err = model::run(src, cfg, ops, 1, 4);
    if (err.empty())
        return err;
    return "seed " + std::to_string(seed) + " [" + cfg.describe() + "] " + err +
           "\nreplay: PRTREE_MODEL_SEED=" + std::to_string(seed) +
           " test_model --gtest_filter=Model.SeededRunsAgreeWithStdMap";
}

TEST(Model, SeededRunsAgreeWithStdMap) {
    std::uint64_t ops = quick() ? 4000 : kOpsPerSeed;
    ASSERT_TRUE(env_u64("PRTREE_MODEL_OPS", ops));
    if (const char *one = std::getenv("PRTREE_MODEL_SEED"); one && *one) {
        std::uint64_t seed = 0;
        ASSERT_TRUE(env_u64("PRTREE_MODEL_SEED", seed));
        EXPECT_EQ(run_seed(seed, ops), "");
        return;
    }
    std::uint64_t total = 0;
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
        EXPECT_EQ(run_seed(seed, ops), "");
        total += ops;
    }
    RecordProperty("operations", std::to_string(total));
}

// Streams that reach the corners quickly: a tiny key space where every
// operation collides, and one that fills the tree before draining it.
TEST(Model, DenseKeysAndFillDrain) {
    for (std::uint8_t cfg_byte : {0x00, 0x0c, 0x1c, 0x3f}) {
        SCOPED_TRACE(int(cfg_byte));
        model::Config cfg = model::Config::from_byte(cfg_byte);
        cfg.key_space = 4;
        model::RngSource src(cfg_byte + 1000u);
        EXPECT_EQ(model::run(src, cfg, quick() ? 500 : 20000), "");
    }
    model::Config cfg = model::Config::from_byte(0x3e);  // 512 keys, both deleters
    model::Harness h(cfg);
    for (int k = 0; k < 512 && h.ok(); ++k)
        h.step(model::Op{model::Kind::Insert, (k * 181) % 512, 0, false, 0});
    EXPECT_EQ(h.size(), 512u);
    for (int k = 0; k < 512 && h.ok(); ++k) {
        h.step(model::Op{model::Kind::Next, 0, 0, false, 0});
        h.step(model::Op{model::Kind::Remove, (k * 307) % 512, 0, k % 2 == 0, 1});
    }
    EXPECT_EQ(h.size(), 0u);
    h.finish();
    EXPECT_EQ(h.error(), "");
}

// The whole-tree operations (load, rebalance, split and join back, joins of
// fresh keys at either end) mixed into the ordinary stream. Besides
// agreeing with std::map, the trees must stay near the least internal path
// length: a join that did not rebalance on its way up would let the trees
// grown by joins at the ends drift towards lists.
TEST(Model, WholeTreeOperationsAgreeWithStdMap) {
    std::uint64_t ops = quick() ? 4000 : 40000;
    ASSERT_TRUE(env_u64("PRTREE_MODEL_OPS", ops));
    double worst = 1.0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        model::RngSource src(seed + 5000);
        const model::Config cfg = model::Config::from_byte(std::uint8_t(seed * 37 + 1));
        double ratio = 1.0;
        EXPECT_EQ(model::run_bulk(src, cfg, ops, &ratio), "")
            << "seed " << seed << " [" << cfg.describe() << "]";
        worst = ratio > worst ? ratio : worst;
    }
    RecordProperty("worst_pathlen_ratio", std::to_string(worst));
    std::printf("worst internal path length / least after a whole-tree operation: %.4f\n",
                worst);
    EXPECT_LT(worst, 1.5);
}

}  // namespace
