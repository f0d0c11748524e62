// SPDX-License-Identifier: MIT
// An interval tree in a few lines: meetings ordered by their start, every
// subtree keeping the latest end among its meetings. The meetings running at
// a time t come out one aug_search at a time: the first meeting, from a
// position on, that ends after t, for as long as it starts no later than t.
#include <pr/augmented.hpp>

#include <algorithm>
#include <climits>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

struct meeting {
    int end;  // the meeting runs over [start, end)
    std::string what;
};

struct latest_end {
    using value_type = int;
    static int identity() { return INT_MIN; }
    static int base(const std::pair<const int, meeting> &m) { return m.second.end; }
    static int combine(int left, int right) { return std::max(left, right); }
};

using agenda = pr::augmented_map<int, meeting, latest_end>;  // start -> meeting

void running_at(const agenda &a, int t) {
    std::cout << "at " << t << ":";
    const auto ends_after_t = [t](int latest) { return latest > t; };
    for (auto it = a.aug_search(ends_after_t); it != a.end() && it->first <= t;
         it = a.aug_search(std::next(it), ends_after_t))
        std::cout << ' ' << it->second.what;
    std::cout << '\n';
}

int main() {
    agenda a{{900, {1000, "standup"}},   {930, {1200, "review"}}, {1100, {1130, "call"}},
             {1000, {1700, "workshop"}}, {1300, {1400, "lunch"}}};
    running_at(a, 945);
    running_at(a, 1115);
    running_at(a, 1230);
    std::cout << "the day ends at " << a.aug_total() << '\n';

    // The workshop is cut short: its end changes through modify, which
    // redoes the latest ends above it.
    a.modify(a.find(1000), [](meeting &m) { m.end = 1230; });
    a.erase(900);
    running_at(a, 945);
    running_at(a, 1215);
    std::cout << "the day ends at " << a.aug_total() << ", the morning at "
              << a.aug_range(0, 1200) << '\n';
}
