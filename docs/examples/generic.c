/* SPDX-License-Identifier: MIT */
/* Two things a C program can plug in: the allocation hooks, here counting
 * the library's live blocks, and the generic dictionary record, through
 * which code that knows only dict.h drives a path-reduction tree. */
#include <pr_tree.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static size_t live;

static void *counting_malloc(size_t n) {
    void *p = malloc(n);
    live += p != NULL;
    return p;
}

static void counting_free(void *p) {
    live -= p != NULL;
    free(p);
}

/* Generic code: sees only the dict and dict_itor records. */
static void fill_and_print(dict *d) {
    for (uintptr_t k = 5; k >= 1; k--)
        d->insert(d->object, (void *)k, (void *)(k * k), false);
    printf("%zu entries, 3 -> %zu\n", d->count(d->object),
           (size_t)(uintptr_t)d->search(d->object, (void *)3));

    dict_itor *it = d->itor_new(d->object);
    if (!it)
        return;
    printf("keys:");
    for (int ok = it->valid(it->object); ok; ok = it->next(it->object))
        printf(" %zu", (size_t)(uintptr_t)it->key(it->object));
    printf("\n");
    /* Optional slots may be null: test before calling. */
    printf("iterator removal %s\n", it->remove ? "provided" : "not provided");
    dict_itor_free(it);
}

int main(void) {
    /* Install the hooks before the library allocates anything. */
    _dict_malloc = counting_malloc;
    _dict_free = counting_free;

    dict *d = pr_dict_new(NULL, NULL, NULL); /* null comparator: pointer order */
    if (!d)
        return 1;
    fill_and_print(d);
    printf("live blocks: %zu (record, tree, 5 nodes)\n", live);

    dict_free(d, false);
    printf("live blocks after dict_free: %zu\n", live);
    return 0;
}
