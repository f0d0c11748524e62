/* SPDX-License-Identifier: MIT */
/*
 * word_freq - count the words of a text with a path-reduction tree.
 *
 *     word_freq [-n N] [-p PREFIX] [FILE]
 *
 * Reads FILE (or standard input when FILE is absent or "-"), splits it into
 * words (runs of letters, with inner apostrophes, folded to lower case),
 * drops a few very common words, and prints the N most frequent words
 * (default 10), the words starting with PREFIX if one is given, the first
 * and last words in alphabetical order, and the shape of the tree.
 *
 * What it shows of the pr_tree API:
 *  - keys that the tree owns: malloc'd strings with a strcmp comparator,
 *    released by the key deleter, counters released by the data deleter;
 *  - counting with pr_tree_probe (find or add in one descent);
 *  - pr_tree_remove handing the removed key and counter to the deleters;
 *  - pr_tree_walk visiting the entries in key order;
 *  - an iterator: first/last, prefix search with pr_itor_search_ge;
 *  - the shape statistics, and pr_tree_destroy releasing everything.
 */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pr_tree.h"

#define MAX_WORD 64 /* longer words are cut to MAX_WORD - 1 letters */

static int word_cmp(const void *a, const void *b) { return strcmp(a, b); }

/* Reads the next word into buf; 0 at the end of the input. */
static int next_word(FILE *in, char *buf) {
    int c;
    size_t len = 0;
    while ((c = getc(in)) != EOF && !isalpha(c))
        ;
    while (c != EOF) {
        if (isalpha(c)) {
            if (len < MAX_WORD - 1)
                buf[len++] = (char)tolower(c);
        } else if (c == '\'') {
            /* An apostrophe belongs to the word only between letters. */
            int d = getc(in);
            if (d == EOF || !isalpha(d)) {
                c = d;
                break;
            }
            if (len < MAX_WORD - 2)
                buf[len++] = '\'';
            ungetc(d, in);
        } else {
            break;
        }
        c = getc(in);
    }
    buf[len] = '\0';
    return len > 0;
}

/* One entry of the ranking, filled by the walk. */
struct entry {
    const char *word;
    unsigned long count;
};

static struct entry *entries;
static size_t nentries;

static int collect(const void *key, void *data) {
    entries[nentries].word = key;
    entries[nentries].count = *(unsigned long *)data;
    nentries++;
    return 1;
}

/* More frequent first; equal counts in alphabetical order. */
static int by_count(const void *a, const void *b) {
    const struct entry *x = a, *y = b;
    if (x->count != y->count)
        return x->count < y->count ? 1 : -1;
    return strcmp(x->word, y->word);
}

static void usage(void) {
    fprintf(stderr, "usage: word_freq [-n N] [-p PREFIX] [FILE]\n");
    exit(2);
}

int main(int argc, char **argv) {
    static const char *const stop_words[] = {"the", "a", "and", "of", "to", "in", "is", "it"};
    unsigned long top = 10, total = 0;
    const char *prefix = NULL, *path = NULL;
    char word[MAX_WORD];
    char *spare_key = NULL;
    unsigned long *spare_count = NULL;
    size_t removed = 0, i;
    FILE *in = stdin;
    pr_tree *tree;
    pr_itor *it;

    for (i = 1; i < (size_t)argc; i++) {
        if (strcmp(argv[i], "-n") == 0 && i + 1 < (size_t)argc) {
            char *end;
            top = strtoul(argv[++i], &end, 10);
            if (*end != '\0')
                usage();
        } else if (strcmp(argv[i], "-p") == 0 && i + 1 < (size_t)argc) {
            prefix = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            usage();
        } else if (!path) {
            path = argv[i];
        } else {
            usage();
        }
    }
    if (path && strcmp(path, "-") != 0) {
        in = fopen(path, "r");
        if (!in) {
            perror(path);
            return 1;
        }
    }

    /* The tree owns its keys and counters: both go to free() whenever the
     * tree drops an entry with del set. */
    tree = pr_tree_new(word_cmp, free, free);
    if (!tree) {
        fputs("word_freq: out of memory\n", stderr);
        return 1;
    }

    /* Count. The probe finds the word or adds the spare entry in a single
     * descent; a spare that was added is replaced for the next word. */
    while (next_word(in, word)) {
        void *data;
        int rv;
        if (!spare_key) {
            spare_key = malloc(MAX_WORD);
            spare_count = malloc(sizeof *spare_count);
            if (!spare_key || !spare_count)
                goto oom;
            *spare_count = 0;
        }
        strcpy(spare_key, word);
        data = spare_count;
        rv = pr_tree_probe(tree, spare_key, &data);
        if (rv < 0)
            goto oom;
        ++*(unsigned long *)data;
        if (rv == 1) { /* the spare is the tree's now */
            spare_key = NULL;
            spare_count = NULL;
        }
        total++;
    }
    free(spare_key);
    free(spare_count);
    if (in != stdin)
        fclose(in);

    /* Drop the stop words; the tree frees their keys and counters. */
    for (i = 0; i < sizeof stop_words / sizeof stop_words[0]; i++)
        if (pr_tree_remove(tree, stop_words[i], 1) == 0)
            removed++;

    printf("%lu words, %lu distinct; %lu common words left out\n", total,
           (unsigned long)(pr_tree_count(tree) + removed), (unsigned long)removed);

    /* Rank: walk the tree in key order into an array, then sort by count. */
    entries = malloc((pr_tree_count(tree) + 1) * sizeof *entries);
    if (!entries)
        goto oom;
    pr_tree_walk(tree, collect);
    qsort(entries, nentries, sizeof *entries, by_count);
    printf("\nmost frequent:\n");
    for (i = 0; i < nentries && i < top; i++)
        printf("%6lu  %s\n", entries[i].count, entries[i].word);
    free(entries);

    /* The iterator: alphabetical ends, and a prefix range. */
    it = pr_itor_new(tree);
    if (!it)
        goto oom;
    printf("\nalphabetically first:");
    for (i = 0, pr_itor_first(it); i < 5 && pr_itor_valid(it); i++, pr_itor_next(it))
        printf(" %s", (const char *)pr_itor_key(it));
    printf("\nalphabetically last: ");
    for (i = 0, pr_itor_last(it); i < 5 && pr_itor_valid(it); i++, pr_itor_prev(it))
        printf(" %s", (const char *)pr_itor_key(it));
    printf("\n");
    if (prefix) {
        const size_t plen = strlen(prefix);
        printf("\nstarting with \"%s\":", prefix);
        for (pr_itor_search_ge(it, prefix);
             pr_itor_valid(it) && strncmp(pr_itor_key(it), prefix, plen) == 0; pr_itor_next(it))
            printf(" %s(%lu)", (const char *)pr_itor_key(it), *(const unsigned long *)pr_itor_cdata(it));
        printf("\n");
    }
    pr_itor_destroy(it);

    printf("\ntree: count %lu, height %lu, min height %lu, path length %lu\n",
           (unsigned long)pr_tree_count(tree), (unsigned long)pr_tree_height(tree),
           (unsigned long)pr_tree_mheight(tree), (unsigned long)pr_tree_pathlen(tree));

    pr_tree_destroy(tree, 1);
    return 0;

oom:
    fputs("word_freq: out of memory\n", stderr);
    return 1;
}
