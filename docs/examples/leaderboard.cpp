// SPDX-License-Identifier: MIT
// A leaderboard with pr::map: the std::map interface, plus positions in
// O(log n) -- the k-th element, the rank of an element, and how many keys
// order before any key, present or not.
#include <pr/map.hpp>

#include <functional>
#include <iostream>
#include <string>

int main() {
    // Highest score first.
    pr::map<int, std::string, std::greater<int>> board{
        {310, "ada"}, {275, "brian"}, {420, "chen"}, {198, "dana"}, {350, "eve"}};
    board.emplace(290, "fay");
    board[505] = "gus";

    std::cout << "leader: " << board.begin()->second << '\n';
    std::cout << "third place: " << board.nth(2)->second << '\n';

    // Where a new score would land: the number of scores above it.
    std::cout << "a score of 300 would be place " << board.index_of(300) + 1 << " of "
              << board.size() + 1 << '\n';

    // Iterators take big steps in O(log n) and know their position.
    auto it = board.find(275);
    std::cout << it->second << " is place " << board.rank(it) + 1 << '\n';
    std::cout << "two places up: " << (it - 2)->second << '\n';

    // The top half, however big the board is.
    std::cout << "top half:";
    for (auto p = board.begin(); p != board.begin() + board.size() / 2; ++p)
        std::cout << ' ' << p->second << '(' << p->first << ')';
    std::cout << '\n';

    board.erase(420);  // other iterators stay valid
    std::cout << it->second << " is now place " << board.rank(it) + 1 << '\n';
}
