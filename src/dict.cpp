// SPDX-License-Identifier: MIT
// The library core unit: allocation hooks, the default comparator, the
// generic layer's release functions and the precondition failure report.
#include "dict.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "check.h"

extern "C" {

void *(*_dict_malloc)(size_t size) = std::malloc;
void (*_dict_free)(void *ptr) = std::free;

int dict_ptr_cmp(const void *a, const void *b) {
    // Relational comparison of unrelated pointers is undefined; their
    // integer values are not.
    const std::uintptr_t x = reinterpret_cast<std::uintptr_t>(a);
    const std::uintptr_t y = reinterpret_cast<std::uintptr_t>(b);
    return (x > y) - (x < y);
}

void dict_free(dict *dct, bool del) {
    if (!dct)
        return;
    if (dct->destroy)
        dct->destroy(dct->object, del);
    _dict_free(dct);
}

void dict_itor_free(dict_itor *itor) {
    if (!itor)
        return;
    if (itor->destroy)
        itor->destroy(itor->object);
    _dict_free(itor);
}

}  // extern "C"

void check_failed(const char *file, int line, const char *func, const char *cond) {
    std::fprintf(stderr, "\n%s:%d (%s) assertion failed: `%s'\n", file, line, func, cond);
    std::fflush(stderr);
    std::abort();
}
