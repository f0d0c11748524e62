// SPDX-License-Identifier: MIT
// A reference model for the C tree: decodes a byte stream into tree and
// iterator operations, applies each one to a pr_tree and to a std::map, and
// checks after every step that the two agree, that pr_tree_verify holds and
// that every key and value handed to a deleter was owed to it.
//
// Used by the randomized model test (random bytes from a seeded generator),
// by the libFuzzer target (the fuzzer's bytes) and by the thread test (one
// harness per thread).
//
// Keys and values are heap-allocated tokens, one fresh token per key or value
// ever handed to the tree, so that every deleter call can be matched to the
// entry it belongs to and no token can be released twice or leaked.
#ifndef PRTREE_TESTS_MODEL_HPP
#define PRTREE_TESTS_MODEL_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dict.h"
#include "pr/detail/bulk.hpp"
#include "pr_tree.h"

namespace model {

// A key or a value. Key tokens carry the integer the comparator orders by;
// value tokens carry a serial number only.
struct Token {
    int key;
    std::uint64_t serial;
};

inline int token_cmp(const void *a, const void *b) {
    const int x = static_cast<const Token *>(a)->key;
    const int y = static_cast<const Token *>(b)->key;
    return (x > y) - (x < y);
}

// splitmix64: small, fast and the same everywhere, so seeds replay.
struct Rng {
    std::uint64_t s;
    explicit Rng(std::uint64_t seed) : s(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 56); }
};

// Byte sources for the decoder. An exhausted buffer reads as zeros.
struct BufferSource {
    const std::uint8_t *p;
    std::size_t n;
    bool done() const { return n == 0; }
    std::uint8_t take() {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
};

struct RngSource {
    Rng rng;
    explicit RngSource(std::uint64_t seed) : rng(seed) {}
    std::uint8_t take() { return rng.byte(); }
};

enum class Kind : std::uint8_t {
    Insert,      // flag: overwrite
    Probe,
    Search,      // flag: csearch
    Remove,      // flag: del
    Next,
    Prev,
    NextN,
    PrevN,
    First,
    Last,
    ISearch,
    SearchGE,
    SearchGT,
    SearchLE,
    SearchLT,
    ISelect,
    IRank,
    IRead,       // key, data and cdata
    SetData,     // flag: del
    Invalidate,
    Valid,
    Renew,       // destroy the iterator and make a new one
    Select,      // flag: null out-pointers
    Rank,
    MinMax,
    Walk,
    Stats,
    Empty,       // flag: del; decoded only after a confirming zero byte
    Count,
    // Whole-tree operations, decoded only by decode_bulk.
    LoadSorted,  // flag: empty the tree first (else a load into a non-empty tree is refused)
    Rebalance,
    SplitJoin,   // split at the key, check both halves, join them back
    JoinFresh,   // flag: at the right end; load a fresh tree of new keys, join it on
    MergeFresh,  // merge a fresh tree of random keys into ours
    IntersectFresh,  // flag: del; keep only the keys of a fresh tree
    SubtractFresh,   // flag: del; drop the keys of a fresh tree
};

inline const char *kind_name(Kind k) {
    static const char *const names[] = {
        "insert",    "probe",     "search",    "remove",    "next",      "prev",
        "nextn",     "prevn",     "first",     "last",      "itor_search",
        "search_ge", "search_gt", "search_le", "search_lt", "itor_select",
        "itor_rank", "itor_read", "set_data",  "invalidate", "valid",    "renew",
        "select",    "rank",      "minmax",    "walk",      "stats",     "empty",
        "count",     "load_sorted", "rebalance", "split_join", "join_fresh",
        "merge_fresh", "intersect_fresh", "subtract_fresh"};
    return names[static_cast<int>(k)];
}

struct Op {
    Kind kind;
    int key;        // for key operations
    unsigned n;     // step count, rank, walk limit
    bool flag;
    unsigned itor;  // which iterator
};

// Tree setup, read from the first byte of a stream.
struct Config {
    int key_space;    // keys are 0 .. key_space-1
    bool key_del;     // tree has a key deleter
    bool data_del;    // tree has a data deleter
    bool generic;     // drive it through the dict / dict_itor records
    bool destroy_del; // final destroy with del

    static Config from_byte(std::uint8_t b) {
        static const int spaces[] = {8, 64, 512, 512};
        return Config{spaces[b & 3], (b & 4) != 0, (b & 8) != 0, (b & 16) != 0,
                      (b & 32) != 0};
    }
    std::string describe() const {
        return "keys 0.." + std::to_string(key_space - 1) +
               (key_del ? ", key deleter" : "") + (data_del ? ", data deleter" : "") +
               (generic ? ", generic records" : "") +
               (destroy_del ? ", destroy with del" : "");
    }
};

constexpr unsigned kItors = 2;

// Operation frequencies out of 256 (Empty is further thinned by its
// confirming byte).
struct KindTable {
    Kind table[256];
    KindTable() {
        static const std::pair<Kind, int> weights[] = {
            {Kind::Insert, 50},  {Kind::Probe, 20},    {Kind::Search, 14},
            {Kind::Remove, 50},  {Kind::Next, 10},     {Kind::Prev, 10},
            {Kind::NextN, 6},    {Kind::PrevN, 6},     {Kind::First, 4},
            {Kind::Last, 4},     {Kind::ISearch, 6},   {Kind::SearchGE, 5},
            {Kind::SearchGT, 5}, {Kind::SearchLE, 5},  {Kind::SearchLT, 5},
            {Kind::ISelect, 5},  {Kind::IRank, 4},     {Kind::IRead, 6},
            {Kind::SetData, 8},  {Kind::Invalidate, 2}, {Kind::Valid, 2},
            {Kind::Renew, 2},    {Kind::Select, 8},    {Kind::Rank, 8},
            {Kind::MinMax, 4},   {Kind::Walk, 3},      {Kind::Stats, 3},
            {Kind::Empty, 1},
        };
        int i = 0;
        for (const auto &w : weights)
            for (int j = 0; j < w.second && i < 256; ++j)
                table[i++] = w.first;
        while (i < 256)
            table[i++] = Kind::Count;
    }
};

template <class Source>
Op decode(Source &src, int key_space) {
    static const KindTable kinds;
    Op op{};
    op.kind = kinds.table[src.take()];
    const std::uint8_t a = src.take();
    const std::uint8_t b = src.take();
    const std::uint8_t c = src.take();
    op.key = static_cast<int>((unsigned(a) << 8 | b) % unsigned(key_space));
    op.flag = (c & 1) != 0;
    op.itor = (c >> 1) & 1;
    // Mostly short moves, sometimes long ones.
    op.n = (c & 0x80) ? ((c >> 2) & 0x1f) * 17u : (c >> 2) & 7u;
    if (op.kind == Kind::Select || op.kind == Kind::ISelect)
        op.n = (unsigned(a) << 8 | b) % unsigned(key_space + 2);
    if (op.kind == Kind::Empty && src.take() != 0)
        op.kind = Kind::Count;
    return op;
}

// A stream mixing the whole-tree operations into the others: about one step
// in six is one of them; the rest decode as usual.
template <class Source>
Op decode_bulk(Source &src, int key_space) {
    static const Kind bulk[] = {Kind::LoadSorted,    Kind::Rebalance,      Kind::SplitJoin,
                                Kind::JoinFresh,     Kind::MergeFresh,     Kind::IntersectFresh,
                                Kind::SubtractFresh};
    const std::uint8_t pick = src.take();
    Op op = decode(src, key_space);
    if (pick < 49)
        op.kind = bulk[pick % 7];
    return op;
}

inline std::string describe(const Op &op) {
    return std::string(kind_name(op.kind)) + " key=" + std::to_string(op.key) +
           " n=" + std::to_string(op.n) + " flag=" + std::to_string(op.flag) +
           " itor=" + std::to_string(op.itor);
}

// A tree's internal path length against that least (1 for n < 2).
inline double shape_ratio(const pr_tree *t) {
    const std::size_t least = pr::detail::least_path_length(pr_tree_count(t));
    return least ? double(pr_tree_pathlen(t)) / double(least) : 1.0;
}

class Harness;

// Deleters and the walk visitor have no context argument; they report to the
// harness that is running on this thread.
inline thread_local Harness *current = nullptr;

class Harness {
public:
    struct Event {
        bool is_key;
        const void *p;
        bool operator==(const Event &o) const { return is_key == o.is_key && p == o.p; }
    };

    explicit Harness(const Config &cfg) : cfg_(cfg) {
        current = this;
        dict_delete_func kd = cfg.key_del ? &on_key_delete : nullptr;
        dict_delete_func dd = cfg.data_del ? &on_data_delete : nullptr;
        if (cfg.generic) {
            d_ = pr_dict_new(token_cmp, kd, dd);
            tree_ = d_ ? static_cast<pr_tree *>(d_->object) : nullptr;
        } else {
            tree_ = pr_tree_new(token_cmp, kd, dd);
        }
        if (!tree_) {
            fail("could not create the tree");
            return;
        }
        for (unsigned i = 0; i < kItors; ++i)
            make_itor(i);
    }

    ~Harness() {
        if (tree_)
            finish();
        if (current == this)
            current = nullptr;
    }

    Harness(const Harness &) = delete;
    Harness &operator=(const Harness &) = delete;

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    size_t size() const { return m_.size(); }
    // pr_tree_verify every `every` steps (1: each step, 0: never).
    void set_verify_every(unsigned every) { verify_every_ = every; }
    // Full content comparison every `every` steps (1: each step).
    void set_full_check_every(unsigned every) { full_every_ = every ? every : 1; }

    // Applies one operation to both sides and checks them. False (with
    // error() set) on the first disagreement.
    bool step(const Op &op) {
        if (!ok())
            return false;
        current = this;
        events_.clear();
        ++steps_;
        apply(op);
        if (ok())
            check_after();
        if (!ok())
            error_ = "step " + std::to_string(steps_) + " (" + describe(op) + "): " + error_;
        return ok();
    }

    // The worst internal path length / least possible seen after a
    // whole-tree operation on a tree of 32 entries or more (1 if none).
    double worst_shape_ratio() const { return worst_ratio_; }

    // Destroys the iterators and the tree and checks the last deleter calls
    // and that every token has come back.
    bool finish() {
        if (!tree_)
            return ok();
        current = this;
        events_.clear();
        for (unsigned i = 0; i < kItors; ++i)
            drop_itor(i);
        const bool del = cfg_.destroy_del;
        if (d_)
            dict_free(d_, del);
        else
            pr_tree_destroy(tree_, del);
        d_ = nullptr;
        tree_ = nullptr;
        if (ok())
            check_bulk_drop(del, "destroy");
        release_all_entries();
        if (ok() && live_tokens_ != 0)
            fail(std::to_string(live_tokens_) + " tokens never came back");
        return ok();
    }

    // Deleter entry points. Deleters may read the tree on the way out of a
    // removal or an overwrite (never of emptying or destroying): both check
    // there what they see, while `reading_` is set.
    static void on_key_delete(void *p) {
        current->events_.push_back({true, p});
        current->read_from_deleter();
    }
    static void on_data_delete(void *p) {
        current->events_.push_back({false, p});
        current->read_from_deleter();
    }

private:
    struct Entry {
        Token *key;
        Token *data;
    };

    // What a deleter reading the tree must find: the entry for `key` gone
    // after a removal (`data` null), its new data after an overwrite, and
    // the count the tree has once the operation is done.
    struct Reading {
        bool on;
        int key;
        const void *data;
        size_t count;
    };
    Reading reading_{false, 0, nullptr, 0};

    void read_from_deleter() {
        if (!reading_.on)
            return;
        Token probe{reading_.key, 0};
        expect(t_search(&probe) == reading_.data,
               "a deleter searching the tree did not see the operation done");
        expect_eq(t_count(), reading_.count, "count seen by a deleter");
        expect(pr_tree_verify(tree_), "pr_tree_verify failed inside a deleter");
    }
    template <class F>
    auto reading(int key, const void *data, size_t count, F &&call) {
        reading_ = Reading{true, key, data, count};
        const auto rv = call();
        reading_.on = false;
        return rv;
    }
    enum class Pos { Invalid, On, Dangling };
    struct Itor {
        pr_itor *p = nullptr;       // the tree iterator (inside `g` when generic)
        dict_itor *g = nullptr;
        Pos pos = Pos::Invalid;
        int key = 0;
    };
    using Map = std::map<int, Entry>;
    // What one operation needs: the operation, the iterator it names, a
    // probe token for its key, and where the model holds that key.
    struct Step {
        const Op &op;
        Itor &it;
        Token &probe;
        Map::iterator found;
        bool present;
    };

    Config cfg_;
    pr_tree *tree_ = nullptr;
    dict *d_ = nullptr;
    Map m_;
    Itor it_[kItors];
    std::vector<Event> events_;
    std::string error_;
    std::uint64_t steps_ = 0;
    std::uint64_t serial_ = 0;
    long live_tokens_ = 0;
    unsigned verify_every_ = 1;
    unsigned full_every_ = 1;
    std::vector<std::pair<const void *, void *>> walked_;
    unsigned walk_limit_ = 0;
    double worst_ratio_ = 1.0;

    void fail(const std::string &msg) {
        if (error_.empty())
            error_ = msg;
    }
    void expect(bool cond, const char *what) {
        if (!cond)
            fail(what);
    }
    template <class A, class B>
    void expect_eq(const A &got, const B &want, const char *what) {
        if (!(got == want))
            fail(std::string(what) + ": got " + std::to_string(got) + ", want " +
                 std::to_string(want));
    }

    Token *token(int key) {
        ++live_tokens_;
        return new Token{key, ++serial_};
    }
    void release(Token *t) {
        --live_tokens_;
        delete t;
    }

    // ---- the tree, directly or through the generic record ---------------
    int t_insert(void *k, void *v, bool ow) {
        return d_ ? d_->insert(d_->object, k, v, ow) : pr_tree_insert(tree_, k, v, ow);
    }
    int t_probe(void *k, void **v) {
        return d_ ? d_->probe(d_->object, k, v) : pr_tree_probe(tree_, k, v);
    }
    void *t_search(const void *k) {
        return d_ ? d_->search(d_->object, k) : pr_tree_search(tree_, k);
    }
    const void *t_csearch(const void *k) {
        return d_ ? d_->csearch(d_->object, k) : pr_tree_csearch(tree_, k);
    }
    int t_remove(const void *k, bool del) {
        return d_ ? d_->remove(d_->object, k, del) : pr_tree_remove(tree_, k, del);
    }
    size_t t_count() { return d_ ? d_->count(d_->object) : pr_tree_count(tree_); }
    void t_empty(bool del) {
        if (d_)
            d_->empty(d_->object, del);
        else
            pr_tree_empty(tree_, del);
    }
    void t_walk(dict_visit_func v) {
        if (d_)
            d_->walk(d_->object, v);
        else
            pr_tree_walk(tree_, v);
    }

    // ---- iterators --------------------------------------------------------
    void make_itor(unsigned i) {
        Itor &it = it_[i];
        if (d_) {
            it.g = d_->itor_new(d_->object);
            it.p = it.g ? static_cast<pr_itor *>(it.g->object) : nullptr;
        } else {
            it.p = pr_itor_new(tree_);
        }
        if (!it.p) {
            fail("could not create an iterator");
            return;
        }
        // A new iterator starts on the smallest key.
        if (m_.empty()) {
            it.pos = Pos::Invalid;
        } else {
            it.pos = Pos::On;
            it.key = m_.begin()->first;
        }
    }
    void drop_itor(unsigned i) {
        Itor &it = it_[i];
        if (it.g)
            dict_itor_free(it.g);
        else if (it.p)
            pr_itor_destroy(it.p);
        it = Itor{};
    }
    int i_next(Itor &it) { return it.g ? it.g->next(it.g->object) : pr_itor_next(it.p); }
    int i_prev(Itor &it) { return it.g ? it.g->prev(it.g->object) : pr_itor_prev(it.p); }
    int i_nextn(Itor &it, size_t n) {
        return it.g ? it.g->nextn(it.g->object, n) : pr_itor_nextn(it.p, n);
    }
    int i_prevn(Itor &it, size_t n) {
        return it.g ? it.g->prevn(it.g->object, n) : pr_itor_prevn(it.p, n);
    }
    int i_first(Itor &it) { return it.g ? it.g->first(it.g->object) : pr_itor_first(it.p); }
    int i_last(Itor &it) { return it.g ? it.g->last(it.g->object) : pr_itor_last(it.p); }
    int i_search(Itor &it, const void *k) {
        return it.g ? it.g->search(it.g->object, k) : pr_itor_search(it.p, k);
    }
    int i_valid(Itor &it) { return it.g ? it.g->valid(it.g->object) : pr_itor_valid(it.p); }
    void i_invalidate(Itor &it) {
        if (it.g)
            it.g->invalidate(it.g->object);
        else
            pr_itor_invalidate(it.p);
    }
    const void *i_key(Itor &it) { return it.g ? it.g->key(it.g->object) : pr_itor_key(it.p); }
    void *i_data(Itor &it) { return it.g ? it.g->data(it.g->object) : pr_itor_data(it.p); }
    const void *i_cdata(Itor &it) {
        return it.g ? it.g->cdata(it.g->object) : pr_itor_cdata(it.p);
    }
    int i_set_data(Itor &it, void *v, bool del) {
        return it.g ? it.g->set_data(it.g->object, v, del) : pr_itor_set_data(it.p, v, del);
    }

    // Moves the model iterator to `mi` (end() meaning invalid).
    void place(Itor &it, Map::const_iterator mi) {
        if (mi == m_.end()) {
            it.pos = Pos::Invalid;
        } else {
            it.pos = Pos::On;
            it.key = mi->first;
        }
    }
    Map::const_iterator model_pos(const Itor &it) const {
        return it.pos == Pos::On ? m_.find(it.key) : m_.end();
    }
    void check_moved(Itor &it, int rv, const char *what) {
        expect_eq(rv, it.pos == Pos::On ? 1 : 0, what);
    }

    // ---- expectations on deleter calls -----------------------------------
    // The entry `e` leaves the tree: with `del` the deleters that are set must
    // have been called on it (key first) and nothing else; without, none.
    // Tokens no deleter took go back to the harness.
    void check_single_drop(const Entry &e, bool del, const char *what) {
        std::vector<Event> want;
        if (del && cfg_.key_del)
            want.push_back({true, e.key});
        if (del && cfg_.data_del)
            want.push_back({false, e.data});
        if (events_ != want)
            fail(std::string(what) + ": deleter calls do not match the dropped entry");
        events_.clear();
        release(e.key);
        release(e.data);
    }
    void check_no_deleter(const char *what) {
        if (!events_.empty())
            fail(std::string(what) + ": a deleter was called");
    }
    // Every entry left the tree at once (empty, destroy): with `del` each
    // must have been handed over exactly once, key just before data.
    void check_bulk_drop(bool del, const char *what) {
        if (!del || (!cfg_.key_del && !cfg_.data_del)) {
            check_no_deleter(what);
            return;
        }
        const size_t per = size_t(cfg_.key_del) + size_t(cfg_.data_del);
        if (events_.size() != per * m_.size()) {
            fail(std::string(what) + ": " + std::to_string(events_.size()) +
                 " deleter calls for " + std::to_string(m_.size()) + " entries");
            return;
        }
        std::unordered_map<const void *, const Entry *> by_token;
        for (const auto &kv : m_)
            by_token[cfg_.key_del ? static_cast<const void *>(kv.second.key)
                                  : static_cast<const void *>(kv.second.data)] = &kv.second;
        for (size_t i = 0; i < events_.size(); i += per) {
            auto f = by_token.find(events_[i].p);
            if (f == by_token.end()) {
                fail(std::string(what) + ": deleter called on a token twice or not stored");
                return;
            }
            const Entry *e = f->second;
            by_token.erase(f);
            const bool key_ok = !cfg_.key_del || (events_[i].is_key && events_[i].p == e->key);
            const Event &dv = events_[i + per - 1];
            const bool data_ok = !cfg_.data_del || (!dv.is_key && dv.p == e->data);
            if (!key_ok || !data_ok) {
                fail(std::string(what) + ": key and data deleter calls out of step");
                return;
            }
        }
    }
    void release_all_entries() {
        for (auto &kv : m_) {
            release(kv.second.key);
            release(kv.second.data);
        }
        m_.clear();
    }
    void dangle_all() {
        for (Itor &it : it_)
            if (it.pos == Pos::On)
                it.pos = Pos::Dangling;
    }
    void dangle_on(int key) {
        for (Itor &it : it_)
            if (it.pos == Pos::On && it.key == key)
                it.pos = Pos::Dangling;
    }

    static int on_visit(const void *k, void *v) {
        Harness *h = current;
        h->walked_.emplace_back(k, v);
        return !(h->walk_limit_ && h->walked_.size() >= h->walk_limit_);
    }

    // ---- one operation ----------------------------------------------------
    void apply(Op op) {
        Itor &it = it_[op.itor % kItors];
        // A dangling iterator may only be repositioned: an operation that
        // would read its node becomes `first`.
        if (it.pos == Pos::Dangling) {
            switch (op.kind) {
            case Kind::Next: case Kind::Prev: case Kind::NextN: case Kind::PrevN:
            case Kind::IRank: case Kind::IRead: case Kind::SetData: case Kind::Valid:
                op.kind = Kind::First;
                break;
            default:
                break;
            }
        }
        Token probe{op.key, 0};
        const auto found = m_.find(op.key);
        const bool present = found != m_.end();

        const Step s{op, it, probe, found, present};
        switch (op.kind) {
        case Kind::Insert: return do_insert(s);
        case Kind::Probe: return do_probe(s);
        case Kind::Search: return do_search(s);
        case Kind::Remove: return do_remove(s);
        case Kind::Next: return do_next(s);
        case Kind::Prev: return do_prev(s);
        case Kind::NextN: return do_step_n(s, true);
        case Kind::PrevN: return do_step_n(s, false);
        case Kind::First: return do_first(s);
        case Kind::Last: return do_last(s);
        case Kind::ISearch: return do_itor_search(s);
        case Kind::SearchGE: return do_nearest(s, true, false);
        case Kind::SearchGT: return do_nearest(s, true, true);
        case Kind::SearchLE: return do_nearest(s, false, false);
        case Kind::SearchLT: return do_nearest(s, false, true);
        case Kind::ISelect: return do_itor_select(s);
        case Kind::IRank: return do_itor_rank(s);
        case Kind::IRead: return do_itor_read(s);
        case Kind::SetData: return do_set_data(s);
        case Kind::Invalidate: return do_invalidate(s);
        case Kind::Valid: return do_valid(s);
        case Kind::Renew: return do_renew(s);
        case Kind::Select: return do_select(s);
        case Kind::Rank: return do_rank(s);
        case Kind::MinMax: return do_min_max(s);
        case Kind::Walk: return do_walk(s);
        case Kind::Stats: return do_stats(s);
        case Kind::Empty: return do_empty(s);
        case Kind::Count:
            break;
        case Kind::LoadSorted:
        case Kind::Rebalance:
        case Kind::SplitJoin:
        case Kind::JoinFresh:
        case Kind::MergeFresh:
        case Kind::IntersectFresh:
        case Kind::SubtractFresh:
            return apply_bulk(s.op, s.probe);
        }
    }

    // ---- the operations, one function each ------------------------------

    void do_insert(const Step &s) {
        const Op &op = s.op;
        const Map::iterator found = s.found;
        const bool present = s.present;
        Token *k = token(op.key), *v = token(-1);
        const int rv = reading(op.key, v, m_.size() + !present,
                               [&] { return t_insert(k, v, op.flag); });
        if (!present) {
            expect_eq(rv, 0, "insert of a new key");
            check_no_deleter("insert of a new key");
            m_[op.key] = Entry{k, v};
        } else if (!op.flag) {
            expect_eq(rv, 1, "insert of a present key");
            check_no_deleter("insert of a present key");
            release(k);
            release(v);
        } else {
            expect_eq(rv, 0, "overwrite");
            // Replacing always hands the old pair to the deleters that
            // are set.
            check_single_drop(found->second, true, "overwrite");
            found->second = Entry{k, v};
        }
    }

    void do_probe(const Step &s) {
        const Op &op = s.op;
        const Map::iterator found = s.found;
        const bool present = s.present;
        Token *k = token(op.key), *v = token(-1);
        void *io = v;
        const int rv = t_probe(k, &io);
        check_no_deleter("probe");
        if (present) {
            expect_eq(rv, 0, "probe of a present key");
            expect(io == found->second.data, "probe did not return the stored data");
            release(k);
            release(v);
        } else {
            expect_eq(rv, 1, "probe of a new key");
            expect(io == v, "probe of a new key changed *data_inout");
            m_[op.key] = Entry{k, v};
        }
    }

    void do_search(const Step &s) {
        const Op &op = s.op;
        Token &probe = s.probe;
        const Map::iterator found = s.found;
        const bool present = s.present;
        const void *got = op.flag ? t_csearch(&probe) : t_search(&probe);
        expect(got == (present ? found->second.data : nullptr), "search result");
    }

    void do_remove(const Step &s) {
        const Op &op = s.op;
        Token &probe = s.probe;
        const Map::iterator found = s.found;
        const bool present = s.present;
        const int rv = reading(op.key, nullptr, m_.size() - present,
                               [&] { return t_remove(&probe, op.flag); });
        if (!present) {
            expect_eq(rv, -1, "remove of a missing key");
            check_no_deleter("remove of a missing key");
        } else {
            expect_eq(rv, 0, "remove of a present key");
            check_single_drop(found->second, op.flag, "remove");
            dangle_on(op.key);
            m_.erase(found);
        }
    }

    void do_next(const Step &s) {
        Itor &it = s.it;
        auto mi = model_pos(it);
        place(it, it.pos == Pos::On ? std::next(mi) : m_.begin());
        check_moved(it, i_next(it), "next");
    }

    void do_prev(const Step &s) {
        Itor &it = s.it;
        auto mi = model_pos(it);
        if (it.pos != Pos::On)
            place(it, m_.empty() ? m_.end() : std::prev(m_.end()));
        else
            place(it, mi == m_.begin() ? m_.end() : std::prev(mi));
        check_moved(it, i_prev(it), "prev");
    }

    // nextn and prevn: from the invalid state the first step goes to the
    // first (or last) entry; running off an end leaves the iterator invalid.
    void do_step_n(const Step &s, bool forward) {
        const Op &op = s.op;
        Itor &it = s.it;
        size_t n = op.n;
        if (n) {
            auto mi = model_pos(it);
            if (it.pos != Pos::On) {
                mi = forward ? m_.begin() : m_.empty() ? m_.end() : std::prev(m_.end());
                --n;
            }
            for (; n && mi != m_.end(); --n)
                mi = forward ? std::next(mi) : mi == m_.begin() ? m_.end() : std::prev(mi);
            place(it, mi);
        }
        check_moved(it, forward ? i_nextn(it, op.n) : i_prevn(it, op.n),
                    forward ? "nextn" : "prevn");
    }

    void do_first(const Step &s) {
        Itor &it = s.it;
        place(it, m_.begin());
        check_moved(it, i_first(it), "first");
    }

    void do_last(const Step &s) {
        Itor &it = s.it;
        place(it, m_.empty() ? m_.end() : std::prev(m_.end()));
        check_moved(it, i_last(it), "last");
    }

    void do_itor_search(const Step &s) {
        Itor &it = s.it;
        Token &probe = s.probe;
        const Map::iterator found = s.found;
        place(it, found);
        check_moved(it, i_search(it, &probe), "itor search");
    }

    // The nearest-key searches: the first entry above the key (or the last
    // below it), the key itself counting unless `strict`.
    void do_nearest(const Step &s, bool above, bool strict) {
        const Op &op = s.op;
        Itor &it = s.it;
        auto mi = above == strict ? m_.upper_bound(op.key) : m_.lower_bound(op.key);
        if (!above)
            mi = mi == m_.begin() ? m_.end() : std::prev(mi);
        place(it, mi);
        int (*const search)(pr_itor *, const void *) =
            above ? (strict ? pr_itor_search_gt : pr_itor_search_ge)
                  : (strict ? pr_itor_search_lt : pr_itor_search_le);
        check_moved(it, search(it.p, &s.probe),
                    above ? (strict ? "search_gt" : "search_ge")
                          : (strict ? "search_lt" : "search_le"));
    }

    void do_itor_select(const Step &s) {
        const Op &op = s.op;
        Itor &it = s.it;
        place(it, op.n < m_.size() ? std::next(m_.begin(), long(op.n)) : m_.end());
        check_moved(it, pr_itor_select(it.p, op.n), "itor select");
    }

    void do_itor_rank(const Step &s) {
        Itor &it = s.it;
        const size_t want = it.pos == Pos::On
                                ? size_t(std::distance(m_.cbegin(), model_pos(it)))
                                : m_.size();
        expect_eq(pr_itor_rank(it.p), want, "itor rank");
    }

    void do_itor_read(const Step &s) {
        Itor &it = s.it;
        auto mi = model_pos(it);
        const void *wk = it.pos == Pos::On ? mi->second.key : nullptr;
        const void *wd = it.pos == Pos::On ? mi->second.data : nullptr;
        expect(i_key(it) == wk, "itor key");
        expect(i_data(it) == wd, "itor data");
        expect(i_cdata(it) == wd, "itor cdata");
    }

    void do_set_data(const Step &s) {
        const Op &op = s.op;
        Itor &it = s.it;
        Token *v = token(-1);
        const int rv = i_set_data(it, v, op.flag);
        if (it.pos != Pos::On) {
            expect_eq(rv, -1, "set_data on an invalid iterator");
            check_no_deleter("set_data on an invalid iterator");
            release(v);
        } else {
            expect_eq(rv, 0, "set_data");
            Entry &e = m_.find(it.key)->second;
            std::vector<Event> want;
            if (op.flag && cfg_.data_del)
                want.push_back({false, e.data});
            if (events_ != want)
                fail("set_data: data deleter calls do not match");
            events_.clear();
            release(e.data);
            e.data = v;
        }
    }

    void do_invalidate(const Step &s) {
        Itor &it = s.it;
        i_invalidate(it);
        it.pos = Pos::Invalid;
    }

    void do_valid(const Step &s) {
        Itor &it = s.it;
        expect_eq(i_valid(it), it.pos == Pos::On ? 1 : 0, "valid");
    }

    void do_renew(const Step &s) {
        const Op &op = s.op;
        drop_itor(op.itor % kItors);
        make_itor(op.itor % kItors);
    }

    void do_select(const Step &s) {
        const Op &op = s.op;
        Token &probe = s.probe;
        const void *k = &probe;
        void *v = &probe;
        const int rv = op.flag ? pr_tree_select(tree_, op.n, nullptr, nullptr)
                               : pr_tree_select(tree_, op.n, &k, &v);
        if (op.n < m_.size()) {
            expect_eq(rv, 1, "select in range");
            const Entry &e = std::next(m_.begin(), long(op.n))->second;
            if (!op.flag)
                expect(k == e.key && v == e.data, "select entry");
        } else {
            expect_eq(rv, 0, "select out of range");
            expect(k == &probe && v == &probe, "select out of range wrote its outputs");
        }
    }

    void do_rank(const Step &s) {
        const Op &op = s.op;
        Token &probe = s.probe;
        expect_eq(pr_tree_rank(tree_, &probe),
                  size_t(std::distance(m_.begin(), m_.lower_bound(op.key))), "rank");
    }

    void do_min_max(const Step &) {
        expect(pr_tree_min(tree_) == (m_.empty() ? nullptr : m_.begin()->second.key),
               "min");
        expect(pr_tree_max(tree_) == (m_.empty() ? nullptr : m_.rbegin()->second.key),
               "max");
    }

    void do_walk(const Step &s) {
        const Op &op = s.op;
        walked_.clear();
        walk_limit_ = op.n;
        t_walk(&on_visit);
        const size_t want = op.n && op.n < m_.size() ? op.n : m_.size();
        if (walked_.size() != want) {
            fail("walk visited " + std::to_string(walked_.size()) + " entries, want " +
                 std::to_string(want));
            return;
        }
        auto mi = m_.begin();
        for (size_t i = 0; i < want; ++i, ++mi)
            if (walked_[i].first != mi->second.key || walked_[i].second != mi->second.data)
                fail("walk out of order");
    }

    void do_stats(const Step &) {
        const size_t n = m_.size();
        const size_t h = pr_tree_height(tree_), mh = pr_tree_mheight(tree_),
                     pl = pr_tree_pathlen(tree_);
        if (n == 0) {
            expect(h == 0 && mh == 0 && pl == 0, "stats of an empty tree");
            return;
        }
        // Bounds that hold for every binary tree with n nodes.
        size_t floor_log = 0;
        while ((size_t(2) << floor_log) <= n)
            ++floor_log;
        const size_t min_pl = pr::detail::least_path_length(n);
        expect(mh <= h && h >= floor_log && h < n, "height out of range");
        expect(mh <= floor_log, "minimum height out of range");
        expect(pl >= min_pl && pl <= n * (n - 1) / 2, "path length out of range");
    }

    void do_empty(const Step &s) {
        const Op &op = s.op;
        t_empty(op.flag);
        check_bulk_drop(op.flag, "empty");
        events_.clear();
        release_all_entries();
        dangle_all();
    }

    // ---- whole-tree operations ------------------------------------------
    // A tree with the harness's comparator and deleters.
    pr_tree *fresh_tree() {
        return pr_tree_new(token_cmp, cfg_.key_del ? &on_key_delete : nullptr,
                           cfg_.data_del ? &on_data_delete : nullptr);
    }
    // Loads keys (ascending) with fresh tokens into `t`; expects `want` and,
    // on success, enters the entries into `into` (the model of `t`).
    void load_keys(pr_tree *t, const std::vector<int> &keys, int want, Map &into) {
        std::vector<void *> ks, vs;
        for (int k : keys) {
            ks.push_back(token(k));
            vs.push_back(token(-1));
        }
        expect_eq(pr_tree_load_sorted(t, ks.data(), vs.data(), ks.size()), want, "load_sorted");
        check_no_deleter("load_sorted");
        for (size_t i = 0; i < ks.size(); ++i) {
            if (want == 0) {
                into[keys[i]] = Entry{static_cast<Token *>(ks[i]), static_cast<Token *>(vs[i])};
            } else {
                release(static_cast<Token *>(ks[i]));
                release(static_cast<Token *>(vs[i]));
            }
        }
    }
    // The entries of `t`, read by its walk, against the model range [b, e).
    void expect_tree_holds(pr_tree *t, Map::const_iterator b, Map::const_iterator e,
                           const char *what) {
        walked_.clear();
        walk_limit_ = 0;
        pr_tree_walk(t, &on_visit);
        expect_eq(walked_.size(), size_t(std::distance(b, e)), what);
        expect_eq(pr_tree_count(t), walked_.size(), what);
        expect(pr_tree_verify(t) == 1, what);
        for (size_t i = 0; b != e && i < walked_.size(); ++b, ++i)
            if (walked_[i].first != b->second.key || walked_[i].second != b->second.data)
                fail(std::string(what) + ": contents differ");
    }
    // A fresh tree of up to about 70 random keys drawn from the operation,
    // each with new tokens; `into` receives its model.
    pr_tree *random_tree(const Op &op, Map &into) {
        pr_tree *t = fresh_tree();
        if (!t) {
            fail("could not create a tree");
            return nullptr;
        }
        Rng rng(std::uint64_t(op.key) * 1000003u + op.n);
        const unsigned count = op.n % 71;
        for (unsigned i = 0; i < count; ++i) {
            const int k = int(rng.next() % unsigned(cfg_.key_space));
            if (into.count(k))
                continue;
            Token *kt = token(k), *vt = token(-1);
            expect_eq(pr_tree_insert(t, kt, vt, false), 0, "insert into a fresh tree");
            into[k] = Entry{kt, vt};
        }
        return t;
    }
    // Destroys a side tree without deleters and takes its tokens back.
    void drop_tree(pr_tree *t, Map &model) {
        pr_tree_destroy(t, false);
        for (auto &kv : model) {
            release(kv.second.key);
            release(kv.second.data);
        }
        model.clear();
    }
    // After intersect or subtract: the entries of `gone` left the tree, each
    // handed to the deleters (when `del`) exactly once, in any order.
    void check_removed(Map &gone, bool del, const char *what) {
        Map saved;
        saved.swap(m_);
        m_.swap(gone);
        check_bulk_drop(del, what);
        events_.clear();
        for (const auto &kv : m_)
            dangle_on(kv.first);
        release_all_entries();
        m_.swap(saved);
    }

    void record_shape() {
        const size_t n = m_.size();
        if (n < 32)
            return;
        const double r = shape_ratio(tree_);
        if (r > worst_ratio_)
            worst_ratio_ = r;
    }

    void apply_bulk(const Op &op, const Token &probe) {
        switch (op.kind) {
        case Kind::LoadSorted: {
            if (!m_.empty() && !op.flag) {
                Map none;
                load_keys(tree_, {op.key}, 1, none);
                break;
            }
            if (!m_.empty()) {
                t_empty(true);
                check_bulk_drop(true, "empty before a load");
                events_.clear();
                release_all_entries();
                dangle_all();
            }
            const int step = 1 + int(op.n % 7);
            std::vector<int> keys;
            for (int k = op.key % step; k < cfg_.key_space; k += step)
                keys.push_back(k);
            // Now and then two neighbours out of order: refused.
            const bool broken = op.n % 5 == 4 && keys.size() >= 2;
            if (broken) {
                const size_t i = size_t(op.key) % (keys.size() - 1);
                std::swap(keys[i], keys[i + 1]);
            }
            load_keys(tree_, keys, broken ? 1 : 0, m_);
            break;
        }
        case Kind::Rebalance: {
            pr_tree_rebalance(tree_);
            check_no_deleter("rebalance");
            const size_t before = pr_tree_pathlen(tree_);
            pr_tree_rebalance(tree_);
            expect_eq(pr_tree_pathlen(tree_), before, "rebalance of a rebalanced tree");
            break;
        }
        case Kind::SplitJoin: {
            pr_tree *upper = pr_tree_split(tree_, &probe);
            if (!upper) {
                fail("split could not allocate");
                break;
            }
            const auto cut = m_.lower_bound(op.key);
            expect_tree_holds(tree_, m_.cbegin(), cut, "split: the lower part");
            expect_tree_holds(upper, cut, m_.cend(), "split: the upper part");
            for (Itor &i : it_)
                if (i.pos == Pos::On && i.key >= op.key)
                    i.pos = Pos::Dangling;
            if (op.flag)
                pr_tree_rebalance(upper);
            if (pr_tree_count(tree_) && pr_tree_count(upper))
                expect_eq(pr_tree_join(upper, tree_), 1, "join out of order");
            expect_eq(pr_tree_join(tree_, upper), 0, "join back");
            expect_eq(pr_tree_count(upper), size_t(0), "joined tree left empty");
            pr_tree_destroy(upper, true);
            check_no_deleter("split and join");
            break;
        }
        case Kind::JoinFresh: {
            const int count = 1 + int(op.n % 40);
            std::vector<int> keys;
            if (op.flag) {
                for (int k = m_.empty() ? op.key : m_.rbegin()->first + 1;
                     k < cfg_.key_space && int(keys.size()) < count; ++k)
                    keys.push_back(k);
            } else {
                for (int k = m_.empty() ? op.key : m_.begin()->first - 1;
                     k >= 0 && int(keys.size()) < count; --k)
                    keys.insert(keys.begin(), k);
            }
            pr_tree *fresh = fresh_tree();
            if (!fresh) {
                fail("could not create a tree");
                break;
            }
            load_keys(fresh, keys, 0, m_);
            if (op.flag) {
                expect_eq(pr_tree_join(tree_, fresh), 0, "join at the right end");
            } else {
                // Everything moves into the fresh tree, then back into ours.
                expect_eq(pr_tree_join(fresh, tree_), 0, "join at the left end");
                expect_eq(pr_tree_join(tree_, fresh), 0, "join into an empty tree");
                dangle_all();
            }
            pr_tree_destroy(fresh, true);
            check_no_deleter("join");
            break;
        }
        case Kind::MergeFresh: {
            Map side;
            pr_tree *src = random_tree(op, side);
            if (!src)
                break;
            expect_eq(pr_tree_merge(tree_, src), 0, "merge");
            check_no_deleter("merge");
            for (auto it = side.begin(); it != side.end();) {
                if (m_.count(it->first)) {
                    ++it;
                } else {
                    m_[it->first] = it->second;
                    it = side.erase(it);
                }
            }
            expect_tree_holds(src, side.cbegin(), side.cend(), "merge: what stays in the source");
            drop_tree(src, side);
            break;
        }
        case Kind::IntersectFresh:
        case Kind::SubtractFresh: {
            Map side;
            pr_tree *other = random_tree(op, side);
            if (!other)
                break;
            const bool keep_common = op.kind == Kind::IntersectFresh;
            Map gone;
            for (auto it = m_.begin(); it != m_.end();) {
                if ((side.count(it->first) != 0) != keep_common) {
                    gone.insert(*it);
                    it = m_.erase(it);
                } else {
                    ++it;
                }
            }
            // The deleters read the tree: one dropped key must be missing
            // already, and the count must be the final one.
            const int probe_key = gone.empty() ? 0 : gone.begin()->first;
            const int rv = reading(probe_key, nullptr, m_.size(), [&] {
                return keep_common ? pr_tree_intersect(tree_, other, op.flag)
                                   : pr_tree_subtract(tree_, other, op.flag);
            });
            expect_eq(rv, 0, keep_common ? "intersect" : "subtract");
            check_removed(gone, op.flag, keep_common ? "intersect" : "subtract");
            expect_tree_holds(other, side.cbegin(), side.cend(), "the other tree");
            drop_tree(other, side);
            break;
        }
        default:
            break;
        }
        record_shape();
    }

    void check_after() {
        if (!events_.empty()) {
            fail("unexpected deleter call");
            return;
        }
        expect_eq(t_count(), m_.size(), "count");
        if (verify_every_ && steps_ % verify_every_ == 0 && !pr_tree_verify(tree_))
            fail("pr_tree_verify failed");
        for (Itor &it : it_) {
            if (it.pos == Pos::On)
                expect(pr_itor_key(it.p) == m_.find(it.key)->second.key,
                       "iterator lost its entry");
            else if (it.pos == Pos::Invalid)
                expect(!pr_itor_valid(it.p), "iterator should be invalid");
        }
        if (steps_ % full_every_ == 0)
            check_contents();
    }

    // Reads the whole tree back in order and compares.
    void check_contents() {
        walked_.clear();
        walk_limit_ = 0;
        pr_tree_walk(tree_, &on_visit);
        if (walked_.size() != m_.size()) {
            fail("the walk saw " + std::to_string(walked_.size()) + " entries");
            return;
        }
        size_t i = 0;
        for (const auto &kv : m_) {
            if (walked_[i].first != kv.second.key || walked_[i].second != kv.second.data) {
                fail("contents differ at rank " + std::to_string(i));
                return;
            }
            ++i;
        }
    }
};

// Runs `ops` operations decoded from `src` on a fresh harness; returns the
// error (empty when all went well).
template <class Source>
std::string run(Source &src, const Config &cfg, std::uint64_t ops, unsigned verify_every = 1,
                unsigned full_every = 1) {
    Harness h(cfg);
    h.set_verify_every(verify_every);
    h.set_full_check_every(full_every);
    for (std::uint64_t i = 0; i < ops && h.ok(); ++i)
        h.step(decode(src, cfg.key_space));
    h.finish();
    return h.error();
}

// As run, with the whole-tree operations mixed in; `worst_ratio` receives
// the harness's worst shape ratio.
template <class Source>
std::string run_bulk(Source &src, const Config &cfg, std::uint64_t ops, double *worst_ratio) {
    Harness h(cfg);
    for (std::uint64_t i = 0; i < ops && h.ok(); ++i)
        h.step(decode_bulk(src, cfg.key_space));
    *worst_ratio = h.worst_shape_ratio();
    h.finish();
    return h.error();
}

}  // namespace model

#endif  // PRTREE_TESTS_MODEL_HPP
