// SPDX-License-Identifier: MIT
// Safe mode of pr::intrusive_set (PRTREE_SAFE_LINKS=1 for this program, see
// tests/CMakeLists.txt): each misuse a link can detect by knowing whether it
// is linked, and under which set, ends the program with one line naming the
// member function and the fault; every correct way out of a set leaves the
// link ready to go into another.
#include <gtest/gtest.h>

#include <vector>

#include "pr/intrusive_set.hpp"

static_assert(PRTREE_SAFE_LINKS == 1, "this program tests the safe mode");

namespace {

struct obj {
    int key = 0;
    pr_link link;
    explicit obj(int k = 0) : key(k) {}
};

struct by_key {
    bool operator()(const obj &a, const obj &b) const { return a.key < b.key; }
};

using set = pr::intrusive_set<obj, &obj::link, by_key>;

// Two sets of five objects each, keys 0..4 and 10..14, and one in none.
struct two_sets {
    std::vector<obj> in_a, in_b;
    obj loose{99};
    set a, b;
    two_sets() {
        for (int i = 0; i < 5; ++i) {
            in_a.emplace_back(i);
            in_b.emplace_back(10 + i);
        }
        for (obj &o : in_a)
            a.insert(o);
        for (obj &o : in_b)
            b.insert(o);
    }
};

TEST(SafeIntrusiveSetDeathTest, MisuseAborts) {
    struct Case {
        const char *name;
        const char *message;
        void (*misuse)(two_sets &);
    };
    const Case cases[] = {
        {"erase twice", "^pr::intrusive_set::iterator_to: the element is in no set",
         [](two_sets &s) {
             s.a.erase(s.in_a[2]);
             s.a.erase(s.in_a[2]);
         }},
        {"erase an iterator twice", "^pr::intrusive_set::erase: the element is in no set",
         [](two_sets &s) {
             set::iterator it = s.a.find(obj(3));
             s.a.erase(it);
             s.a.erase(it);
         }},
        {"erase through the wrong set", "^pr::intrusive_set::iterator_to: the element is in "
                                        "another set",
         [](two_sets &s) { s.a.erase(s.in_b[1]); }},
        {"erase another set's iterator", "^pr::intrusive_set::erase: the element is in another set",
         [](two_sets &s) { s.a.erase(s.b.begin()); }},
        {"erase end()", "^pr::intrusive_set::erase: end\\(\\) is no element",
         [](two_sets &s) { s.a.erase(s.a.end()); }},
        {"iterator_to an object in no set",
         "^pr::intrusive_set::iterator_to: the element is in no set",
         [](two_sets &s) { (void)s.a.iterator_to(s.loose); }},
        {"rank of an object in another set",
         "^pr::intrusive_set::iterator_to: the element is in another set",
         [](two_sets &s) { (void)s.a.rank(s.in_b[0]); }},
        {"insert an object still in another set",
         "^pr::intrusive_set::insert: the element is still in a set",
         [](two_sets &s) {
             set c;
             c.insert(s.in_a[0]);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                two_sets s;
                c.misuse(s);
            },
            c.message);
    }
}

// Every way out of a set leaves the objects free to go into another, and
// the checks let that through.
TEST(SafeIntrusiveSet, EveryWayOutLeavesTheLinkReusable) {
    struct Way {
        const char *name;
        void (*out)(two_sets &);  // takes every object of `a` out
    };
    const Way ways[] = {
        {"erase one by one",
         [](two_sets &s) {
             while (!s.a.empty())
                 s.a.erase(s.a.begin());
         }},
        {"clear", [](two_sets &s) { s.a.clear(); }},
        {"clear_and_dispose", [](two_sets &s) { s.a.clear_and_dispose([](obj *) {}); }},
        {"move assignment over them", [](two_sets &s) { s.a = set(); }},
        {"destructor",
         [](two_sets &s) {
             set moved(std::move(s.a));
             EXPECT_EQ(moved.size(), 5u);
         }},
        {"intersect with a set of none of them",
         [](two_sets &s) {
             obj other(100);
             set o;
             o.insert(other);
             s.a.intersect(o);
             o.clear();
         }},
        {"subtract from itself", [](two_sets &s) { s.a.subtract(s.a); }},
    };
    for (const Way &w : ways) {
        SCOPED_TRACE(w.name);
        two_sets s;
        w.out(s);
        EXPECT_TRUE(s.a.empty());
        for (obj &o : s.in_a)
            EXPECT_TRUE(s.b.insert(o).second);
        EXPECT_EQ(s.b.size(), 10u);
        EXPECT_TRUE(s.b.verify());
        s.b.clear();
    }
}

// A disposer may put the object it is handed straight into another set.
TEST(SafeIntrusiveSet, DisposerMayReinsert) {
    two_sets s;
    set &b = s.b;
    s.a.clear_and_dispose([&b](obj *o) { b.insert(*o); });
    EXPECT_EQ(s.b.size(), 10u);
    EXPECT_TRUE(s.b.verify());
    // Whole-set moves keep the objects linked: no check trips.
    set upper = s.b.split(obj(10));
    EXPECT_EQ(upper.size(), 5u);
    s.b.join(std::move(upper));
    EXPECT_EQ(s.b.rank(s.in_b[4]), 9u);
}

}  // namespace
