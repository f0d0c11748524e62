// SPDX-License-Identifier: MIT
// A C++ program built against prtree through CMake: the C API from C++,
// and the header-only containers when the install carries them, each header
// under a name existing code uses and under the prefixed one.
#include <pr_tree.h>
#include <prtree/dict.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#if __has_include(<pr/map.hpp>)
#include <pr/map.hpp>
#include <prtree/pr/set.hpp>
#define HAVE_PR_MAP 1
#endif

namespace {

// Failed checks are counted, not fatal, so one run reports them all before main turns the count
// into the exit status.
int failures = 0;

void expect(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

// Orders keys by the strings they point to, not by address, so a separate string object with equal
// text finds a stored key.
int by_string(const void *a, const void *b) {
    return static_cast<const std::string *>(a)->compare(*static_cast<const std::string *>(b));
}
void delete_string(void *p) { delete static_cast<std::string *>(p); }

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1)
        expect(std::strcmp(argv[1], PRTREE_VERSION_STRING) == 0, "header version");

    // The tree takes ownership of the heap strings used as keys; the data are null and need no
    // deleter.
    pr_tree *tree = pr_tree_new(by_string, delete_string, nullptr);
    expect(tree != nullptr, "pr_tree_new");
    for (const char *w : {"delta", "alpha", "echo", "charlie", "bravo"})
        expect(pr_tree_insert(tree, new std::string(w), nullptr, false) == 0, "insert");
    expect(pr_tree_count(tree) == 5, "count");
    const void *key = nullptr;
    // Positions start at zero: alpha, bravo, charlie, so 2 gives charlie whatever the insertion
    // order.
    expect(pr_tree_select(tree, 2, &key, nullptr) == 1 &&
               *static_cast<const std::string *>(key) == "charlie",
           "select");
    // This stack string serves only for comparison; passing true deletes the tree's own equal key.
    const std::string d = "delta";
    expect(pr_tree_remove(tree, &d, true) == 0, "remove");
    expect(pr_tree_verify(tree) == 1, "verify");
    // Deletes the four remaining strings, so key dangles from here on.
    pr_tree_destroy(tree, true);

#ifdef HAVE_PR_MAP
    pr::map<int, std::string> m{{3, "c"}, {1, "a"}, {2, "b"}};
    expect(m.size() == 3 && m.begin()->second == "a", "pr::map order");
    expect(m.nth(1)->second == "b", "pr::map nth");
    // 10 is absent and above every key, so the result equals the size, 3.
    expect(m.index_of(10) == 3, "pr::map index_of");
    const pr::set<int> s{5, 1, 3};
    expect(*s.nth(1) == 3, "pr::set nth");
#endif

    if (failures)
        return 1;
    std::printf("c++ consumer ok (prtree %s%s)\n", PRTREE_VERSION_STRING,
#ifdef HAVE_PR_MAP
                ", with pr::map"
#else
                ""
#endif
    );
    return 0;
}
