/* SPDX-License-Identifier: MIT */
/* A ledger of payments by day, each struct keeping the total of its own
 * subtree: sums up to a day and "the day the running total reaches x" in
 * O(log n), with the totals kept by the tree's recompute callback. */
#include <stdio.h>

#include <pr_link.h>

struct payment {
    int day;
    long amount;
    long total; /* amount of every payment in this node's subtree */
    struct pr_link link;
};

static struct payment *of(const struct pr_link *l) {
    return pr_container_of(l, struct payment, link);
}

static long total(const struct pr_link *l) { return l ? of(l)->total : 0; }

static void recompute(struct pr_link *l) {
    of(l)->total = total(l->llink) + of(l)->amount + total(l->rlink);
}

static int by_day(const struct pr_link *a, const struct pr_link *b) {
    return (of(a)->day > of(b)->day) - (of(a)->day < of(b)->day);
}

/* The sum of the payments made before `day`. */
static long paid_before(const struct pr_root *root, int day) {
    long sum = 0;
    const struct pr_link *l = root->node;
    while (l) {
        if (of(l)->day < day) {
            sum += total(l->llink) + of(l)->amount;
            l = l->rlink;
        } else {
            l = l->llink;
        }
    }
    return sum;
}

/* The first payment at which the running total reaches `x`, or NULL. */
static struct payment *reaching(const struct pr_root *root, long x) {
    struct pr_link *l = root->node;
    while (l) {
        if (x <= total(l->llink)) {
            l = l->llink;
            continue;
        }
        x -= total(l->llink);
        if (x <= of(l)->amount)
            return of(l);
        x -= of(l)->amount;
        l = l->rlink;
    }
    return NULL;
}

int main(void) {
    static struct payment p[] = {{12, 300, 0, {0}}, {3, 120, 0, {0}}, {7, 80, 0, {0}},
                                 {20, 500, 0, {0}}, {1, 50, 0, {0}},  {15, 250, 0, {0}}};
    struct pr_root root = PR_ROOT_INIT;
    size_t i;
    for (i = 0; i < sizeof p / sizeof p[0]; ++i)
        pr_link_add_augmented(&root, &p[i].link, by_day, recompute);

    printf("%zu payments, %ld in all\n", pr_link_count(&root), total(root.node));
    printf("paid before day 13: %ld\n", paid_before(&root, 13));
    printf("the total reaches 500 on day %d\n", reaching(&root, 500)->day);

    /* Day 7's payment was 80 too little: change it, then redo its path. */
    p[2].amount += 80;
    pr_link_propagate(&p[2].link, recompute);
    printf("after the correction: %ld in all, 500 reached on day %d\n", total(root.node),
           reaching(&root, 500)->day);

    pr_link_remove_augmented(&root, &p[0].link, recompute); /* day 12 refunded */
    printf("after the refund: %ld in all, paid before day 13: %ld\n", total(root.node),
           paid_before(&root, 13));
    printf("the total reaches 2000 %s\n", reaching(&root, 2000) ? "at last" : "never");
    return 0;
}
