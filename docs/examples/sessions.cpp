// SPDX-License-Identifier: MIT
// Sessions kept in two pr::intrusive_set at once: by id, for lookups, and by
// last activity, for "who has been idle longest". The sessions are owned by
// a std::deque, which never moves an element when it grows at the back; the
// sets only link them, through the two pr_link members, and allocate nothing.
#include <pr/intrusive_set.hpp>

#include <deque>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

struct session {
    int id;
    std::string user;
    long last_seen;   // seconds
    pr_link by_id;    // one link for each set a session can be in
    pr_link by_idle;
};

// By id. Transparent, so that find(104) needs no session to compare with.
struct id_order {
    using is_transparent = void;
    bool operator()(const session &a, const session &b) const { return a.id < b.id; }
    bool operator()(const session &a, int id) const { return a.id < id; }
    bool operator()(int id, const session &b) const { return id < b.id; }
};

// Longest idle first; ties broken by id, as a set holds no two equal keys.
// Transparent too: a bare time orders before the sessions last seen later.
struct idle_order {
    using is_transparent = void;
    bool operator()(const session &a, const session &b) const {
        return a.last_seen != b.last_seen ? a.last_seen < b.last_seen : a.id < b.id;
    }
    bool operator()(const session &a, long t) const { return a.last_seen < t; }
    bool operator()(long t, const session &b) const { return t < b.last_seen; }
};

using by_id_set = pr::intrusive_set<session, &session::by_id, id_order>;
using by_idle_set = pr::intrusive_set<session, &session::by_idle, idle_order>;

static void show(const char *what, const by_idle_set &idle) {
    std::cout << what << ':';
    for (const session &s : idle)
        std::cout << ' ' << s.user << '(' << s.last_seen << ')';
    std::cout << '\n';
}

int main() {
    // Declared first, so destroyed last: no set outlives the sessions it links.
    std::deque<session> store;
    by_id_set by_id;
    by_idle_set by_idle;

    const char *users[] = {"ada", "brian", "chen", "dana", "eve", "femi", "gus", "hana"};
    for (int i = 0; i < 8; ++i) {
        session &s = store.emplace_back();
        s.id = 100 + (i * 5) % 8;
        s.user = users[i];
        s.last_seen = 1000 + (i * 37) % 100;
        by_id.insert(s);
        by_idle.insert(s);
    }
    std::cout << by_id.size() << " sessions, ids " << by_id.begin()->id << " to "
              << std::prev(by_id.end())->id << '\n';
    show("idle order", by_idle);

    // A lookup gives the object itself; from it, its place in the other set
    // without a search.
    session &s = *by_id.find(104);
    std::cout << "session 104 is " << s.user << ", " << by_idle.rank(s) + 1
              << " of " << by_idle.size() << " by idle time\n";

    // Activity changes the key of one set: unlink from that set, change,
    // link again. Its place by id is untouched.
    by_idle.erase(s);
    s.last_seen = 1200;
    by_idle.insert(s);
    std::cout << s.user << " is now " << by_idle.rank(s) + 1 << " of " << by_idle.size() << '\n';

    // Order statistics from the weights, each O(log n): the median idle
    // session, the one two places after it, and positions by id.
    auto median = by_idle.nth(by_idle.size() / 2);
    std::cout << "median idle: " << median->user << ", two after it: " << (median + 2)->user
              << '\n';
    auto third = by_id.nth(2);
    std::cout << "third id: " << third->id << ", " << by_id.end() - third
              << " ids from it to the end\n";

    // Closing every session idle since before 1030: split cuts the idle set
    // there in O(log n), the stale part then leaves the id set one session
    // at a time (no search: each is found through its link), and the
    // assignment drops it from the idle set. The sessions stay in the
    // deque, unlinked, free to be linked again.
    by_idle_set recent = by_idle.split(1030L);
    for (session &old : by_idle) {
        std::cout << "closing " << old.id << " (" << old.user << ")\n";
        by_id.erase(old);
    }
    by_idle = std::move(recent);
    show("left", by_idle);
    std::cout << by_id.size() << " by id, " << store.size() << " in the store\n";
    return by_id.verify() && by_idle.verify() ? 0 : 1;
}
