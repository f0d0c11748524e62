// SPDX-License-Identifier: MIT
// Safe mode of the intrusive trees: each misuse a link can detect by knowing
// whether it is linked, and in which tree, ends the program with one line
// naming the call and the fault. This program compiles the C tree's source
// itself with PRTREE_SAFE_LINKS=1 (see tests/CMakeLists.txt), so the checks
// are tested whatever build type the library has.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "pr_link.h"

namespace {

struct item {
    int id;
    pr_link link;
};

int by_id(const pr_link *a, const pr_link *b) {
    const int x = pr_container_of(a, item, link)->id, y = pr_container_of(b, item, link)->id;
    return (x > y) - (x < y);
}

// Two trees of five items each, ids 0..4 and 10..14, and one item in none.
struct two_trees {
    item in_a[5], in_b[5], loose;
    pr_root a = PR_ROOT_INIT, b = PR_ROOT_INIT;
    two_trees() {
        for (int i = 0; i < 5; ++i) {
            in_a[i].id = i;
            in_b[i].id = 10 + i;
            EXPECT_EQ(pr_link_add(&a, &in_a[i].link, by_id), nullptr);
            EXPECT_EQ(pr_link_add(&b, &in_b[i].link, by_id), nullptr);
        }
        loose.id = 99;
    }
};

TEST(SafeLinksDeathTest, CMisuseAborts) {
    struct Case {
        const char *name;
        const char *message;
        void (*misuse)(two_trees &);
    };
    const Case cases[] = {
        {"remove twice", "^pr_link_remove: the link is in no tree \\(removed already",
         [](two_trees &t) {
             pr_link_remove(&t.a, &t.in_a[2].link);
             pr_link_remove(&t.a, &t.in_a[2].link);
         }},
        {"remove a zeroed link never inserted", "^pr_link_remove: the link is in no tree",
         [](two_trees &t) { pr_link_remove(&t.a, &t.loose.link); }},
        {"remove through the wrong tree", "^pr_link_remove: the link is in another tree",
         [](two_trees &t) { pr_link_remove(&t.a, &t.in_b[0].link); }},
        {"remove the root through the wrong tree", "^pr_link_remove: the link is in another tree",
         [](two_trees &t) { pr_link_remove(&t.b, t.a.node); }},
        {"augmented remove twice", "^pr_link_remove_augmented: the link is in no tree",
         [](two_trees &t) {
             pr_link_remove(&t.a, &t.in_a[1].link);
             pr_link_remove_augmented(&t.a, &t.in_a[1].link, [](pr_link *) {});
         }},
        {"add a link that is in another tree", "^pr_link_add: the link is still in a tree",
         [](two_trees &t) { pr_link_add(&t.b, &t.in_a[3].link, by_id); }},
        {"augmented add of a link in another tree",
         "^pr_link_add_augmented: the link is still in a tree",
         [](two_trees &t) {
             pr_link_add_augmented(&t.b, &t.in_a[4].link, by_id, [](pr_link *) {});
         }},
        {"insert a link that is in another tree", "^pr_link_insert: the link is still in a tree",
         [](two_trees &t) {
             pr_root empty = PR_ROOT_INIT;
             pr_link_insert(&empty, nullptr, &empty.node, &t.in_a[0].link);
         }},
        {"insert a stale link after clear", "^pr_link_insert: the link is still in a tree",
         [](two_trees &t) {
             pr_link_clear(&t.a);
             pr_link_insert(&t.a, nullptr, &t.a.node, &t.in_a[0].link);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                two_trees t;
                c.misuse(t);
            },
            c.message);
    }
}

// What the checks must let through: a removed link goes in again, in this
// tree or another; a cleared tree's links go in again once reset.
TEST(SafeLinks, CorrectUseGoesThrough) {
    two_trees t;
    pr_link_remove(&t.a, &t.in_a[2].link);
    EXPECT_EQ(t.in_a[2].link.lweight, 0u);
    EXPECT_EQ(t.in_a[2].link.rweight, 0u);
    EXPECT_EQ(pr_link_add(&t.b, &t.in_a[2].link, by_id), nullptr);
    pr_link_remove(&t.b, &t.in_a[2].link);
    EXPECT_EQ(pr_link_add(&t.a, &t.in_a[2].link, by_id), nullptr);
    EXPECT_EQ(pr_link_count(&t.a), 5u);

    pr_link *pos, *n;
    pr_link_postorder_for_each_safe(pos, n, &t.b) {
        pr_link_init(pos);
    }
    pr_link_clear(&t.b);
    for (item &it : t.in_b)
        EXPECT_EQ(pr_link_add(&t.a, &it.link, by_id), nullptr);
    EXPECT_EQ(pr_link_count(&t.a), 10u);
    EXPECT_EQ(pr_link_verify(&t.a, by_id), 1);

    // The C initialiser and zeroed memory (as a C program gets it from
    // calloc) are the unlinked state too.
    pr_link fresh = PR_LINK_INIT;
    EXPECT_EQ(fresh.lweight, 0u);
    EXPECT_EQ(fresh.rweight, 0u);
    item *zeroed = static_cast<item *>(std::calloc(1, sizeof(item)));
    ASSERT_NE(zeroed, nullptr);
    zeroed->id = 50;
    EXPECT_EQ(pr_link_add(&t.a, &zeroed->link, by_id), nullptr);
    pr_link_remove(&t.a, &zeroed->link);
    std::free(zeroed);
}

}  // namespace
