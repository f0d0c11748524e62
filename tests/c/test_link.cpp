// SPDX-License-Identifier: MIT
// The intrusive C tree of pr_link.h: comparisons per level, order
// statistics, verification, a struct in two trees, and the post-order walk
// that frees as it goes (run under ASan to see a use after free). Its
// shapes, for the caller's own descent and pr_link_add, and removal without
// comparing are tested with every front end (core/test_shapes.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "pr_link.h"
#include "support.hpp"

using namespace support;

namespace {

struct item {
    intptr_t id;
    pr_link by_id;
    intptr_t deadline;
    pr_link by_deadline;
};

item *of_id(const pr_link *l) { return pr_container_of(l, item, by_id); }
item *of_deadline(const pr_link *l) { return pr_container_of(l, item, by_deadline); }

long compare_calls;

int cmp_id(const pr_link *a, const pr_link *b) {
    ++compare_calls;
    const intptr_t x = of_id(a)->id, y = of_id(b)->id;
    return (x > y) - (x < y);
}

int cmp_deadline(const pr_link *a, const pr_link *b) {
    const item *x = of_deadline(a), *y = of_deadline(b);
    if (x->deadline != y->deadline)
        return x->deadline < y->deadline ? -1 : 1;
    return (x->id > y->id) - (x->id < y->id);  // ties broken by id
}

int cmp_key_id(const void *key, const pr_link *stored) {
    const intptr_t x = *static_cast<const intptr_t *>(key), y = of_id(stored)->id;
    return (x > y) - (x < y);
}

// The kernel-style insertion a user writes: descend, then link.
bool insert_by_hand(pr_root *root, item *it) {
    pr_link **slot = &root->node, *parent = nullptr;
    while (*slot) {
        parent = *slot;
        const intptr_t at = of_id(parent)->id;
        if (it->id == at)
            return false;
        slot = it->id < at ? &parent->llink : &parent->rlink;
    }
    pr_link_insert(root, parent, slot, &it->by_id);
    return true;
}

// The shape of the tree, from the post-order walk.
std::string shape(const pr_root *root) {
    std::vector<intptr_t> post;
    for (pr_link *n = pr_link_first_postorder(root); n; n = pr_link_next_postorder(n))
        post.push_back(of_id(n)->id);
    return shape_from_postorder(post, 0, post.size());
}

// Items with ids 0..n-1 held by a vector that never reallocates.
struct pool {
    std::vector<item> items;
    explicit pool(size_t n) : items(n) {
        for (size_t i = 0; i < n; ++i) {
            items[i].id = intptr_t(i);
            items[i].deadline = intptr_t((i * 7919) % 1000);
        }
    }
    item *at(intptr_t id) { return &items[size_t(id)]; }
};

std::vector<intptr_t> ids_in_order(const pr_root *root) {
    std::vector<intptr_t> ids;
    for (pr_link *n = pr_link_first(root); n; n = pr_link_next(n))
        ids.push_back(of_id(n)->id);
    return ids;
}

// One comparison per level on the way down, none on the way up, as the keyed
// module's insertion makes.
TEST(Link, AddAndFindCompareOncePerLevel) {
    pool p(9);
    pr_root root = PR_ROOT_INIT;
    for (intptr_t k = 1; k <= 7; ++k)
        pr_link_add(&root, &p.at(k)->by_id, cmp_id);  // the perfect tree at 4
    ASSERT_EQ(shape(&root), "4(2(1,3),6(5,7))");
    compare_calls = 0;
    pr_link_add(&root, &p.at(8)->by_id, cmp_id);  // 4, 6, 7, then below 7
    EXPECT_EQ(compare_calls, 3);
    compare_calls = 0;
    pr_link_add(&root, &p.at(0)->by_id, cmp_id);  // 4, 2, 1
    EXPECT_EQ(compare_calls, 3);
    long key_calls = 0;
    struct counter {
        static long *&calls() {
            static long *c;
            return c;
        }
        static int cmp(const void *key, const pr_link *stored) {
            ++*calls();
            return cmp_key_id(key, stored);
        }
    };
    counter::calls() = &key_calls;
    const intptr_t four = 4, three = 3;
    EXPECT_EQ(pr_link_find(&root, &four, counter::cmp), &p.at(4)->by_id);
    EXPECT_EQ(key_calls, 1);
    EXPECT_EQ(pr_link_find(&root, &three, counter::cmp), &p.at(3)->by_id);
    EXPECT_EQ(key_calls, 1 + 3);
}

TEST(Link, PresentKeyIsNotInsertedTwice) {
    pool p(4);
    item dup = p.items[2];
    pr_root root = PR_ROOT_INIT;
    for (item &it : p.items)
        pr_link_add(&root, &it.by_id, cmp_id);
    EXPECT_EQ(pr_link_add(&root, &dup.by_id, cmp_id), &p.at(2)->by_id);
    EXPECT_FALSE(insert_by_hand(&root, &dup));
    EXPECT_EQ(pr_link_count(&root), 4u);
    EXPECT_TRUE(pr_link_verify(&root, cmp_id));
}

TEST(Link, RemovingDownToEmpty) {
    pool p(3);
    pr_root root = PR_ROOT_INIT;
    for (item &it : p.items)
        insert_by_hand(&root, &it);
    pr_link_remove(&root, &p.at(1)->by_id);  // the root, two children
    EXPECT_EQ(shape(&root), "2(0,-)");       // equal sides: the right child rises
    pr_link_remove(&root, &p.at(2)->by_id);
    pr_link_remove(&root, &p.at(0)->by_id);
    EXPECT_EQ(root.node, nullptr);
    EXPECT_EQ(pr_link_count(&root), 0u);
    EXPECT_TRUE(pr_link_verify(&root, cmp_id));
    // A removed node goes back in like a new one.
    insert_by_hand(&root, p.at(1));
    EXPECT_EQ(shape(&root), "1");
}

TEST(Link, NavigationAndLookup) {
    pr_root empty = PR_ROOT_INIT;
    EXPECT_EQ(pr_link_first(&empty), nullptr);
    EXPECT_EQ(pr_link_last(&empty), nullptr);
    EXPECT_EQ(pr_link_select(&empty, 0), nullptr);
    EXPECT_EQ(pr_link_first_postorder(&empty), nullptr);
    EXPECT_EQ(pr_link_height(&empty), 0u);
    EXPECT_TRUE(pr_link_verify(&empty, cmp_id));

    pool p(50);
    pr_root root = PR_ROOT_INIT;
    for (intptr_t i = 0; i < 50; ++i)
        insert_by_hand(&root, p.at((i * 17) % 50));  // a permutation of 0..49
    EXPECT_EQ(of_id(pr_link_first(&root))->id, 0);
    EXPECT_EQ(of_id(pr_link_last(&root))->id, 49);
    std::vector<intptr_t> backwards;
    for (pr_link *n = pr_link_last(&root); n; n = pr_link_prev(n))
        backwards.push_back(of_id(n)->id);
    for (intptr_t i = 0; i < 50; ++i) {
        EXPECT_EQ(backwards[size_t(49 - i)], i);
        EXPECT_EQ(pr_link_find(&root, &i, cmp_key_id), &p.at(i)->by_id);
    }
    const intptr_t absent = 50;
    EXPECT_EQ(pr_link_find(&root, &absent, cmp_key_id), nullptr);
}

TEST(Link, SelectAndRankAreInverse) {
    pool p(200);
    pr_root root = PR_ROOT_INIT;
    std::mt19937 rng(7);
    std::vector<intptr_t> order(200);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = intptr_t(i);
    std::shuffle(order.begin(), order.end(), rng);
    for (intptr_t k : order)
        insert_by_hand(&root, p.at(k));
    for (intptr_t k = 0; k < 200; k += 2)  // keep the odd ids: 1, 3, ...
        pr_link_remove(&root, &p.at(k)->by_id);
    ASSERT_EQ(pr_link_count(&root), 100u);
    for (size_t k = 0; k < 100; ++k) {
        pr_link *n = pr_link_select(&root, k);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(of_id(n)->id, intptr_t(2 * k + 1));
        EXPECT_EQ(pr_link_rank(n), k);
    }
    EXPECT_EQ(pr_link_select(&root, 100), nullptr);
    EXPECT_EQ(pr_link_select(&root, SIZE_MAX), nullptr);
}

// Each corruption of a sound tree must be seen; the order check only with a
// comparator.
TEST(Link, VerifySeesEachKindOfDamage) {
    struct Case {
        const char *what;
        void (*damage)(pool &, pr_root &);
        bool seen_without_compare;
    } cases[] = {
        {"left counter", [](pool &, pr_root &r) { ++r.node->llink->lweight; }, true},
        {"root's right counter", [](pool &, pr_root &r) { --r.node->rweight; }, true},
        {"counters add up, split wrong",
         [](pool &, pr_root &r) {
             ++r.node->llink->lweight;
             --r.node->llink->rweight;
         },
         true},
        {"parent link", [](pool &, pr_root &r) { r.node->rlink->parent = r.node->llink; }, true},
        {"root has a parent", [](pool &p, pr_root &r) { r.node->parent = &p.at(0)->by_id; }, true},
        {"keys out of order", [](pool &, pr_root &r) { std::swap(of_id(r.node)->id, of_id(r.node->llink)->id); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pool p(15);
        pr_root root = PR_ROOT_INIT;
        for (item &it : p.items)
            insert_by_hand(&root, &it);
        ASSERT_TRUE(pr_link_verify(&root, cmp_id));
        c.damage(p, root);
        EXPECT_FALSE(pr_link_verify(&root, cmp_id));
        EXPECT_EQ(pr_link_verify(&root, nullptr), c.seen_without_compare ? 0 : 1);
    }
}

// One struct, two trees: removing it from one leaves the other untouched.
TEST(Link, AStructInTwoTreesAtOnce) {
    pool p(64);
    pr_root by_id = PR_ROOT_INIT, by_deadline = PR_ROOT_INIT;
    for (item &it : p.items) {
        pr_link_add(&by_id, &it.by_id, cmp_id);
        pr_link_add(&by_deadline, &it.by_deadline, cmp_deadline);
    }
    for (intptr_t k = 0; k < 64; k += 3)
        pr_link_remove(&by_deadline, &p.at(k)->by_deadline);
    EXPECT_TRUE(pr_link_verify(&by_id, cmp_id));
    EXPECT_TRUE(pr_link_verify(&by_deadline, cmp_deadline));
    EXPECT_EQ(pr_link_count(&by_id), 64u);
    EXPECT_EQ(pr_link_count(&by_deadline), 64u - 22u);
    std::vector<intptr_t> all(64);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = intptr_t(i);
    EXPECT_EQ(ids_in_order(&by_id), all);
    const item *prev = nullptr;
    for (pr_link *n = pr_link_first(&by_deadline); n; n = pr_link_next(n)) {
        const item *it = of_deadline(n);
        EXPECT_NE(it->id % 3, 0);
        if (prev) {
            EXPECT_LT(cmp_deadline(&prev->by_deadline, &it->by_deadline), 0);
        }
        prev = it;
    }
}

// Freeing each node as the walk hands it over; the order is the keyed
// module's post-order (left subtree, right subtree, node), which with the
// ids pins the shape.
TEST(Link, PostorderWalkFreesAsItGoes) {
    std::vector<intptr_t> order;
    for (intptr_t i = 0; i < 300; ++i)
        order.push_back((i * 131) % 300);
    pr_root root = PR_ROOT_INIT;
    for (intptr_t k : order) {
        // Zeroed, as a link must be before it goes in under safe mode.
        item *it = static_cast<item *>(std::calloc(1, sizeof(item)));
        ASSERT_NE(it, nullptr);
        it->id = k;
        insert_by_hand(&root, it);
    }
    std::vector<intptr_t> freed;
    pr_link *pos, *n;
    pr_link_postorder_for_each_safe(pos, n, &root) {
        item *it = of_id(pos);
        freed.push_back(it->id);
        std::free(it);
    }
    pr_link_clear(&root);
    EXPECT_EQ(root.node, nullptr);
    EXPECT_EQ(shape_from_postorder(freed, 0, freed.size()), shape_after_inserts(order));
}

// Caught in every build, however the library was built: every removal
// leaves both counters 0, which no link in a tree has. Left alone, removing a
// zeroed link spliced the whole tree out, and a second removal corrupted it.
TEST(LinkDeathTest, RemovingALinkInNoTreeAborts) {
    struct Case {
        const char *name;
        void (*misuse)(pr_root *root, pool &p);
    };
    const Case cases[] = {
        {"removed twice",
         [](pr_root *root, pool &p) {
             pr_link_remove(root, &p.at(3)->by_id);
             pr_link_remove(root, &p.at(3)->by_id);
         }},
        {"zeroed, never inserted",
         [](pr_root *root, pool &) {
             item loose{};
             pr_link_remove(root, &loose.by_id);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                pool p(10);
                pr_root root = PR_ROOT_INIT;
                for (item &it : p.items)
                    pr_link_add(&root, &it.by_id, cmp_id);
                c.misuse(&root, p);
            },
            "^pr_link_remove: the link is in no tree \\(removed already, or never inserted\\)");
    }
}

TEST(Link, ShapeMeasures) {
    pool p(7);
    pr_root root = PR_ROOT_INIT;
    for (item &it : p.items)
        insert_by_hand(&root, &it);
    EXPECT_EQ(shape(&root), "3(1(0,2),5(4,6))");
    EXPECT_EQ(pr_link_height(&root), 2u);
    EXPECT_EQ(pr_link_pathlen(&root), 10u);
}

static_assert(sizeof(pr_link) == PR_LINK_SIZE, "the link is four pointers' worth");

}  // namespace
