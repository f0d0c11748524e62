/* SPDX-License-Identifier: MIT */
/* Jobs that sit in two intrusive trees at once: one by id, for lookups, and
 * one by deadline, for "what is due next" and "the 10th earliest deadline".
 * The trees link the jobs' own pr_link members: nothing is allocated by the
 * library, and removing a job from a tree needs no search. Build with
 *     cc deadlines.c $(pkg-config --cflags --libs prtree)
 */
#include <pr_link.h>

#include <stdio.h>
#include <stdlib.h>

struct job {
    int id;
    int deadline;
    struct pr_link by_id;
    struct pr_link by_deadline;
};

#define JOB_BY_ID(l) pr_container_of(l, struct job, by_id)
#define JOB_BY_DEADLINE(l) pr_container_of(l, struct job, by_deadline)

/* Deadlines may repeat: ties go by id, so that the order is strict. */
static int cmp_deadline(const struct pr_link *a, const struct pr_link *b) {
    const struct job *x = JOB_BY_DEADLINE(a), *y = JOB_BY_DEADLINE(b);
    if (x->deadline != y->deadline)
        return x->deadline < y->deadline ? -1 : 1;
    return (x->id > y->id) - (x->id < y->id);
}

/* Insertion by id the kernel's way: our own descent, then one call that
 * links the job and rebalances. */
static int add_by_id(struct pr_root *root, struct job *j) {
    struct pr_link **slot = &root->node, *parent = NULL;
    while (*slot) {
        const struct job *at = JOB_BY_ID(*slot);
        parent = *slot;
        if (j->id == at->id)
            return 0; /* already there */
        slot = j->id < at->id ? &parent->llink : &parent->rlink;
    }
    pr_link_insert(root, parent, slot, &j->by_id);
    return 1;
}

static struct job *find_by_id(const struct pr_root *root, int id) {
    const struct pr_link *l = root->node;
    while (l) {
        const struct job *at = JOB_BY_ID(l);
        if (id == at->id)
            return JOB_BY_ID(l);
        l = id < at->id ? l->llink : l->rlink;
    }
    return NULL;
}

int main(void) {
    struct pr_root by_id = PR_ROOT_INIT, by_deadline = PR_ROOT_INIT;
    struct pr_link *pos, *next;
    struct job *j;
    int i;

    /* 30 jobs with ids 100..129 and deadlines scattered over 0..96. */
    for (i = 0; i < 30; i++) {
        j = malloc(sizeof *j);
        if (!j) {
            perror("malloc");
            return 1;
        }
        j->id = 100 + i;
        j->deadline = (i * 37) % 97;
        add_by_id(&by_id, j);
        pr_link_add(&by_deadline, &j->by_deadline, cmp_deadline);
    }
    printf("%zu jobs, earliest deadline %d (job %d)\n", pr_link_count(&by_deadline),
           JOB_BY_DEADLINE(pr_link_first(&by_deadline))->deadline,
           JOB_BY_DEADLINE(pr_link_first(&by_deadline))->id);

    /* The 10th earliest deadline: select counts from 0. */
    j = JOB_BY_DEADLINE(pr_link_select(&by_deadline, 9));
    printf("10th earliest deadline: %d (job %d)\n", j->deadline, j->id);

    /* Job 108 is done: out of the deadline tree, no search needed there. */
    j = find_by_id(&by_id, 108);
    printf("job 108 had deadline %d, place %zu\n", j->deadline,
           pr_link_rank(&j->by_deadline) + 1);
    pr_link_remove(&by_deadline, &j->by_deadline);
    j = JOB_BY_DEADLINE(pr_link_select(&by_deadline, 9));
    printf("10th earliest deadline now: %d (job %d)\n", j->deadline, j->id);

    printf("the next five due:");
    pos = pr_link_first(&by_deadline);
    for (i = 0; i < 5 && pos; i++, pos = pr_link_next(pos))
        printf(" %d@%d", JOB_BY_DEADLINE(pos)->id, JOB_BY_DEADLINE(pos)->deadline);
    printf("\n");

    if (!pr_link_verify(&by_id, NULL) || !pr_link_verify(&by_deadline, cmp_deadline))
        return 1;

    /* Every job is still in the id tree: free them all from there, in
     * post-order, which never reads a job after handing it over. */
    pr_link_postorder_for_each_safe(pos, next, &by_id) {
        free(JOB_BY_ID(pos));
    }
    pr_link_clear(&by_id);
    pr_link_clear(&by_deadline);
    printf("all freed\n");
    return 0;
}
