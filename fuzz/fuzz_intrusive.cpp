// SPDX-License-Identifier: MIT
// libFuzzer target for pr::intrusive_set: the bytes become the steps of the
// containers' shared checker (tests/container_checker.hpp), which drives two
// sets over a pool of objects against std::set and verifies both after each
// step. A disagreement aborts with its name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "container_checker.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string error;
    if (!checker::run_bytes<checker::intrusive_front>(data, size, error)) {
        std::fprintf(stderr, "intrusive set model disagreement: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
