/* SPDX-License-Identifier: MIT */
/*
 * generic_dict - drive a path-reduction tree through the library's generic
 * dictionary interface.
 *
 * Everything below main() is written against dict.h alone: it receives a
 * `dict *` and never learns which implementation is behind it. main() is
 * the only place that names the tree, to create the record.
 *
 * The program checks every result it gets and exits with status 1, after
 * printing what went wrong, on the first unexpected one.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dict.h"
#include "pr_tree.h" /* for pr_dict_new only */

static int failures;

#define CHECK(cond)                                                        \
    do {                                                                   \
        if (!(cond)) {                                                     \
            fprintf(stderr, "generic_dict.c:%d: check failed: %s\n", __LINE__, \
                    #cond);                                                \
            failures++;                                                    \
        }                                                                  \
    } while (0)

/* Keys are string literals the program keeps; the data are indexes into
 * `value`. Only the data deleter is set: it counts what the dictionary
 * hands back. */
static const char *const keys[] = {"kiwi", "apple",  "mango", "cherry", "banana",
                                   "fig",  "damson", "lemon", "grape",  "jujube"};
#define NKEYS (sizeof keys / sizeof keys[0])
static int value[NKEYS];
static int released;

static int key_cmp(const void *a, const void *b) { return strcmp(a, b); }
static void data_release(void *data) {
    (void)data;
    released++;
}

static const char *prev_key;
static int visited;
static int check_order(const void *key, void *data) {
    (void)data;
    CHECK(!prev_key || strcmp(prev_key, key) < 0);
    prev_key = key;
    visited++;
    return 1;
}

static size_t index_of(const char *key) {
    size_t i;
    for (i = 0; i < NKEYS; i++)
        if (strcmp(keys[i], key) == 0)
            return i;
    return NKEYS;
}

static void exercise(dict *d) {
    size_t i;
    void *data;
    dict_itor *it;

    /* Insert, refuse a second insert of a present key, find everything. */
    for (i = 0; i < NKEYS; i++) {
        value[i] = (int)i;
        CHECK(d->insert(d->object, (void *)keys[i], &value[i], false) == 0);
    }
    CHECK(d->insert(d->object, (void *)"kiwi", &value[0], false) == 1);
    CHECK(d->count(d->object) == NKEYS);
    for (i = 0; i < NKEYS; i++)
        CHECK(d->search(d->object, keys[i]) == &value[i]);
    CHECK(d->search(d->object, "quince") == NULL);
    CHECK(d->csearch(d->object, "fig") == &value[index_of("fig")]);

    /* Probe: a present key reports its data, an absent one is added. */
    data = NULL;
    CHECK(d->probe(d->object, (void *)"lemon", &data) == 0);
    CHECK(data == &value[index_of("lemon")]);
    data = &value[0];
    CHECK(d->probe(d->object, (void *)"quince", &data) == 1);
    CHECK(d->count(d->object) == NKEYS + 1);

    /* Walk: ascending key order. */
    prev_key = NULL;
    visited = 0;
    d->walk(d->object, check_order);
    CHECK(visited == (int)NKEYS + 1);

    /* Iterate with a generic iterator. */
    it = d->itor_new(d->object);
    CHECK(it != NULL);
    if (it) {
        const char *first = NULL;
        int steps = 0;
        CHECK(it->valid(it->object));
        first = it->key(it->object);
        CHECK(first && strcmp(first, "apple") == 0);
        for (; it->valid(it->object); it->next(it->object))
            steps++;
        CHECK(steps == (int)NKEYS + 1);
        CHECK(it->last(it->object) && strcmp(it->key(it->object), "quince") == 0);
        CHECK(it->prevn(it->object, 2) && strcmp(it->key(it->object), "lemon") == 0);
        CHECK(it->search(it->object, "cherry") == 1);
        CHECK(it->data(it->object) == &value[index_of("cherry")]);
        CHECK(it->set_data(it->object, &value[0], false) == 0);
        CHECK(d->search(d->object, "cherry") == &value[0]);
        CHECK(it->search(it->object, "pear") == 0 && !it->valid(it->object));
        CHECK(it->set_data(it->object, &value[0], false) == -1);
        /* Optional operations are tested for before use. */
        if (it->remove)
            printf("this dictionary's iterators can remove entries\n");
        else
            printf("this dictionary's iterators cannot remove entries\n");
        dict_itor_free(it);
    }

    /* Remove every other key, with the data going to the deleter. */
    released = 0;
    for (i = 0; i < NKEYS; i += 2)
        CHECK(d->remove(d->object, keys[i], true) == 0);
    CHECK(released == (int)(NKEYS + 1) / 2);
    CHECK(d->remove(d->object, keys[0], true) == -1);
    CHECK(d->count(d->object) == NKEYS + 1 - (NKEYS + 1) / 2);
    for (i = 0; i < NKEYS; i++)
        CHECK((d->search(d->object, keys[i]) != NULL) == (i % 2 == 1));

    prev_key = NULL;
    visited = 0;
    d->walk(d->object, check_order);
    CHECK(visited == (int)d->count(d->object));
}

int main(void) {
    size_t left;
    dict *d = pr_dict_new(key_cmp, NULL, data_release);
    if (!d) {
        fputs("generic_dict: out of memory\n", stderr);
        return 1;
    }
    exercise(d);
    left = d->count(d->object);
    released = 0;
    dict_free(d, true);
    CHECK(released == (int)left);

    if (failures) {
        fprintf(stderr, "generic_dict: %d checks failed\n", failures);
        return 1;
    }
    printf("generic_dict: all checks passed\n");
    return 0;
}
