/* SPDX-License-Identifier: MIT */
/* A C program built against an installed prtree with nothing but
 *     cc main.c $(pkg-config --cflags --libs prtree)
 * (plus an rpath to the library directory for a shared build outside the
 * system directories). It exercises the parts an install can get wrong: the
 * headers compile as C, under both the names existing code uses and the
 * prefixed ones; every kind of exported name links (functions, the
 * allocation hook variables); the C++ runtime the static archive needs is
 * on the command line; the header's version is the one pkg-config reports. */
#include <prtree/pr_tree.h>
#include "dict.h"
#include "pr_tree.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define KEY(n) ((void *)(uintptr_t)(n))
#define NUM(p) ((unsigned)(uintptr_t)(p))

static size_t allocations;
static void *counting_malloc(size_t n) {
    allocations++;
    return malloc(n);
}

static int failures;
#define EXPECT(cond)                                                  \
    do {                                                              \
        if (!(cond)) {                                                \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            failures++;                                               \
        }                                                             \
    } while (0)

int main(int argc, char **argv) {
    if (argc > 1)
        EXPECT(strcmp(argv[1], PRTREE_VERSION_STRING) == 0);

    /* Writing the exported hook variable must reach the library. */
    _dict_malloc = counting_malloc;

    pr_tree *tree = pr_tree_new(NULL, NULL, NULL);
    EXPECT(tree != NULL);
    for (unsigned k = 1; k <= 100; k++)
        EXPECT(pr_tree_insert(tree, KEY(k), KEY(k * 10), false) == 0);
    EXPECT(allocations == 101); /* the tree record and one node per key */
    EXPECT(pr_tree_count(tree) == 100);
    EXPECT(pr_tree_verify(tree) == 1);
    EXPECT(NUM(pr_tree_search(tree, KEY(42))) == 420);

    const void *key = NULL;
    EXPECT(pr_tree_select(tree, 9, &key, NULL) == 1 && NUM(key) == 10);
    EXPECT(pr_tree_rank(tree, KEY(50)) == 49);
    EXPECT(pr_tree_remove(tree, KEY(50), false) == 0);
    EXPECT(pr_tree_rank(tree, KEY(51)) == 49);

    /* The generic record drives the same tree operations. */
    dict *d = pr_dict_new(NULL, NULL, NULL);
    EXPECT(d != NULL);
    EXPECT(d->insert(d->object, KEY(7), KEY(70), false) == 0);
    EXPECT(NUM(d->search(d->object, KEY(7))) == 70);
    dict_free(d, false);

    pr_tree_destroy(tree, false);
    _dict_malloc = malloc;

    if (failures)
        return 1;
    printf("c consumer ok (prtree %s)\n", PRTREE_VERSION_STRING);
    return 0;
}
