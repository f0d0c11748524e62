// SPDX-License-Identifier: MIT
// The generic dictionary and iterator records made by pr_dict_new and
// pr_dict_itor_new, driven only through their slots.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

using namespace support;

namespace {


// The visitor receives only a key and its data, with no context argument, so the keys it sees are
// gathered here. SetUp clears the list for each test.
std::vector<intptr_t> walked;
// Returns 1 to keep the walk going; the walk test expects every key to arrive.
int collect(const void *key, void *) {
    walked.push_back(I(key));
    return 1;
}

// Starts each test with keys 1 to 7, each holding ten times its key as data, so key 3 holds 30.
// Every slot takes the object as its first argument.
class Dict : public ::testing::Test {
protected:
    void SetUp() override {
        // The logs outlive a single test, so entries left by an earlier one would break the exact
        // comparisons.
        events.clear();
        walked.clear();
        d = pr_dict_new(int_cmp, log_key, log_data);
        ASSERT_NE(d, nullptr);
        for (intptr_t k : {4, 2, 6, 1, 3, 5, 7})
            ASSERT_EQ(d->insert(d->object, K(k), K(10 * k), false), 0);
    }
    // Runs even when SetUp fails an assertion; d may then be null, which dict_free accepts.
    void TearDown() override { dict_free(d, false); }
    dict *d = nullptr;
};

}  // namespace

TEST_F(Dict, SlotsReachTheTreeOperations) {
    // The object is the tree itself, so slot results can be checked against direct calls on the
    // same data.
    pr_tree *tree = static_cast<pr_tree *>(d->object);
    EXPECT_EQ(d->count(d->object), 7u);
    EXPECT_EQ(d->count(d->object), pr_tree_count(tree));
    EXPECT_EQ(d->search(d->object, K(3)), K(30));
    EXPECT_EQ(d->csearch(d->object, K(3)), K(30));
    EXPECT_EQ(d->search(d->object, K(9)), nullptr);

    // Without overwrite an existing key is refused with 1 and nothing is logged. With overwrite
    // the call returns 0 and the old entry goes to the deleters, key before data.
    EXPECT_EQ(d->insert(d->object, K(3), K(31), false), 1);
    EXPECT_EQ(d->insert(d->object, K(3), K(32), true), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"k3", "d30"}));
    EXPECT_EQ(pr_tree_search(tree, K(3)), K(32));

    void *data = K(80);
    // Key 8 is absent, so probe inserts it with the data in the variable and returns 1. The second
    // call finds it, returns 0 and writes the stored data back; clearing the variable in between
    // proves that write.
    EXPECT_EQ(d->probe(d->object, K(8), &data), 1);
    data = nullptr;
    EXPECT_EQ(d->probe(d->object, K(8), &data), 0);
    EXPECT_EQ(data, K(80));

    events.clear();
    EXPECT_EQ(d->remove(d->object, K(4), true), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"k4", "d40"}));
    EXPECT_EQ(d->remove(d->object, K(4), true), -1);
    // Seven at the start, plus key 8, minus key 4; the refused insert, the overwrite and the
    // failed removal leave the count alone.
    EXPECT_EQ(d->count(d->object), 7u);
    EXPECT_TRUE(pr_tree_verify(tree));

    d->walk(d->object, collect);
    EXPECT_EQ(walked, (std::vector<intptr_t>{1, 2, 3, 5, 6, 7, 8}));

    events.clear();
    // With false the entries go without reaching the deleters, so the log stays empty.
    d->empty(d->object, false);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(d->count(d->object), 0u);
}

// Generic code may compare a slot with the operation it expects: every slot
// holds the module's own function, not a wrapper.
TEST_F(Dict, SlotsHoldTheModuleFunctions) {
    // Casts functions of different signatures to one pointer type so they fit in one list. The
    // results are only compared, never called.
    const auto fn = [](auto f) { return reinterpret_cast<void (*)()>(f); };
    const std::vector<std::pair<void (*)(), void (*)()>> dict_slots = {
        {fn(d->insert), fn(pr_tree_insert)},     {fn(d->probe), fn(pr_tree_probe)},
        {fn(d->search), fn(pr_tree_search)},     {fn(d->csearch), fn(pr_tree_csearch)},
        {fn(d->remove), fn(pr_tree_remove)},     {fn(d->walk), fn(pr_tree_walk)},
        {fn(d->count), fn(pr_tree_count)},       {fn(d->empty), fn(pr_tree_empty)},
        {fn(d->destroy), fn(pr_tree_destroy)},   {fn(d->itor_new), fn(pr_dict_itor_new)},
    };
    for (size_t i = 0; i < dict_slots.size(); ++i)
        EXPECT_EQ(dict_slots[i].first, dict_slots[i].second) << "dict slot " << i + 2;

    // The iterator record comes from the slot, as generic code would get it. Its remove and
    // compare slots are absent from the list below because they are null, as IteratorSlots checks.
    dict_itor *it = d->itor_new(d->object);
    ASSERT_NE(it, nullptr);
    const std::vector<std::pair<void (*)(), void (*)()>> itor_slots = {
        {fn(it->valid), fn(pr_itor_valid)},       {fn(it->invalidate), fn(pr_itor_invalidate)},
        {fn(it->next), fn(pr_itor_next)},         {fn(it->prev), fn(pr_itor_prev)},
        {fn(it->nextn), fn(pr_itor_nextn)},       {fn(it->prevn), fn(pr_itor_prevn)},
        {fn(it->first), fn(pr_itor_first)},       {fn(it->last), fn(pr_itor_last)},
        {fn(it->search), fn(pr_itor_search)},     {fn(it->key), fn(pr_itor_key)},
        {fn(it->data), fn(pr_itor_data)},         {fn(it->cdata), fn(pr_itor_cdata)},
        {fn(it->set_data), fn(pr_itor_set_data)}, {fn(it->destroy), fn(pr_itor_destroy)},
    };
    for (size_t i = 0; i < itor_slots.size(); ++i)
        EXPECT_EQ(itor_slots[i].first, itor_slots[i].second) << "itor slot " << i + 2;
    dict_itor_free(it);
}

TEST_F(Dict, IteratorSlots) {
    ASSERT_NE(d->itor_new, nullptr);
    dict_itor *it = d->itor_new(d->object);
    ASSERT_NE(it, nullptr);
    // The object is a tree iterator on the smallest key.
    EXPECT_EQ(pr_itor_key(static_cast<pr_itor *>(it->object)), K(1));
    // These two operations are not offered, so generic code must test the slots before calling
    // them.
    EXPECT_EQ(it->remove, nullptr);
    EXPECT_EQ(it->compare, nullptr);

    EXPECT_EQ(it->valid(it->object), 1);
    EXPECT_EQ(it->key(it->object), K(1));
    // The position goes from 1 to 2, three forward to 5, two back to 3, then one back to 2.
    EXPECT_EQ(it->next(it->object), 1);
    EXPECT_EQ(it->key(it->object), K(2));
    EXPECT_EQ(it->nextn(it->object, 3), 1);
    EXPECT_EQ(it->key(it->object), K(5));
    EXPECT_EQ(it->prevn(it->object, 2), 1);
    EXPECT_EQ(it->key(it->object), K(3));
    EXPECT_EQ(it->prev(it->object), 1);
    EXPECT_EQ(it->key(it->object), K(2));
    EXPECT_EQ(it->last(it->object), 1);
    EXPECT_EQ(it->key(it->object), K(7));
    // Stepping past the largest key returns 0 and leaves the iterator invalid, but not unusable:
    // first places it on key 1 again.
    EXPECT_EQ(it->next(it->object), 0);
    EXPECT_EQ(it->valid(it->object), 0);
    EXPECT_EQ(it->first(it->object), 1);
    EXPECT_EQ(it->key(it->object), K(1));
    it->invalidate(it->object);
    EXPECT_EQ(it->valid(it->object), 0);

    EXPECT_EQ(it->search(it->object, K(6)), 1);
    EXPECT_EQ(it->data(it->object), K(60));
    EXPECT_EQ(it->cdata(it->object), K(60));
    // Replacing the data with true hands only the old data to its deleter, since the key stays.
    // The new value is then visible through the dictionary too.
    EXPECT_EQ(it->set_data(it->object, K(61), true), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"d60"}));
    EXPECT_EQ(d->search(d->object, K(6)), K(61));
    // A failed search leaves the iterator on no entry, so set_data has nothing to change and
    // returns -1.
    EXPECT_EQ(it->search(it->object, K(9)), 0);
    EXPECT_EQ(it->set_data(it->object, K(1), true), -1);
    dict_itor_free(it);
}

TEST_F(Dict, IteratorOnEmptyDictionaryIsInvalid) {
    d->empty(d->object, false);
    dict_itor *it = d->itor_new(d->object);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->valid(it->object), 0);
    // Asking an invalid iterator for its key gives null and does not abort, unlike passing a null
    // iterator.
    EXPECT_EQ(it->key(it->object), nullptr);
    dict_itor_free(it);
}

TEST(DictAlloc, FreeReleasesEverything) {
    // The hooks must be in place before the first allocation for the live count to be exact, so
    // this test builds its own dictionary instead of using the fixture.
    AllocHooks hooks;
    events.clear();
    dict *d = pr_dict_new(int_cmp, log_key, log_data);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(AllocHooks::live, 2);  // the record and the tree
    for (intptr_t k : {2, 1, 3})
        d->insert(d->object, K(k), K(10 * k), false);
    dict_itor *it = d->itor_new(d->object);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(AllocHooks::live, 7);  // + 3 nodes + the record and the iterator
    dict_itor_free(it);
    EXPECT_EQ(AllocHooks::live, 5);
    dict_free(d, true);
    EXPECT_EQ(AllocHooks::live, 0);
    // Key 2 was inserted first and has 1 and 3 below it; the entries are released children first,
    // so 2 comes last.
    EXPECT_EQ(events, (std::vector<std::string>{"k1", "d10", "k3", "d30", "k2", "d20"}));

    // With false the blocks still come back, but the deleters are not called.
    events.clear();
    d = pr_dict_new(int_cmp, log_key, log_data);
    d->insert(d->object, K(1), K(10), false);
    dict_free(d, false);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(AllocHooks::live, 0);

    dict_free(nullptr, true);  // no-ops
    dict_itor_free(nullptr);
}

// Allocation n of the constructor fails: null, and the blocks already taken
// are given back.
TEST(DictAlloc, ConstructorsReleaseOnFailure) {
    AllocHooks hooks;
    // A dictionary takes two blocks, the record and the tree, so failing the first and then the
    // second covers each point of failure.
    for (long n : {1, 2}) {
        SCOPED_TRACE(n);
        // The failing allocation is chosen by its number, so the counter restarts for each round.
        AllocHooks::calls = 0;
        AllocHooks::fail_at = n;
        EXPECT_EQ(pr_dict_new(int_cmp, nullptr, nullptr), nullptr);
        EXPECT_EQ(AllocHooks::live, 0);
        EXPECT_EQ(AllocHooks::calls, n);
    }

    AllocHooks::fail_at = 0;
    dict *d = pr_dict_new(int_cmp, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    d->insert(d->object, K(1), nullptr, false);
    // The dictionary and its one node are already live, so a failed iterator must bring the count
    // back to this value, not to zero.
    const long live = AllocHooks::live;
    for (long n : {1, 2}) {
        SCOPED_TRACE(n);
        AllocHooks::calls = 0;
        AllocHooks::fail_at = n;
        EXPECT_EQ(d->itor_new(d->object), nullptr);
        EXPECT_EQ(AllocHooks::live, live);
        EXPECT_EQ(AllocHooks::calls, n);  // nothing tried after the failure
    }
    AllocHooks::fail_at = 0;
    dict_free(d, false);
    EXPECT_EQ(AllocHooks::live, 0);
}
