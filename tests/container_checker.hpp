// SPDX-License-Identifier: MIT
// One checker for every C++ front end of the ordered core: pr::map, pr::set,
// pr::multimap, pr::multiset and pr::intrusive_set, each driven in lockstep
// with its std::map, std::set, std::multimap or std::multiset model. The
// multi forms' elements carry the sequence number of their making, which
// their comparator never sees, so every comparison of elements checks the
// order among equal keys too. Two containers of one type take every operation the
// core gives them all (insertion with and without a hint, erasure by key,
// position and range, the lookups, the order statistics, moves by rank,
// swap, move and relocation with iterators held across them, and the
// whole-container operations between the two), and after each step both are
// verified and compared with their models. A front-end type says how to put
// a key into its container and what else it alone has.
//
// The checker records the first disagreement as text instead of failing a
// test, so the fuzz targets run it as they are; the tests wrap it in gtest.
#ifndef PRTREE_TESTS_CONTAINER_CHECKER_HPP
#define PRTREE_TESTS_CONTAINER_CHECKER_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pr/intrusive_set.hpp"
#include "pr/map.hpp"
#include "pr/multimap.hpp"
#include "pr/multiset.hpp"
#include "pr/set.hpp"
#include "support.hpp"

namespace checker {

enum class op : std::uint8_t {
    insert, insert_hint, erase_key, erase_at, erase_range, find, bounds, order_stats,
    rank_steps, held_walk, reverse_walk, swap_both, move_over, relocate, merge, split,
    join, intersect, subtract, rebalance, clear, front_a, front_b, count_
};

struct step {
    op what;
    int key;    // a key, or a rank, taken modulo what fits
    int which;  // the container acted on: 0 or 1 (the other is the partner)
};

using support::key_part;

// ---- Front ends ---------------------------------------------------------------

// An owning container (pr::map or pr::set) with its std model; `Make`
// builds the value for an integer, key and all.
template <class Pr, class Std, class Make>
struct owning_front {
    using container = Pr;
    using model = Std;
    using key_type = typename Std::key_type;

    explicit owning_front(int) {}
    static typename Std::value_type make(int k) { return Make()(k); }
    static const key_type &key_of(const typename Pr::value_type &v) { return key_part(v); }
    static bool same(const typename Pr::value_type &a, const typename Std::value_type &b) {
        return a == b;
    }

    std::pair<typename Pr::iterator, bool> insert(Pr &c, int, int k) { return c.insert(make(k)); }
    typename Pr::iterator insert_hint(Pr &c, int, typename Pr::const_iterator hint, int k) {
        return c.emplace_hint(hint, make(k));
    }
    std::size_t erase_key(Pr &c, int, const key_type &k) { return c.erase(k); }
    // Nothing to track: the container owns its elements.
    void rehome(Pr *, const Std *) {}
    template <class Checker>
    void clear(Checker &, Pr &c, int) {
        c.clear();
    }
    // A copy keeps the very shape; an emplace of a present key changes
    // nothing.
    template <class Fail>
    void extra(int which, Pr &c, const Std &m, int k, Fail fail) {
        if (which == 0) {
            const Pr copy(c);
            if (!copy.verify() || !(copy == c) || copy.height() != c.height())
                fail("copy differs in contents or shape");
        } else {
            const auto r = c.emplace(make(k));
            if (r.second != (m.count(key_part(make(k))) == 0))
                fail("emplace result");
            if (r.second)
                c.erase(r.first);  // the model did not take it
        }
    }
    template <class Fail>
    void check_extra(Fail) const {}
};

struct int_long_pair {
    std::pair<const int, long> operator()(int k) const { return {k, 7L * k + 1}; }
};
struct int_neg_pair {
    std::pair<const int, long> operator()(int k) const { return {k, -k}; }
};
struct string_pair {
    std::pair<const std::string, std::string> operator()(int k) const {
        return {"key-" + std::to_string(k), std::string(std::size_t(k % 40), 'v')};
    }
};
struct plain_int {
    int operator()(int k) const { return k; }
};

using int_map = owning_front<pr::map<int, long>, std::map<int, long>, int_long_pair>;
using int_map_greater = owning_front<pr::map<int, long, std::greater<int>>,
                                     std::map<int, long, std::greater<int>>, int_neg_pair>;
// Owning keys and values, so leaks and double frees show under ASan.
using string_map = owning_front<pr::map<std::string, std::string>,
                                std::map<std::string, std::string>, string_pair>;
using int_set = owning_front<pr::set<int>, std::set<int>, plain_int>;

// A multi container (pr::multimap or pr::multiset) with its std model: every
// element made is tagged with a fresh number (`Make(k, tag)`), so that equal
// keys stay told apart; `tag_of` reads it back.
template <class Pr, class Std, class Make>
struct multi_front {
    using container = Pr;
    using model = Std;
    using key_type = typename Std::key_type;
    static constexpr bool multi = true;

    explicit multi_front(int) {}
    static inline long next_tag = 0;
    static typename Std::value_type make(int k) { return Make()(k, next_tag++); }
    static long tag_of(const typename Pr::value_type &v) { return Make::tag_of(v); }
    static const key_type &key_of(const typename Pr::value_type &v) { return key_part(v); }
    static bool same(const typename Pr::value_type &a, const typename Std::value_type &b) {
        return a == b;
    }
    std::size_t erase_key(Pr &c, int, const key_type &k) { return c.erase(k); }
    void rehome(Pr *, const Std *) {}
    template <class Checker>
    void clear(Checker &, Pr &c, int) {
        c.clear();
    }
    // A copy keeps the very shape; a copy more of a key is counted and goes
    // after the others, and erasing it leaves the rest as they were.
    template <class Fail>
    void extra(int which, Pr &c, const Std &m, int k, Fail fail) {
        if (which == 0) {
            const Pr copy(c);
            if (!copy.verify() || !(copy == c) || copy.height() != c.height())
                fail("copy differs in contents or shape");
        } else {
            const auto v = make(k);
            const auto it = c.emplace(v);
            const std::size_t copies = m.count(key_part(v));
            if (c.count(key_part(v)) != copies + 1 || c.rank(it) != c.index_of(key_part(v)) + copies)
                fail("emplace of a copy: count or place");
            c.erase(it);  // the model did not take it
        }
    }
    template <class Fail>
    void check_extra(Fail) const {}
};

struct int_long_tagged {
    std::pair<const int, long> operator()(int k, long tag) const { return {k, tag}; }
    static long tag_of(const std::pair<const int, long> &v) { return v.second; }
};
struct string_tagged {
    std::pair<const std::string, std::string> operator()(int k, long tag) const {
        return {"key-" + std::to_string(k), std::to_string(tag)};
    }
    static long tag_of(const std::pair<const std::string, std::string> &v) {
        return std::stol(v.second);
    }
};
// A multiset element: the key orders it, the tag only tells copies apart.
struct tagged {
    int key;
    long tag;
    friend bool operator==(const tagged &a, const tagged &b) {
        return a.key == b.key && a.tag == b.tag;
    }
    // For comparisons of whole containers.
    friend bool operator<(const tagged &a, const tagged &b) {
        return a.key != b.key ? a.key < b.key : a.tag < b.tag;
    }
};
struct by_key {
    bool operator()(const tagged &a, const tagged &b) const { return a.key < b.key; }
};
struct make_tagged {
    tagged operator()(int k, long tag) const { return {k, tag}; }
    static long tag_of(const tagged &v) { return v.tag; }
};

using int_multimap =
    multi_front<pr::multimap<int, long>, std::multimap<int, long>, int_long_tagged>;
using string_multimap = multi_front<pr::multimap<std::string, std::string>,
                                    std::multimap<std::string, std::string>, string_tagged>;
using tagged_multiset =
    multi_front<pr::multiset<tagged, by_key>, std::multiset<tagged, by_key>, make_tagged>;

// Whether a front holds equal keys.
template <class F, class = void>
struct is_multi : std::false_type {};
template <class F>
struct is_multi<F, std::enable_if_t<F::multi>> : std::true_type {};

// The intrusive set over a pool of objects, two per key so that both
// containers can hold a key at once; each object also has a second link, in
// a set ordered the other way.
struct obj {
    int key = 0;
    pr_link by_key{};
    pr_link by_rev{};
    int home = -1;  // which container holds it through by_key: 0, 1 or none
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

struct intrusive_front {
    using container = pr::intrusive_set<obj, &obj::by_key, less_key>;
    using rev_container = pr::intrusive_set<obj, &obj::by_rev, greater_key>;
    using model = std::set<int>;
    using key_type = int;

    explicit intrusive_front(int key_space) : pool(std::size_t(2 * key_space)) {
        for (std::size_t i = 0; i < pool.size(); ++i)
            pool[i].key = int(i / 2);
    }
    static int make(int k) { return k; }
    static int key_of(const obj &o) { return o.key; }
    static bool same(const obj &a, int k) { return a.key == k; }

    // The object of key k that `which` holds, else a free one.
    obj *object_for(int which, int k) {
        obj *a = &pool[std::size_t(2 * k)], *b = a + 1;
        if (a->home == which || b->home == which)
            return a->home == which ? a : b;
        return a->home < 0 ? a : b->home < 0 ? b : nullptr;
    }
    std::pair<container::iterator, bool> insert(container &c, int which, int k) {
        obj *o = object_for(which, k);
        const auto r = c.insert(*o);
        if (r.second)
            o->home = which;
        // Inserted or found, the element is that very object.
        identity_ok = identity_ok && &*r.first == o;
        return r;
    }
    container::iterator insert_hint(container &c, int which, container::const_iterator, int k) {
        return insert(c, which, k).first;
    }
    std::size_t erase_key(container &c, int which, int k) {
        obj *o = object_for(which, k);
        if (!o || o->home != which)
            return 0;
        c.erase(*o);  // by the object, without a search
        o->home = -1;
        return 1;
    }
    // After the containers changed hands or let elements go: each object's
    // home from what the containers hold now.
    void rehome(container *c, const model *) {
        for (obj &o : pool)
            o.home = -1;
        for (int w = 0; w < 2; ++w)
            for (obj &o : c[w])
                o.home = w;
    }
    template <class Checker>
    void clear(Checker &ch, container &c, int which) {
        std::size_t handed = 0;
        c.clear_and_dispose([&](obj *x) {
            x->home = -1;
            ++handed;
        });
        if (handed != ch.model_size(which))
            ch.fail("clear_and_dispose count");
    }
    // The second membership: the same objects in a set ordered the other way.
    template <class Fail>
    void extra(int which, container &, const model &, int k, Fail) {
        obj &o = pool[std::size_t(2 * k + (which & 1))];
        if (!o.in_rev && !rev_ref.count(o.key)) {
            rev.insert(o);
            o.in_rev = true;
            rev_ref.insert(o.key);
        } else if (o.in_rev) {
            rev.erase(o);
            o.in_rev = false;
            rev_ref.erase(o.key);
        }
    }
    template <class Fail>
    void check_extra(Fail fail) const {
        if (!rev.verify() || rev.size() != rev_ref.size())
            fail("second membership: verify or size");
        std::vector<int> got, want(rev_ref.rbegin(), rev_ref.rend());
        for (const obj &o : rev)
            got.push_back(o.key);
        if (got != want)
            fail("second membership: in-order walk");
        if (!identity_ok)
            fail("insert iterator is not the object");
    }

    std::vector<obj> pool;
    rev_container rev;
    std::set<int> rev_ref;
    bool identity_ok = true;
};

// ---- The checker ------------------------------------------------------------------

template <class Front>
class harness {
    using C = typename Front::container;
    using M = typename Front::model;
    using key_type = typename Front::key_type;
    using iter = typename C::iterator;
    using citer = typename C::const_iterator;
    using miter = typename M::const_iterator;
    static constexpr bool multi = is_multi<Front>::value;

    // An iterator held across steps, with what its element is: the key,
    // and for the multi forms the tag that tells it from its copies.
    struct held {
        iter it;
        key_type key;
        long tag;
    };

public:
    explicit harness(int key_space) : key_space_(key_space < 1 ? 1 : key_space), f_(key_space_) {}

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    // The first disagreement, with the step and operation that showed it.
    void fail(const std::string &what) {
        if (error_.empty())
            error_ = what + " (step " + std::to_string(steps_) + ", operation " +
                     std::to_string(int(last_)) + ")";
    }
    std::size_t model_size(int which) const { return m_[which].size(); }
    const C &container(int which) const { return c_[which]; }
    C &container(int which) { return c_[which]; }
    const M &model_of(int which) const { return m_[which]; }

    void run(const step &s) {
        ++steps_;
        last_ = s.what;
        const int w = s.which & 1;
        const int k = ((s.key % key_space_) + key_space_) % key_space_;
        switch (s.what) {
        case op::insert: do_insert(w, k); break;
        case op::insert_hint: do_insert_hint(w, k); break;
        case op::erase_key: do_erase_key(w, k); break;
        case op::erase_at: do_erase_at(w, s.key); break;
        case op::erase_range: do_erase_range(w, s.key); break;
        case op::find: do_find(w, k); break;
        case op::bounds: do_bounds(w, k); break;
        case op::order_stats: do_order_stats(w, s.key); break;
        case op::rank_steps: do_rank_steps(w, s.key); break;
        case op::held_walk: check_held(w, c_[w]); break;
        case op::reverse_walk: do_reverse_walk(w); break;
        case op::swap_both: do_swap(); break;
        case op::move_over: do_move(w); break;
        case op::relocate: do_relocate(w, s.key); break;
        case op::merge: do_merge(w); break;
        case op::split: do_split(w, k); break;
        case op::join: do_join(w); break;
        case op::intersect: do_keep(w, true); break;
        case op::subtract: do_keep(w, false); break;
        case op::rebalance: do_rebalance(w); break;
        case op::clear: do_clear(w); break;
        case op::front_a:
        case op::front_b:
            f_.extra(s.what == op::front_a ? 0 : 1, c_[w], m_[w], k,
                     [this](const char *what) { fail(what); });
            break;
        case op::count_: break;
        }
        check_all();
    }

    // Both containers against their models: invariants, sizes, both walks.
    void check_all() {
        for (int w = 0; w < 2; ++w) {
            const C &c = c_[w];
            const M &m = m_[w];
            expect(c.verify(), "verify");
            expect(c.size() == m.size() && c.empty() == m.empty(), "size");
            expect(std::equal(c.begin(), c.end(), m.begin(), m.end(), same_fn()),
                   "in-order walk");
            expect(std::equal(c.rbegin(), c.rend(), m.rbegin(), m.rend(), same_fn()),
                   "reverse walk");
            expect(c.rank(c.end()) == m.size(), "rank of end()");
        }
        f_.check_extra([this](const char *what) { fail(what); });
    }

private:
    int key_space_;
    Front f_;
    C c_[2];
    M m_[2];
    std::vector<held> held_[2];
    std::string error_;
    std::size_t steps_ = 0;
    op last_ = op::count_;

    struct same_fn {
        template <class A, class B>
        bool operator()(const A &a, const B &b) const {
            return Front::same(a, b);
        }
    };

    void expect(bool cond, const char *what) {
        if (!cond)
            fail(what);
    }

    bool equal_keys(const key_type &a, const key_type &b) const {
        const auto less = m_[0].key_comp();
        return !less(a, b) && !less(b, a);
    }

    static long tag_of(const typename C::value_type &v) {
        if constexpr (multi)
            return Front::tag_of(v);
        else
            return (void)v, 0;
    }

    // The model's element that a held iterator stands for, or end().
    miter locate(int w, const held &x) const {
        if constexpr (multi) {
            const auto r = m_[w].equal_range(x.key);
            for (miter it = r.first; it != r.second; ++it)
                if (Front::tag_of(*it) == x.tag)
                    return it;
            return m_[w].end();
        } else {
            return m_[w].find(x.key);
        }
    }

    key_type key_for(int k) const { return key_part(Front::make(k)); }

    miter model_at(int w, std::size_t r) const {
        return std::next(m_[w].begin(), std::ptrdiff_t(r));
    }
    std::size_t model_rank(int w, miter mit) const {
        return std::size_t(std::distance(m_[w].begin(), mit));
    }

    // The element `it` reaches against the model's at the same place.
    void same_position(int w, citer it, miter mit, const char *what) {
        if (mit == m_[w].end())
            expect(it == c_[w].cend(), what);
        else
            expect(it != c_[w].cend() && Front::same(*it, *mit), what);
    }

    void hold(int w, iter it) {
        if (it == c_[w].end())
            return;
        std::vector<held> &h = held_[w];
        if (h.size() >= 12)
            h.erase(h.begin());
        h.push_back({it, Front::key_of(*it), tag_of(*it)});
    }
    void forget(int w, const key_type &k) {
        std::vector<held> &h = held_[w];
        h.erase(std::remove_if(h.begin(), h.end(),
                               [&](const held &x) { return equal_keys(x.key, k); }),
                h.end());
    }
    void forget_unless_in_model(int w) {
        std::vector<held> &h = held_[w];
        h.erase(std::remove_if(h.begin(), h.end(),
                               [&](const held &x) { return locate(w, x) == m_[w].end(); }),
                h.end());
    }
    // Held iterators whose elements went from `from` to `to`.
    void carry_held(int from, int to) {
        std::vector<held> stay;
        for (const held &x : held_[from]) {
            if (locate(to, x) != m_[to].end() && locate(from, x) == m_[from].end())
                held_[to].push_back(x);
            else
                stay.push_back(x);
        }
        held_[from] = stay;
    }

    // Held iterators reach their elements, step like the model's, and
    // measure their distance to the end() of the container that holds them.
    void check_held(int w, const C &holder) {
        for (const held &x : held_[w]) {
            const miter mit = locate(w, x);
            if (mit == m_[w].end()) {
                fail("held iterator's element left the model");
                return;
            }
            const citer it = x.it;
            expect(equal_keys(Front::key_of(*it), x.key), "held iterator reaches its element");
            expect(holder.rank(it) == model_rank(w, mit), "rank of a held iterator");
            expect(holder.end() - it == std::distance(mit, m_[w].cend()),
                   "held iterator's distance to end()");
            citer nx = it;
            ++nx;
            expect(std::next(mit) == m_[w].end() ? nx == holder.end()
                                                 : nx != holder.end() &&
                                                       Front::same(*nx, *std::next(mit)),
                   "++ from a held iterator");
            if (mit != m_[w].begin()) {
                citer pv = it;
                --pv;
                expect(Front::same(*pv, *std::prev(mit)), "-- from a held iterator");
            }
        }
    }

    // ---- one function per operation -------------------------------------

    void do_insert(int w, int k) {
        if constexpr (multi) {
            // Always in, after its equals: the very place the model gives.
            const auto v = Front::make(k);
            const iter it = c_[w].insert(v);
            const miter mit = m_[w].insert(v);
            expect(c_[w].rank(it) == model_rank(w, mit) && Front::same(*it, *mit),
                   "insert position");
            hold(w, it);
        } else {
            const auto v = Front::make(k);
            const auto r = f_.insert(c_[w], w, k);
            const auto mr = m_[w].insert(v);
            expect(r.second == mr.second, "insert result");
            expect(Front::same(*r.first, *mr.first), "insert iterator");
            hold(w, r.first);
        }
    }

    // Hint from a held iterator, begin() or end(): right or wrong, the
    // result is the same.
    void do_insert_hint(int w, int k) {
        const std::vector<held> &h = held_[w];
        const citer hint = h.empty() || k % 3 == 0 ? (k % 2 ? c_[w].cbegin() : c_[w].cend())
                                                    : citer(h[std::size_t(k) % h.size()].it);
        if constexpr (multi) {
            // As near before the hint as the order allows: where the model
            // puts it from the same position.
            const auto v = Front::make(k);
            const miter mhint = model_at(w, c_[w].rank(hint));
            const iter it = c_[w].emplace_hint(hint, v);
            const miter mit = m_[w].insert(mhint, v);
            expect(c_[w].rank(it) == model_rank(w, mit) && Front::same(*it, *mit),
                   "insert with a hint: position");
        } else {
            const iter it = f_.insert_hint(c_[w], w, hint, k);
            m_[w].insert(Front::make(k));
            expect(equal_keys(Front::key_of(*it), key_for(k)), "insert with a hint");
        }
    }

    void do_erase_key(int w, int k) {
        const key_type key = key_for(k);
        forget(w, key);
        expect(f_.erase_key(c_[w], w, key) == m_[w].erase(key), "erase by key");
    }

    void do_erase_at(int w, int r) {
        if (m_[w].empty())
            return;
        const std::size_t at = std::size_t(r < 0 ? -r : r) % m_[w].size();
        const iter it = c_[w].nth(at);
        forget(w, Front::key_of(*it));
        const citer next = c_[w].erase(it);
        const miter mnext = m_[w].erase(model_at(w, at));
        same_position(w, next, mnext, "erase at a position");
        f_.rehome(c_, m_);
    }

    // Up to eight elements from one rank.
    void do_erase_range(int w, int r) {
        const std::size_t n = m_[w].size();
        std::size_t a = std::size_t(r < 0 ? -r : r) % (n + 1);
        std::size_t b = std::min(n, a + std::size_t(r & 7));
        for (citer it = c_[w].nth(a); it != c_[w].nth(b); ++it)
            forget(w, Front::key_of(*it));
        const citer res = c_[w].erase(c_[w].nth(a), c_[w].nth(b));
        const miter mres = m_[w].erase(model_at(w, a), model_at(w, b));
        same_position(w, res, mres, "erase of a range");
        f_.rehome(c_, m_);
    }

    void do_find(int w, int k) {
        const key_type key = key_for(k);
        expect(c_[w].count(key) == m_[w].count(key), "count");
        expect(c_[w].contains(key) == (m_[w].count(key) != 0), "contains");
        const iter it = c_[w].find(key);
        same_position(w, it, m_[w].find(key), "find");
        hold(w, it);
    }

    void do_bounds(int w, int k) {
        const key_type key = key_for(k);
        same_position(w, c_[w].lower_bound(key), m_[w].lower_bound(key), "lower_bound");
        same_position(w, c_[w].upper_bound(key), m_[w].upper_bound(key), "upper_bound");
        const auto er = c_[w].equal_range(key);
        const auto mer = m_[w].equal_range(key);
        same_position(w, er.first, mer.first, "equal_range first");
        same_position(w, er.second, mer.second, "equal_range second");
        expect(c_[w].index_of(key) == model_rank(w, m_[w].lower_bound(key)), "index_of");
    }

    void do_order_stats(int w, int r) {
        const std::size_t n = m_[w].size();
        const std::size_t at = std::size_t(r < 0 ? -r : r) % (n + 2);
        const citer it = c_[w].nth(at);
        same_position(w, it, at < n ? model_at(w, at) : m_[w].end(), "nth");
        expect(c_[w].rank(it) == std::min(at, n), "rank of nth");
    }

    // Steps by rank in both directions, onto end() too.
    void do_rank_steps(int w, int r) {
        const std::size_t n = m_[w].size();
        const std::size_t from = std::size_t(r < 0 ? -r : r) % (n + 1);
        const std::size_t to = std::size_t(r >> 8 < 0 ? -(r >> 8) : r >> 8) % (n + 1);
        const citer it = c_[w].nth(from);
        const std::ptrdiff_t d = std::ptrdiff_t(to) - std::ptrdiff_t(from);
        const citer moved = it + d;
        same_position(w, moved, to < n ? model_at(w, to) : m_[w].end(), "it + d");
        expect(moved - it == d, "it - it");
        citer back = moved;
        back -= d;
        expect(back == it, "it -= d");
        citer fwd = it;
        fwd += d;
        expect(fwd == moved, "it += d");
    }

    void do_reverse_walk(int w) {
        if (m_[w].empty())
            return;
        citer last = c_[w].end();
        --last;
        expect(Front::same(*last, *m_[w].rbegin()), "--end()");
        expect(Front::same(*c_[w].begin(), *m_[w].begin()), "begin()");
    }

    // Iterators follow their elements into the other container.
    void do_swap() {
        c_[0].swap(c_[1]);
        std::swap(m_[0], m_[1]);
        std::swap(held_[0], held_[1]);
        f_.rehome(c_, m_);
        check_held(0, c_[0]);
        check_held(1, c_[1]);
    }

    // A move drops what the target held; the source is left empty and
    // usable.
    void do_move(int w) {
        const int t = 1 - w;
        c_[t] = std::move(c_[w]);
        m_[t] = std::move(m_[w]);
        m_[w].clear();
        held_[t] = std::move(held_[w]);
        held_[w].clear();
        f_.rehome(c_, m_);
        expect(c_[w].empty() && c_[w].size() == 0 && c_[w].begin() == c_[w].end(),
               "moved-from container");
        check_held(t, c_[t]);
    }

    // Out of the container object and back by the ways users move
    // containers; held iterators follow, and a step past the last element
    // reaches the end() of whichever object holds it.
    void do_relocate(int w, int how) {
        switch ((how < 0 ? -how : how) % 4) {
        case 0: {
            C tmp(std::move(c_[w]));
            check_held(w, tmp);
            c_[w] = std::move(tmp);
            break;
        }
        case 1: {
            C tmp;
            tmp.swap(c_[w]);
            check_held(w, tmp);
            swap(c_[w], tmp);
            break;
        }
        case 2: {
            // A vector that grows moves its elements to new storage.
            std::vector<C> v;
            v.push_back(std::move(c_[w]));
            v.reserve(v.capacity() + 8);
            check_held(w, v.front());
            c_[w] = std::move(v.front());
            break;
        }
        case 3: {
            C tmp;
            tmp = std::move(c_[w]);
            c_[w].swap(tmp);
            break;
        }
        }
        check_held(w, c_[w]);
    }

    // ---- whole containers, w with its partner -----------------------------

    void do_merge(int w) {
        const int o = 1 - w;
        c_[w].merge(c_[o]);
        if constexpr (multi) {
            // Every element, after the equal ones here.
            for (const auto &v : m_[o])
                m_[w].insert(v);
            m_[o].clear();
        } else {
            M moved;
            for (const auto &v : m_[o])
                if (m_[w].find(key_part(v)) == m_[w].end())
                    moved.insert(v);
            for (const auto &v : moved) {
                m_[w].insert(v);
                m_[o].erase(key_part(v));
            }
        }
        carry_held(o, w);
        f_.rehome(c_, m_);
        check_held(w, c_[w]);
        check_held(o, c_[o]);
    }

    void do_split(int w, int k) {
        const int o = 1 - w;
        const key_type key = key_for(k);
        held_[o].clear();  // the partner's elements go
        c_[o] = c_[w].split(key);
        m_[o].clear();
        for (auto it = m_[w].lower_bound(key); it != m_[w].end();)
            it = (m_[o].insert(*it), m_[w].erase(it));
        carry_held(w, o);
        f_.rehome(c_, m_);
        check_held(w, c_[w]);
        check_held(o, c_[o]);
    }

    // Keys out of order (or the container itself) are refused with nothing
    // changed.
    void do_join(int w) {
        const int o = 1 - w;
        // With equal keys, an equal one at the seam is in order.
        const auto less = m_[w].key_comp();
        bool fits = m_[w].empty() || m_[o].empty();
        if (!fits) {
            const auto &last = key_part(*m_[w].rbegin());
            const auto &first = key_part(*m_[o].begin());
            fits = multi ? !less(first, last) : less(last, first);
        }
        bool refused = false;
        try {
            c_[w].join(std::move(c_[o]));
        } catch (const std::invalid_argument &) {
            refused = true;
        }
        expect(refused == !fits, "join refused exactly keys out of order");
        if (fits) {
            m_[w].insert(m_[o].begin(), m_[o].end());
            m_[o].clear();
            carry_held(o, w);
            f_.rehome(c_, m_);
        }
        check_held(w, c_[w]);
    }

    void do_keep(int w, bool common) {
        const int o = 1 - w;
        if (common)
            c_[w].intersect(c_[o]);
        else
            c_[w].subtract(c_[o]);
        if constexpr (multi) {
            // Copies counted, as the standard algorithms count them.
            std::vector<typename M::value_type> kept;
            if (common)
                std::set_intersection(m_[w].begin(), m_[w].end(), m_[o].begin(), m_[o].end(),
                                      std::back_inserter(kept), m_[w].value_comp());
            else
                std::set_difference(m_[w].begin(), m_[w].end(), m_[o].begin(), m_[o].end(),
                                    std::back_inserter(kept), m_[w].value_comp());
            m_[w] = M(kept.begin(), kept.end(), m_[w].key_comp());
        }
        for (auto it = m_[w].begin(); !multi && it != m_[w].end();) {
            const bool in_other = m_[o].find(key_part(*it)) != m_[o].end();
            it = in_other == common ? std::next(it) : m_[w].erase(it);
        }
        forget_unless_in_model(w);
        f_.rehome(c_, m_);
        check_held(w, c_[w]);
    }

    void do_rebalance(int w) {
        c_[w].rebalance();
        const std::size_t n = m_[w].size();
        // A tree of least path length: its height is floor(log2 n).
        std::size_t h = 0;
        while ((std::size_t(2) << h) <= n)
            ++h;
        expect(n == 0 ? c_[w].height() == 0 : c_[w].height() == h, "rebalance height");
        check_held(w, c_[w]);
    }

    void do_clear(int w) {
        f_.clear(*this, c_[w], w);
        m_[w].clear();
        held_[w].clear();
        f_.rehome(c_, m_);
    }
};

// Decodes fuzzer bytes: the first picks the key space, then every two bytes
// make one step (operation and container, key).
template <class Front>
bool run_bytes(const std::uint8_t *data, std::size_t size, std::string &error) {
    if (size == 0)
        return true;
    harness<Front> h(4 + data[0] % 61);
    for (std::size_t i = 1; i + 1 < size && h.ok(); i += 2) {
        const op what = op(data[i] % std::uint8_t(op::count_));
        h.run({what, data[i + 1] | (data[i] & 0x70) << 4, data[i] >> 7});
    }
    error = h.error();
    return h.ok();
}

}  // namespace checker

#endif  // PRTREE_TESTS_CONTAINER_CHECKER_HPP
