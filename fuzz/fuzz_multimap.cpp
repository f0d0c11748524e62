// SPDX-License-Identifier: MIT
// libFuzzer target for pr::multimap: the bytes become the steps of the
// containers' shared checker (tests/container_checker.hpp), which drives two
// multimaps against std::multimap, elements tagged so that the order among
// equal keys is compared too, and verifies both after each step; keys and
// values are strings, so that a leak or a double free shows. A disagreement
// aborts with its name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "container_checker.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string error;
    if (!checker::run_bytes<checker::string_multimap>(data, size, error)) {
        std::fprintf(stderr, "multimap model disagreement: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
