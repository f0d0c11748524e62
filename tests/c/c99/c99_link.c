/* SPDX-License-Identifier: MIT */
/*
 * The intrusive tree's header as a C99 program sees it, compiled with
 * -std=c99 -pedantic -Wall -Wextra -Werror: the records, the initialiser and
 * the macros, a comparator of the declared type, and one run through every
 * function so that the link against the C++-built library is checked too.
 */
#include "pr_link.h"
#include "pr_link.h" /* include guard */

#include <stdio.h>
#include <string.h>

struct task {
    int id;
    struct pr_link by_id;
};

static int failures;
#define CHECK(cond)                                                            \
    do {                                                                       \
        if (!(cond)) {                                                         \
            fprintf(stderr, "c99_link.c:%d: check failed: %s\n", __LINE__, #cond); \
            failures++;                                                        \
        }                                                                      \
    } while (0)

static int id_of(const struct pr_link *l) {
    return pr_container_of(l, struct task, by_id)->id;
}

static int cmp(const struct pr_link *a, const struct pr_link *b) {
    return (id_of(a) > id_of(b)) - (id_of(a) < id_of(b));
}

static int cmp_key(const void *key, const struct pr_link *stored) {
    const int k = *(const int *)key;
    return (k > id_of(stored)) - (k < id_of(stored));
}

int main(void) {
    struct pr_root root = PR_ROOT_INIT;
    struct task tasks[7];
    struct pr_link **slot, *parent = NULL, *pos, *n, *none = NULL;
    pr_link_compare_func c = cmp;
    int i, key = 5, visited = 0;

    /* Links go in zeroed (or PR_LINK_INIT), as the library's safe mode
     * checks. */
    memset(tasks, 0, sizeof tasks);
    for (i = 0; i < 7; i++)
        tasks[i].id = i + 1;
    /* The caller's own descent for the first, the helper for the rest. */
    slot = &root.node;
    pr_link_insert(&root, parent, slot, &tasks[0].by_id);
    for (i = 1; i < 7; i++)
        CHECK(pr_link_add(&root, &tasks[i].by_id, c) == NULL);
    CHECK(pr_link_add(&root, &tasks[3].by_id, c) == &tasks[3].by_id);
    CHECK(pr_link_count(&root) == 7);
    CHECK(id_of(root.node) == 4 && pr_link_height(&root) == 2 && pr_link_pathlen(&root) == 10);
    CHECK(pr_link_verify(&root, c) == 1 && pr_link_verify(&root, NULL) == 1);
    CHECK(id_of(pr_link_first(&root)) == 1 && id_of(pr_link_last(&root)) == 7);
    CHECK(id_of(pr_link_next(&tasks[3].by_id)) == 5 && id_of(pr_link_prev(&tasks[3].by_id)) == 3);
    CHECK(pr_link_find(&root, &key, cmp_key) == &tasks[4].by_id);
    CHECK(id_of(pr_link_select(&root, 2)) == 3 && pr_link_select(&root, 7) == NULL);
    CHECK(pr_link_rank(&tasks[6].by_id) == 6);
    CHECK(pr_container_of_safe(none, struct task, by_id) == NULL);

    pr_link_remove(&root, &tasks[3].by_id);
    CHECK(pr_link_count(&root) == 6 && pr_link_verify(&root, c));

    pr_link_postorder_for_each_safe(pos, n, &root) {
        visited++;
    }
    CHECK(visited == 6 && pr_link_first_postorder(&root) == &tasks[0].by_id);
    pr_link_clear(&root);
    CHECK(root.node == NULL && pr_link_count(&root) == 0);
    CHECK(sizeof(struct pr_link) == PR_LINK_SIZE);
    {
        struct pr_link fresh = PR_LINK_INIT;
        pr_link_init(&tasks[0].by_id);
        CHECK(fresh.lweight == 0 && fresh.rweight == 0 && tasks[0].by_id.lweight == 0 &&
              tasks[0].by_id.rweight == 0 && tasks[0].by_id.parent == NULL);
    }

    if (failures)
        return 1;
    puts("c99 pr_link.h: ok");
    return 0;
}
