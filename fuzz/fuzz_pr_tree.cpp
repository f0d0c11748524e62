// SPDX-License-Identifier: MIT
// libFuzzer target: the first byte picks the tree's setup (key space,
// deleters, plain or generic records), the rest decodes into tree and
// iterator operations, with the whole-tree operations (load, rebalance,
// split, join) mixed in when bit 6 of the first byte is set. Each step is
// checked against std::map, the tree's invariants and the deleter
// accounting of tests/model.hpp; any disagreement aborts with the failing
// step.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const model::Config cfg = model::Config::from_byte(data[0]);
    model::BufferSource src{data + 1, size - 1};
    model::Harness h(cfg);
    // Bit 6 of the setup byte mixes in the whole-tree operations.
    const bool bulk = (data[0] & 64) != 0;
    while (!src.done() && h.ok())
        h.step(bulk ? model::decode_bulk(src, cfg.key_space) : model::decode(src, cfg.key_space));
    if (h.ok())
        h.finish();
    if (!h.ok()) {
        std::fprintf(stderr, "prtree model disagreement [%s]: %s\n", cfg.describe().c_str(),
                     h.error().c_str());
        std::abort();
    }
    return 0;
}
