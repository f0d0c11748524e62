// SPDX-License-Identifier: MIT
// A comparator that breaks the rules (random, inconsistent, never equal,
// always equal, always "less") may leave keys in the wrong order, but must
// never make an operation loop, lose or leak a node, hand an entry to the
// deleters twice, or break parent links and weights.
//
// After each operation the structure is read back through an iterator walk
// (bounded by the count), each key is tagged with its in-order position, and
// the comparator is switched to order by that tag: under that consistent
// order pr_tree_verify must hold, so links and weights are exact. Switched to
// the true key order, pr_tree_verify must agree with whether the walk came
// out sorted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model.hpp"
#include "support.hpp"

namespace {

struct Key {
    int value;
    size_t pos;  // in-order position, set before each structure check
};

enum class Mode {
    Random,         // -1, 0 or 1 at random
    Inconsistent,   // the true order, with the sign flipped on a third of calls
    NeverEqual,     // "a <= b" as less: never finds a key
    AllEqual,       // every key equals every other
    AlwaysLess,     // cmp(a, b) < 0 and cmp(b, a) < 0
    ByPosition,     // consistent: by the in-order position tag
    ByValue,        // consistent: the true key order
};

struct Liar {
    Mode mode = Mode::ByValue;
    model::Rng rng{1};
    unsigned long long calls = 0;  // in the current operation
    unsigned long long cap = 0;    // calls beyond this mean a runaway loop
} liar;

int liar_cmp(const void *pa, const void *pb) {
    const Key *a = static_cast<const Key *>(pa);
    const Key *b = static_cast<const Key *>(pb);
    if (++liar.calls > liar.cap) {
        std::fprintf(stderr, "comparator called %llu times in one operation\n", liar.calls);
        std::abort();
    }
    const int honest = (a->value > b->value) - (a->value < b->value);
    switch (liar.mode) {
    case Mode::Random: return int(liar.rng.next() % 3) - 1;
    case Mode::Inconsistent: return liar.rng.next() % 3 == 0 ? -honest : honest;
    case Mode::NeverEqual: return a->value <= b->value ? -1 : 1;
    case Mode::AllEqual: return 0;
    case Mode::AlwaysLess: return -1;
    case Mode::ByPosition: return (a->pos > b->pos) - (a->pos < b->pos);
    case Mode::ByValue: return honest;
    }
    return 0;
}

struct Event {
    bool is_key;
    void *p;
};
std::vector<Event> events;
void key_deleted(void *p) { events.push_back({true, p}); }
void data_deleted(void *p) { events.push_back({false, p}); }

// One tree driven by a lying comparator, with every key and value accounted
// for.
class LyingTree {
public:
    LyingTree(Mode mode, std::uint64_t seed) : mode_(mode), ops_(seed) {
        liar.mode = mode;
        liar.rng = model::Rng(seed * 7919 + 1);
        liar.calls = 0;
        liar.cap = 1000;
        tree_ = pr_tree_new(liar_cmp, key_deleted, data_deleted);
        it_ = pr_itor_new(tree_);
    }

    ~LyingTree() {
        // Every test ends through finish(); this only guards early exits.
        if (tree_) {
            pr_itor_destroy(it_);
            pr_tree_destroy(tree_, false);
        }
        for (auto &kv : stored_) {
            delete kv.first;
            delete kv.second;
        }
    }

    // One random operation under the lying comparator, then the checks.
    void step() {
        const int key = int(ops_.next() % 32);
        const unsigned what = unsigned(ops_.next() % 100);
        Key probe{key, 0};
        events.clear();
        begin_op();
        if (what < 35) {
            Key *k = new Key{key, 0};
            Key *v = new Key{-1, 0};
            const bool ow = what % 2 == 0;
            const int rv = pr_tree_insert(tree_, k, v, ow);
            if (rv == 1) {
                EXPECT_TRUE(events.empty());
                delete k;
                delete v;
            } else if (rv == 0) {
                if (!events.empty()) {
                    EXPECT_TRUE(ow) << "replaced without overwrite";
                    take_dropped_entry("overwrite");
                }
                stored_[k] = v;
            } else {
                ADD_FAILURE() << "insert returned " << rv;
            }
        } else if (what < 50) {
            Key *k = new Key{key, 0};
            Key *v = new Key{-1, 0};
            void *io = v;
            const int rv = pr_tree_probe(tree_, k, &io);
            EXPECT_TRUE(events.empty());
            if (rv == 1) {
                EXPECT_EQ(io, v);
                stored_[k] = v;
            } else {
                EXPECT_EQ(rv, 0);
                EXPECT_TRUE(is_stored_data(io)) << "probe returned data not in the tree";
                delete k;
                delete v;
            }
        } else if (what < 85) {
            const int rv = pr_tree_remove(tree_, &probe, true);
            if (rv == 0) {
                take_dropped_entry("remove");
                // The iterator may have stood on it.
                pr_itor_invalidate(it_);
            } else {
                EXPECT_EQ(rv, -1);
                EXPECT_TRUE(events.empty());
            }
        } else if (what < 90) {
            void *d = pr_tree_search(tree_, &probe);
            EXPECT_TRUE(!d || is_stored_data(d));
        } else if (what < 95) {
            int (*const seek[])(pr_itor *, const void *) = {
                pr_itor_search, pr_itor_search_ge, pr_itor_search_gt, pr_itor_search_le,
                pr_itor_search_lt};
            seek[what % 5](it_, &probe);
            EXPECT_TRUE(!pr_itor_valid(it_) || is_stored_key(pr_itor_key(it_)));
        } else if (what < 99) {
            EXPECT_LE(pr_tree_rank(tree_, &probe), stored_.size());
        } else {
            pr_tree_empty(tree_, true);
            take_all_entries("empty");
            pr_itor_invalidate(it_);
        }
        end_op();
        check_structure();
    }

    // Destroys the tree; every entry left must reach the deleters once and
    // every block must come back.
    void finish() {
        events.clear();
        liar.mode = mode_;
        begin_op();
        pr_itor_destroy(it_);
        pr_tree_destroy(tree_, true);
        tree_ = nullptr;
        end_op();
        take_all_entries("destroy");
    }

    size_t size() const { return stored_.size(); }

private:
    Mode mode_;
    model::Rng ops_;
    pr_tree *tree_ = nullptr;
    pr_itor *it_ = nullptr;
    std::unordered_map<Key *, Key *> stored_;  // key token -> data token

    void begin_op() {
        liar.calls = 0;
        // A descent plus the rotate-down steps of a removal: at most one call
        // per node, plus one.
        liar.cap = stored_.size() + 2;
    }
    void end_op() {
        liar.cap = ~0ull;
        liar.calls = 0;
    }

    bool is_stored_key(const void *k) const {
        return stored_.count(static_cast<Key *>(const_cast<void *>(k))) != 0;
    }
    bool is_stored_data(const void *d) const {
        for (const auto &kv : stored_)
            if (kv.second == d)
                return true;
        return false;
    }

    // The one entry just dropped: key then data deleter, a stored pair.
    void take_dropped_entry(const char *what) {
        ASSERT_EQ(events.size(), 2u) << what;
        ASSERT_TRUE(events[0].is_key && !events[1].is_key) << what;
        Key *k = static_cast<Key *>(events[0].p);
        auto f = stored_.find(k);
        ASSERT_NE(f, stored_.end()) << what << ": the key was not stored (or dropped twice)";
        EXPECT_EQ(f->second, events[1].p) << what << ": data of another entry";
        delete f->first;
        delete f->second;
        stored_.erase(f);
        events.clear();
    }

    // Every stored entry dropped once, each as key then data.
    void take_all_entries(const char *what) {
        ASSERT_EQ(events.size(), 2 * stored_.size()) << what << ": entries lost or repeated";
        for (size_t i = 0; i < events.size(); i += 2) {
            ASSERT_TRUE(events[i].is_key && !events[i + 1].is_key) << what;
            auto f = stored_.find(static_cast<Key *>(events[i].p));
            ASSERT_NE(f, stored_.end()) << what << ": dropped twice or never stored";
            EXPECT_EQ(f->second, events[i + 1].p) << what;
            delete f->first;
            delete f->second;
            stored_.erase(f);
        }
        events.clear();
    }

    void check_structure() {
        ASSERT_EQ(pr_tree_count(tree_), stored_.size());
        // The in-order walk only follows links; it must see every stored key
        // exactly once.
        pr_itor *walk = pr_itor_new(tree_);
        std::vector<Key *> order;
        std::unordered_set<Key *> seen;
        for (int v = pr_itor_first(walk); v && order.size() <= stored_.size();
             v = pr_itor_next(walk)) {
            Key *k = static_cast<Key *>(const_cast<void *>(pr_itor_key(walk)));
            ASSERT_TRUE(is_stored_key(k)) << "walk met a key that is not stored";
            ASSERT_TRUE(seen.insert(k).second) << "walk met a key twice";
            order.push_back(k);
        }
        pr_itor_destroy(walk);
        ASSERT_EQ(order.size(), stored_.size()) << "walk lost nodes";

        bool sorted = true;
        for (size_t i = 0; i < order.size(); ++i) {
            order[i]->pos = i;
            if (i && order[i - 1]->value >= order[i]->value)
                sorted = false;
        }
        // Consistent with the walk: only links and weights can fail.
        liar.mode = Mode::ByPosition;
        EXPECT_EQ(pr_tree_verify(tree_), 1) << "links or weights broken";
        for (size_t i = 0; i < order.size(); i += 7) {
            const void *k = nullptr;
            ASSERT_EQ(pr_tree_select(tree_, i, &k, nullptr), 1);
            EXPECT_EQ(k, order[i]) << "select disagrees with the walk";
        }
        // The true order: verify must say whether the keys came out sorted.
        liar.mode = Mode::ByValue;
        EXPECT_EQ(pr_tree_verify(tree_), sorted ? 1 : 0);
        liar.mode = mode_;
    }
};

TEST(BadComparator, NoLoopLossLeakOrBrokenLinks) {
    const struct {
        Mode mode;
        const char *name;
    } modes[] = {
        {Mode::Random, "random"},         {Mode::Inconsistent, "inconsistent"},
        {Mode::NeverEqual, "never equal"}, {Mode::AllEqual, "always equal"},
        {Mode::AlwaysLess, "always less"},
    };
    for (const auto &m : modes) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(m.name) + ", seed " + std::to_string(seed));
            support::AllocHooks hooks;
            {
                LyingTree run(m.mode, seed);
                for (int i = 0; i < 1500 && !testing::Test::HasFatalFailure(); ++i)
                    run.step();
                run.finish();
            }
            EXPECT_EQ(support::AllocHooks::live, 0) << "blocks leaked";
        }
    }
}

// Removal compares the doomed node again after each rotate-down step. A
// comparator that then stops answering "equal" sends the descent on from the
// node's new place. Whatever it answers, the removal must end, and either
// remove one stored entry or report the key missing with nothing dropped;
// the in-order sequence and the structure stay intact either way, since
// rotations keep the sequence.
struct Fickle {
    int equal_first = 0;  // answer "equal" to this many calls first
    bool honest = true;   // then the true order until it says "equal" once
    int then = 1;         // and from then on this
} fickle;

int fickle_cmp(const void *a, const void *b) {
    if (fickle.equal_first > 0) {
        --fickle.equal_first;
        fickle.honest = false;
        return 0;
    }
    if (fickle.honest) {
        const int r = support::int_cmp(a, b);
        if (r == 0)
            fickle.honest = false;
        return r;
    }
    return fickle.then;
}

std::vector<intptr_t> in_order(pr_tree *t) {
    std::vector<intptr_t> keys;
    pr_itor *it = pr_itor_new(t);
    for (int v = pr_itor_first(it); v && keys.size() <= pr_tree_count(t); v = pr_itor_next(it))
        keys.push_back(support::I(pr_itor_key(it)));
    pr_itor_destroy(it);
    return keys;
}

TEST(BadComparator, RemovalWhoseKeyStopsComparingEqual) {
    const struct {
        int equal_first;  // 0: honest descent to the target first
        int then;
    } cases[] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {3, 1}, {3, -1}};
    for (const auto &c : cases) {
        for (intptr_t target : {8, 4, 12, 7, 1}) {
            SCOPED_TRACE("equal_first " + std::to_string(c.equal_first) + ", then " +
                         std::to_string(c.then) + ", removing " + std::to_string(target));
            support::AllocHooks hooks;
            support::released_keys().clear();
            fickle = Fickle{};
            pr_tree *t = pr_tree_new(fickle_cmp, support::record_key, nullptr);
            for (intptr_t k = 1; k <= 15; ++k) {
                fickle.honest = true;
                pr_tree_insert(t, support::K(k), nullptr, false);
            }
            const std::vector<intptr_t> before = in_order(t);
            fickle = Fickle{c.equal_first, true, c.then};
            const int rv = pr_tree_remove(t, support::K(target), true);
            fickle = Fickle{0, false, 0};
            std::vector<intptr_t> after = in_order(t);
            if (rv == 0) {
                ASSERT_EQ(support::released_keys().size(), 1u);
                EXPECT_EQ(pr_tree_count(t), 14u);
                const intptr_t gone = support::released_keys()[0];
                after.insert(std::lower_bound(after.begin(), after.end(), gone), gone);
            } else {
                EXPECT_EQ(rv, -1);
                EXPECT_TRUE(support::released_keys().empty()) << "dropped but reported missing";
                EXPECT_EQ(pr_tree_count(t), 15u);
            }
            EXPECT_EQ(after, before);
            // Honest again: the order holds, links and weights are exact.
            fickle.honest = true;
            EXPECT_EQ(pr_tree_verify(t), 1);
            fickle.honest = true;
            pr_tree_destroy(t, false);
            EXPECT_EQ(support::AllocHooks::live, 0);
        }
    }
}

}  // namespace
