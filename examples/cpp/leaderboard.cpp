// A leaderboard kept in a pr::map: scores change, and "what place is this
// player in?" or "who is in 1000th place?" are answered in O(log n) from the
// subtree weights, where a std::map would have to walk the elements.
//
// Build: c++ -std=c++17 -I include examples/cpp/leaderboard.cpp
#include <pr/map.hpp>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

int main() {
    // Highest score first (ties: later names first, as std::greater orders pairs).
    using Entry = std::pair<int, std::string>;
    pr::map<Entry, int, std::greater<Entry>> board;  // value: games played

    const std::pair<const char *, int> results[] = {
        {"ada", 310}, {"brian", 275}, {"grace", 390}, {"ken", 275},
        {"linus", 150}, {"margaret", 420}, {"dennis", 275},
    };
    for (const auto &[name, score] : results)
        board.emplace(Entry{score, name}, 1);

    // A player's score changes: erase the old entry, insert the new one.
    auto old = board.find(Entry{150, "linus"});
    const int games = old->second;
    board.erase(old);
    board.emplace(Entry{400, "linus"}, games + 1);

    auto place = [&](const Entry &e) { return board.index_of(e) + 1; };
    std::printf("linus is now in place %zu of %zu\n", place({400, "linus"}), board.size());

    const auto third = board.nth(2);
    std::printf("third place: %s with %d\n", third->first.second.c_str(), third->first.first);

    // Places 3 to 5, starting from the 3rd without walking from the top.
    for (auto it = board.nth(2), stop = it + 3; it != stop; ++it)
        std::printf("  %zu. %-8s %d\n", board.rank(it) + 1, it->first.second.c_str(),
                    it->first.first);
    return 0;
}
