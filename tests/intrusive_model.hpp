// SPDX-License-Identifier: MIT
// A model check of pr::intrusive_set against std::set, shared by the model
// test and the fuzzer. A fixed pool of objects, each with two links, moves
// between two sets; every step is mirrored on two std::set<int> and both
// sets are verified after it. Swaps and moves are among the steps, with an
// iterator kept on one element across them.
#ifndef PRTREE_TESTS_INTRUSIVE_MODEL_HPP
#define PRTREE_TESTS_INTRUSIVE_MODEL_HPP

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pr/intrusive_set.hpp"

namespace intrusive_model {

struct obj {
    int key = 0;
    pr_link by_key{};
    pr_link by_rev{};  // a second membership, ordered the other way
    int home = -1;     // which set holds it through by_key: 0, 1 or none
    bool in_rev = false;
};

struct less_key {
    using is_transparent = void;
    bool operator()(const obj &a, const obj &b) const { return a.key < b.key; }
    bool operator()(const obj &a, int k) const { return a.key < k; }
    bool operator()(int k, const obj &b) const { return k < b.key; }
};

struct greater_key {
    bool operator()(const obj &a, const obj &b) const { return a.key > b.key; }
};

using key_set = pr::intrusive_set<obj, &obj::by_key, less_key>;
using rev_set = pr::intrusive_set<obj, &obj::by_rev, greater_key>;

enum class op : std::uint8_t {
    insert, erase_obj, erase_found, erase_range, insert_rev, erase_rev,
    bounds, nth_rank, swap_sets, move_set, clear_set, count_
};

struct step {
    op what;
    int key;     // the object's index in the pool
    int which;   // 0 or 1: the set acted on
};

class harness {
public:
    explicit harness(int key_space) : pool_(static_cast<std::size_t>(key_space)) {
        for (std::size_t i = 0; i < pool_.size(); ++i)
            pool_[i].key = static_cast<int>(i);
    }

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }

    void run(const step &s) {
        obj &o = pool_[static_cast<std::size_t>(s.key) % pool_.size()];
        const int w = s.which & 1;
        key_set &set = sets_[w];
        std::set<int> &ref = refs_[w];
        switch (s.what) {
        case op::insert: {
            if (o.home >= 0 && o.home != w)
                break;  // an object is in one key set at a time
            const auto r = set.insert(o);
            expect(r.second == (o.home < 0), "insert result");
            expect(&*r.first == &o, "insert iterator");
            o.home = w;
            ref.insert(o.key);
            break;
        }
        case op::erase_obj:
            if (o.home == w) {
                const auto after = ref.upper_bound(o.key);
                const auto it = set.erase(o);
                expect(after == ref.end() ? it == set.end() : it->key == *after, "erase result");
                ref.erase(o.key);
                o.home = -1;
            }
            break;
        case op::erase_found: {
            const auto it = set.find(o.key);
            expect((it != set.end()) == (ref.count(o.key) == 1), "find");
            if (it != set.end()) {
                set.erase(it);
                ref.erase(o.key);
                o.home = -1;
            }
            break;
        }
        case op::erase_range: {
            // Up to three elements from the lower bound of the key.
            auto first = set.lower_bound(o.key);
            auto last = first;
            for (int i = 0; i < 3 && last != set.end(); ++i, ++last)
                last->home = -1;
            set.erase(first, last);
            auto rf = ref.lower_bound(o.key);
            for (int i = 0; i < 3 && rf != ref.end(); ++i)
                rf = ref.erase(rf);
            break;
        }
        case op::insert_rev:
            if (!o.in_rev) {
                rev_.insert(o);
                o.in_rev = true;
                rev_ref_.insert(o.key);
            }
            break;
        case op::erase_rev:
            if (o.in_rev) {
                rev_.erase(o);
                o.in_rev = false;
                rev_ref_.erase(o.key);
            }
            break;
        case op::bounds: {
            const auto lo = set.lower_bound(o.key);
            const auto hi = set.upper_bound(o.key);
            const auto rlo = ref.lower_bound(o.key);
            const auto rhi = ref.upper_bound(o.key);
            expect(lo == set.end() ? rlo == ref.end() : rlo != ref.end() && lo->key == *rlo,
                   "lower_bound");
            expect(hi == set.end() ? rhi == ref.end() : rhi != ref.end() && hi->key == *rhi,
                   "upper_bound");
            expect(set.index_of(o.key) ==
                       static_cast<std::size_t>(std::distance(ref.begin(), rlo)),
                   "index_of");
            expect(set.contains(o.key) == (ref.count(o.key) == 1), "contains");
            break;
        }
        case op::nth_rank: {
            const std::size_t k = static_cast<std::size_t>(s.key) % (ref.size() + 1);
            const auto it = set.nth(k);
            expect(set.rank(it) == k, "rank of nth");
            if (k < ref.size())
                expect(it->key == *std::next(ref.begin(), static_cast<std::ptrdiff_t>(k)), "nth");
            else
                expect(it == set.end(), "nth past the end");
            break;
        }
        case op::swap_sets:
        case op::move_set:
            exchange(s.what == op::swap_sets, w);
            break;
        case op::clear_set: {
            std::size_t handed = 0;
            set.clear_and_dispose([&](obj *x) {
                x->home = -1;
                ++handed;
            });
            expect(handed == ref.size(), "clear_and_dispose count");
            ref.clear();
            break;
        }
        case op::count_:
            break;
        }
        check_all();
    }

    // Every element in order, both directions, against the models.
    void check_all() {
        for (int w = 0; w < 2; ++w)
            check(sets_[w], refs_[w], false);
        check(rev_, rev_ref_, true);
    }

private:
    std::vector<obj> pool_;
    key_set sets_[2];
    std::set<int> refs_[2];
    rev_set rev_;
    std::set<int> rev_ref_;
    std::string error_;

    void expect(bool cond, const char *what) {
        if (!cond && error_.empty())
            error_ = what;
    }

    // Swap or move with an iterator held on the first element: it must then
    // belong to the set that holds the element, its last step reaching that
    // set's end().
    void exchange(bool swap, int w) {
        key_set &a = sets_[w];
        key_set &b = sets_[1 - w];
        const bool had = !a.empty();
        const auto held = a.begin();
        if (swap) {
            a.swap(b);
            std::swap(refs_[0], refs_[1]);
        } else {
            b = std::move(a);
            refs_[1 - w] = std::move(refs_[w]);
            refs_[w].clear();
            expect(a.empty() && a.size() == 0 && a.begin() == a.end(), "moved-from set");
        }
        // A move drops the target's former elements: they are in no set now.
        for (obj &o : pool_)
            o.home = refs_[0].count(o.key) ? 0 : refs_[1].count(o.key) ? 1 : -1;
        if (had) {
            auto it = held;
            std::size_t steps = 0;
            while (it != b.end() && steps <= b.size()) {
                ++it;
                ++steps;
            }
            expect(steps == b.size(), "held iterator walks to the new owner's end()");
        }
    }

    template <class Set>
    void check(const Set &s, const std::set<int> &ref, bool reversed) {
        expect(s.verify(), "verify");
        expect(s.size() == ref.size(), "size");
        expect(s.empty() == ref.empty(), "empty");
        std::vector<int> got, want(ref.begin(), ref.end());
        for (const obj &o : s)
            got.push_back(o.key);
        if (reversed)
            want.assign(ref.rbegin(), ref.rend());
        expect(got == want, "in-order walk");
        std::vector<int> back;
        for (auto it = s.rbegin(); it != s.rend(); ++it)
            back.push_back(it->key);
        expect(std::vector<int>(back.rbegin(), back.rend()) == want, "reverse walk");
    }
};

}  // namespace intrusive_model

#endif  // PRTREE_TESTS_INTRUSIVE_MODEL_HPP
