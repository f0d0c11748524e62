// SPDX-License-Identifier: MIT
// Precondition failures: each one writes
//     "\n<file>:<line> (<function>) assertion failed: `<condition>'\n"
// to standard error and aborts. The expected line number is read from the
// library's source, so the check is exact without pinning line numbers here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support.hpp"

using namespace support;

namespace {

// Keeps what precedes the last "tests/" in __FILE__ and appends the library path, so
// "/w/tests/c/test_death.cpp" gives "/w/src/pr_tree.cpp". Without "tests/" the result is relative
// to the working directory.
std::string source_path() {
    const std::string self = __FILE__;
    const size_t at = self.rfind("tests/");
    return (at == std::string::npos ? std::string() : self.substr(0, at)) + "src/pr_tree.cpp";
}

// The file is read once, on the first call, and shared by all later callers. Index i holds line i
// + 1. A file that cannot be opened gives an empty vector, which the tests assert against before
// searching.
const std::vector<std::string> &source_lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> v;
        std::ifstream in(source_path());
        for (std::string line; std::getline(in, line);)
            v.push_back(line);
        return v;
    }();
    return lines;
}

// The line of `PR_CHECK(cond)` inside the definition of `func`, 0 if none.
int check_line(const std::string &func, const std::string &cond) {
    // Both loops share i: the first stops on the definition and the second goes on from there, so
    // the same condition in an earlier function is not taken. With no definition found, i is at
    // the end and the result is 0.
    const auto &lines = source_lines();
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::string &l = lines[i];
        // A definition starts in column 0 with the return type, then the
        // name: nothing before the name opens a parenthesis (which skips
        // one-line wrappers that merely call it).
        const size_t at = l.find(func + "(");
        // The "(" in the search text keeps pr_itor_search from matching pr_itor_search_ge, and the
        // character before the name must not belong to a longer name.
        const bool starts_name = at != std::string::npos &&
                                 (at == 0 || l[at - 1] == ' ' || l[at - 1] == '*') &&
                                 l.find('(') == at + func.size();
        // Rejects indented calls, comment lines and prototypes ending in ";". starts_name comes
        // first because it implies a non-empty line, which l[0] and l.back() need.
        if (starts_name && l[0] != ' ' && l[0] != '/' && l.back() != ';')
            break;
    }
    for (; i < lines.size(); ++i) {
        // A literal match including the closing parenthesis, so a condition in the tables must be
        // spelled exactly as in the source, spaces included.
        if (lines[i].find("PR_CHECK(" + cond + ")") != std::string::npos)
            return static_cast<int>(i + 1);
        // Only a brace in column 0 ends the search; the indented braces of inner blocks do not.
        if (lines[i].rfind("}", 0) == 0)  // end of the function
            break;
    }
    return 0;
}

// EXPECT_DEATH takes a regular expression, so the message has to be escaped to match literally.
// "(pr_tree_count)" would otherwise be a group, and the "||" in "keys != NULL || n == 0" would be
// an alternation.
std::string ere_escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (std::string("\\.[]{}()*+?^$|").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// One expected failure. func and cond both locate the check and form the message; func may differ
// from the function that call invokes, as in the pr_tree_csearch row, which expects
// pr_tree_search.
struct Case {
    const char *func;  // named in the failure line
    const char *cond;
    std::function<void()> call;
};

// Namespace-scope constants, so the lambdas in the tables can use them without a capture.
pr_tree *const no_tree = nullptr;
pr_itor *const no_itor = nullptr;

// Only fills the visitor argument of pr_tree_walk; the null tree must abort before any visit.
int never_visit(const void *, void *) { return 0; }

void run_table(const std::vector<Case> &cases) {
    ASSERT_FALSE(source_lines().empty()) << "cannot read " << source_path();
    for (const Case &c : cases) {
        const int line = check_line(c.func, c.cond);
        SCOPED_TRACE(::testing::Message() << c.func << ": " << c.cond << " at line " << line);
        ASSERT_GT(line, 0);
        const std::string want = "\npr_tree.cpp:" + std::to_string(line) + " (" + c.func +
                                 ") assertion failed: `" + c.cond + "'\n";
        // The call runs in a child process, so the abort ends only the child and the loop goes on
        // to the next row.
        EXPECT_DEATH(c.call(), ere_escape(want));
    }
}

}  // namespace

// The probe row captures data by reference, which holds because run_table finishes before data
// leaves scope.
TEST(DeathTest, NullTree) {
    void *data = nullptr;
    run_table({
        {"pr_tree_destroy", "tree != NULL", [] { pr_tree_destroy(no_tree, true); }},
        {"pr_tree_search", "tree != NULL", [] { pr_tree_search(no_tree, K(1)); }},
        // The read-only twin has no check of its own.
        {"pr_tree_search", "tree != NULL", [] { pr_tree_csearch(no_tree, K(1)); }},
        {"pr_tree_count", "tree != NULL", [] { pr_tree_count(no_tree); }},
        {"pr_tree_empty", "tree != NULL", [] { pr_tree_empty(no_tree, false); }},
        {"pr_tree_insert", "tree != NULL", [] { pr_tree_insert(no_tree, K(1), K(2), false); }},
        {"pr_tree_probe", "tree != NULL", [&data] { pr_tree_probe(no_tree, K(1), &data); }},
        {"pr_tree_remove", "tree != NULL", [] { pr_tree_remove(no_tree, K(1), false); }},
        // The tree is checked before the key.
        {"pr_tree_remove", "tree != NULL", [] { pr_tree_remove(no_tree, nullptr, false); }},
        {"pr_tree_min", "tree != NULL", [] { pr_tree_min(no_tree); }},
        {"pr_tree_max", "tree != NULL", [] { pr_tree_max(no_tree); }},
        {"pr_tree_walk", "tree != NULL", [] { pr_tree_walk(no_tree, never_visit); }},
        {"pr_tree_height", "tree != NULL", [] { pr_tree_height(no_tree); }},
        {"pr_tree_mheight", "tree != NULL", [] { pr_tree_mheight(no_tree); }},
        {"pr_tree_pathlen", "tree != NULL", [] { pr_tree_pathlen(no_tree); }},
        {"pr_tree_verify", "tree != NULL", [] { pr_tree_verify(no_tree); }},
        {"pr_tree_select", "tree != NULL", [] { pr_tree_select(no_tree, 0, nullptr, nullptr); }},
        {"pr_tree_rank", "tree != NULL", [] { pr_tree_rank(no_tree, K(1)); }},
        {"pr_itor_new", "tree != NULL", [] { pr_itor_new(no_tree); }},
        {"pr_dict_itor_new", "tree != NULL", [] { pr_dict_itor_new(no_tree); }},
    });
}

TEST(DeathTest, NullKeyToRemove) {
    run_table({
        {"pr_tree_remove", "key != NULL",
         [] {
             // The tree is built inside the lambda, so it exists only in the child process and
             // needs no release here. The insertion also makes the tree non-empty, so the null key
             // is the only thing wrong with the removal.
             pr_tree *t = pr_tree_new(int_cmp, nullptr, nullptr);
             pr_tree_insert(t, nullptr, nullptr, false);  // insertion accepts it
             pr_tree_remove(t, nullptr, false);
         }},
    });
}

TEST(DeathTest, NullIterator) {
    run_table({
        {"pr_itor_destroy", "itor != NULL", [] { pr_itor_destroy(no_itor); }},
        {"pr_itor_valid", "itor != NULL", [] { pr_itor_valid(no_itor); }},
        {"pr_itor_invalidate", "itor != NULL", [] { pr_itor_invalidate(no_itor); }},
        {"pr_itor_next", "itor != NULL", [] { pr_itor_next(no_itor); }},
        {"pr_itor_prev", "itor != NULL", [] { pr_itor_prev(no_itor); }},
        {"pr_itor_nextn", "itor != NULL", [] { pr_itor_nextn(no_itor, 1); }},
        {"pr_itor_prevn", "itor != NULL", [] { pr_itor_prevn(no_itor, 1); }},
        {"pr_itor_first", "itor != NULL", [] { pr_itor_first(no_itor); }},
        {"pr_itor_last", "itor != NULL", [] { pr_itor_last(no_itor); }},
        {"pr_itor_search", "itor != NULL", [] { pr_itor_search(no_itor, K(1)); }},
        {"pr_itor_search_ge", "itor != NULL", [] { pr_itor_search_ge(no_itor, K(1)); }},
        {"pr_itor_search_gt", "itor != NULL", [] { pr_itor_search_gt(no_itor, K(1)); }},
        {"pr_itor_search_le", "itor != NULL", [] { pr_itor_search_le(no_itor, K(1)); }},
        {"pr_itor_search_lt", "itor != NULL", [] { pr_itor_search_lt(no_itor, K(1)); }},
        {"pr_itor_key", "itor != NULL", [] { pr_itor_key(no_itor); }},
        {"pr_itor_data", "itor != NULL", [] { pr_itor_data(no_itor); }},
        {"pr_itor_cdata", "itor != NULL", [] { pr_itor_cdata(no_itor); }},
        {"pr_itor_set_data", "itor != NULL", [] { pr_itor_set_data(no_itor, nullptr, false); }},
        {"pr_itor_select", "itor != NULL", [] { pr_itor_select(no_itor, 0); }},
        {"pr_itor_rank", "itor != NULL", [] { pr_itor_rank(no_itor); }},
    });
}

// The null iterator reaches the module through the generic record's slots
// too, and the failure line still names the module's operation.
TEST(DeathTest, NullIteratorThroughGenericSlots) {
    run_table({
        {"pr_itor_next", "itor != NULL",
         [] {
             // The dictionary and its iterator record are real, since the next slot is read from
             // the record; only the argument passed to the slot is null.
             dict *d = pr_dict_new(int_cmp, nullptr, nullptr);
             dict_itor *it = d->itor_new(d->object);
             it->next(nullptr);
         }},
    });
}

TEST(DeathTest, WholeTreeOperations) {
    // One empty tree serves as the valid argument in all rows. The calls run in child processes,
    // so nothing they do to it reaches this copy.
    pr_tree *const some_tree = pr_tree_new(int_cmp, nullptr, nullptr);
    run_table({
        {"pr_tree_load_sorted", "tree != NULL",
         [] { pr_tree_load_sorted(no_tree, nullptr, nullptr, 0); }},
        {"pr_tree_load_sorted", "keys != NULL || n == 0",
         [some_tree] { pr_tree_load_sorted(some_tree, nullptr, nullptr, 1); }},
        {"pr_tree_rebalance", "tree != NULL", [] { pr_tree_rebalance(no_tree); }},
        {"pr_tree_split", "tree != NULL", [] { pr_tree_split(no_tree, K(1)); }},
        {"pr_tree_join", "left != NULL", [some_tree] { pr_tree_join(no_tree, some_tree); }},
        {"pr_tree_join", "right != NULL", [some_tree] { pr_tree_join(some_tree, no_tree); }},
        {"pr_tree_merge", "dst != NULL", [some_tree] { pr_tree_merge(no_tree, some_tree); }},
        {"pr_tree_merge", "src != NULL", [some_tree] { pr_tree_merge(some_tree, no_tree); }},
        {"pr_tree_intersect", "tree != NULL",
         [some_tree] { pr_tree_intersect(no_tree, some_tree, false); }},
        {"pr_tree_intersect", "other != NULL",
         [some_tree] { pr_tree_intersect(some_tree, no_tree, false); }},
        {"pr_tree_subtract", "tree != NULL",
         [some_tree] { pr_tree_subtract(no_tree, some_tree, false); }},
        {"pr_tree_subtract", "other != NULL",
         [some_tree] { pr_tree_subtract(some_tree, no_tree, false); }},
    });
    // Reached even when a row stops the table early, since an ASSERT inside run_table returns only
    // from run_table.
    pr_tree_destroy(some_tree, false);
}

// The empty-tree consistency check on insertion fires only on a corrupted
// record: here a count left non-zero with no root, written over the record's
// leading fields (root, then the 32-bit count). The line names the public
// operation, though the check sits in the helper both share.
TEST(DeathTest, CorruptedCountOnInsertion) {
    ASSERT_FALSE(source_lines().empty()) << "cannot read " << source_path();
    // check_line cannot find this one: it looks for PR_CHECK inside the named function, while this
    // check uses another macro and sits in a helper. The whole file is scanned instead, up to the
    // first match.
    const std::string check = "PR_INVARIANT_FOR(caller, tree->count == 0)";
    int line = 0;
    for (size_t i = 0; i < source_lines().size() && !line; ++i)
        if (source_lines()[i].find(check) != std::string::npos)
            line = static_cast<int>(i + 1);
    ASSERT_GT(line, 0);
    const auto corrupted = [] {
        pr_tree *t = pr_tree_new(int_cmp, nullptr, nullptr);
        const std::uint32_t count = 3;
        // Only the four bytes after the root pointer change, so the new tree keeps its null root
        // while the count reads 3 and the condition fails.
        std::memcpy(reinterpret_cast<char *>(t) + sizeof(void *), &count, sizeof count);
        return t;
    };
    // Both operations must report the same line, with only the name in parentheses differing.
    for (const char *func : {"pr_tree_insert", "pr_tree_probe"}) {
        SCOPED_TRACE(func);
        const std::string want = "\npr_tree.cpp:" + std::to_string(line) + " (" + func +
                                 ") assertion failed: `tree->count == 0'\n";
        // func is a plain character pointer, so it is turned into a string to compare the text and
        // not the addresses.
        const bool probe = std::string(func) == "pr_tree_probe";
        // The damaged tree is made inside the death statement, so it lives only in the child and
        // is never passed to pr_tree_destroy.
        EXPECT_DEATH(
            {
                pr_tree *t = corrupted();
                void *data = nullptr;
                if (probe)
                    pr_tree_probe(t, K(1), &data);
                else
                    pr_tree_insert(t, K(1), K(2), false);
            },
            ere_escape(want));
    }
}
