// SPDX-License-Identifier: MIT
// libFuzzer target for pr::intrusive_set: the first byte picks the size of
// the object pool, then every two bytes make one step (operation and set,
// object) of the model in tests/intrusive_model.hpp, which checks both sets
// against std::set and verifies them after each step. A disagreement aborts
// with its name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "intrusive_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using intrusive_model::op;
    if (size == 0)
        return 0;
    intrusive_model::harness h(4 + data[0] % 61);
    for (std::size_t i = 1; i + 1 < size && h.ok(); i += 2) {
        const op what = op(data[i] % std::uint8_t(op::count_));
        h.run({what, data[i + 1], data[i] >> 7});
    }
    if (!h.ok()) {
        std::fprintf(stderr, "intrusive set model disagreement: %s\n", h.error().c_str());
        std::abort();
    }
    return 0;
}
