// SPDX-License-Identifier: MIT
// prtree shape: insert keys, optionally remove some, and draw the tree.
//
// The library does not expose nodes, so the shape is read from outside: the
// keys are ranked by walking the tree in order, then the tree is emptied with
// a key deleter that records the keys as they go, which happens in
// post-order. Ranks in post-order determine the tree; weights follow from the
// subtree sizes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "cli.hpp"
#include "show.hpp"
#include "pr_tree.h"

namespace cli {

const char shape_help[] =
    "Usage: prtree shape [--ascii | --dot] [--remove KEYS]... [--rebalance] [KEY ...]\n"
    "\n"
    "Inserts the keys into a path-reduction tree in the order given, removes\n"
    "the keys named by --remove, and prints the tree with its statistics.\n"
    "With no KEY arguments the keys are read from standard input, separated\n"
    "by whitespace.\n"
    "\n"
    "Keys:\n"
    "  An optional '-' followed by digits, within the range of a 64-bit signed\n"
    "  integer, is an integer and compares as a number (007 and 7 are the same\n"
    "  key). Anything else is a string and compares byte by byte. Integers\n"
    "  order before all strings. A key given twice is stored once.\n"
    "  A..B, with integers A and B, stands for every integer from A to B in\n"
    "  that order (10..1 counts down). Any other key containing '..' is an\n"
    "  error. At most 1000000 keys may be given in total, counting the keys\n"
    "  to remove and every key a range stands for.\n"
    "  An argument starting with '-' and a digit is a key, not an option;\n"
    "  '--' ends the options.\n"
    "\n"
    "Options:\n"
    "  --ascii         draw the tree as text, one node per line (default)\n"
    "  --dot           write Graphviz DOT instead, the statistics as its\n"
    "                  caption; render it with: dot -Tsvg\n"
    "  -r, --remove KEYS, --remove=KEYS\n"
    "                  after inserting, remove these keys: a comma-separated\n"
    "                  list of keys and ranges (e.g. 2,5..7); may be repeated.\n"
    "                  A key that is not in the tree is reported and skipped.\n"
    "  --rebalance     after the removals, relink the tree into a shape of\n"
    "                  least internal path length (pr_tree_rebalance), to\n"
    "                  compare with the shape the insertions built\n"
    "  -h, --help      show this help\n"
    "  When both --ascii and --dot are given, the last one wins.\n"
    "\n"
    "The drawing shows each node as KEY (w=WEIGHT), the weight being the size\n"
    "of its subtree plus one; children are listed left first, and a missing\n"
    "child shows as (none) when its sibling exists. A string key that is\n"
    "empty, starts with '\"', or holds a byte that cannot be shown is drawn in\n"
    "double quotes with C escapes (\"\", \"a\\x00b\"). Below it:\n"
    "  keys                  the number of keys n\n"
    "  height                depth of the deepest node (a single node has 0)\n"
    "  minimum height        depth of the shallowest node missing a child\n"
    "  internal path length  sum of the depths of all nodes\n"
    "The height and the path length are shown against the least any binary\n"
    "tree of n nodes can have, floor(log2 n) and the sum of floor(log2 i)\n"
    "for i = 1..n, with how far above it the tree is.\n"
    "\n"
    "Examples:\n"
    "  prtree shape 1..31\n"
    "  prtree shape 50 20 80 10 30 25\n"
    "  prtree shape --remove 2 1 2 4 3\n"
    "  prtree shape --remove 1..90 --rebalance 1..100\n"
    "  prtree shape --dot 1..31 | dot -Tsvg > tree.svg\n";

namespace {

constexpr unsigned long long max_keys = 1000000;

struct Key {
    bool is_int;
    long long num;
    std::string text;  // strings only
    size_t rank;       // position in key order, set just before drawing
};

int key_cmp(const void *a, const void *b) {
    const Key *x = static_cast<const Key *>(a);
    const Key *y = static_cast<const Key *>(b);
    if (x->is_int != y->is_int)
        return x->is_int ? -1 : 1;
    if (x->is_int)
        return (x->num > y->num) - (x->num < y->num);
    const int c = x->text.compare(y->text);
    return (c > 0) - (c < 0);
}

using cli::shown;  // the string's, beside the key's below
std::string shown(const Key &k) { return k.is_int ? std::to_string(k.num) : shown(k.text); }

// An optional '-' followed by decimal digits, fitting in a long long.
bool parse_int(const std::string &s, long long &out) {
    size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    if (i == s.size())
        return false;
    for (size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9')
            return false;
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0')
        return false;
    out = v;
    return true;
}

// Every key given, to insert or to remove, in one store that counts them
// against the limit.
struct KeyStore {
    std::deque<Key> keys;
    unsigned long long count = 0;
};

std::string past_the_total() {
    return "more than " + std::to_string(max_keys) +
           " keys given in total (a range counts every key it stands for)";
}

// Collects keys from tokens, expanding ranges and enforcing the key limit.
class KeyList {
public:
    explicit KeyList(KeyStore &store) : store_(store) {}

    void add(const std::string &token) {
        const size_t dots = token.find("..");
        if (dots == std::string::npos) {
            long long v = 0;
            if (parse_int(token, v))
                push_int(v);
            else
                push(Key{false, 0, token, 0});
            return;
        }
        long long a = 0, b = 0;
        if (!parse_int(token.substr(0, dots), a) || !parse_int(token.substr(dots + 2), b))
            throw UsageError("malformed range " + in_quotes(token) +
                             ": expected A..B with integers A and B");
        // The span as unsigned arithmetic cannot overflow for any a, b.
        const unsigned long long span =
            a <= b ? static_cast<unsigned long long>(b) - static_cast<unsigned long long>(a)
                   : static_cast<unsigned long long>(a) - static_cast<unsigned long long>(b);
        if (span >= max_keys)
            throw UsageError("range " + in_quotes(token) + " goes past the limit of " +
                             std::to_string(max_keys) + " keys");
        if (store_.count + span + 1 > max_keys)
            throw UsageError(past_the_total());
        for (long long v = a;; v += a <= b ? 1 : -1) {
            push_int(v);
            if (v == b)
                break;
        }
    }

    const std::vector<Key *> &keys() const { return keys_; }

private:
    void push_int(long long v) { push(Key{true, v, std::string(), 0}); }
    void push(Key &&k) {
        if (store_.count >= max_keys)
            throw UsageError(past_the_total());
        ++store_.count;
        store_.keys.push_back(std::move(k));
        keys_.push_back(&store_.keys.back());
    }

    KeyStore &store_;
    std::vector<Key *> keys_;
};

// Whitespace-separated tokens from a stream.
void read_tokens(std::FILE *in, KeyList &list) {
    std::string tok;
    int c;
    while ((c = std::getc(in)) != EOF) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            if (!tok.empty())
                list.add(tok);
            tok.clear();
        } else {
            tok.push_back(static_cast<char>(c));
        }
    }
    if (std::ferror(in))
        throw Failure(std::string("cannot read standard input: ") + std::strerror(errno));
    if (!tok.empty())
        list.add(tok);
}

// A list of one item is that key, the empty one included (`--remove ''`
// takes out what `prtree shape ''` put in); in a longer list an empty item
// is a stray comma.
void split_remove_list(const std::string &arg, KeyList &list) {
    if (arg.empty()) {
        list.add(arg);
        return;
    }
    size_t start = 0;
    for (;;) {
        const size_t comma = arg.find(',', start);
        const std::string item =
            arg.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty())
            throw UsageError("empty key in --remove list " + in_quotes(arg));
        list.add(item);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

// The key deleter records the keys in the order the tree hands them back.
std::vector<const Key *> *recorded = nullptr;
void record_key(void *k) { recorded->push_back(static_cast<const Key *>(k)); }

// A tree rebuilt from outside, nodes numbered by rank.
struct Shape {
    static constexpr size_t none = SIZE_MAX;
    std::vector<const Key *> key;  // by rank
    std::vector<size_t> left, right, size;
    size_t root = none;
};

// Post-order of ranks -> links. Read backwards, the post-order lists a root,
// then its right subtree, then its left subtree: a larger rank than the
// previous node is its right child; a smaller one is the left child of the
// last ancestor on the stack that is larger than it.
Shape rebuild(const std::vector<const Key *> &post) {
    Shape s;
    const size_t n = post.size();
    s.key.assign(n, nullptr);
    s.left.assign(n, Shape::none);
    s.right.assign(n, Shape::none);
    s.size.assign(n, 1);
    std::vector<size_t> stack;
    for (size_t i = n; i-- > 0;) {
        const size_t r = post[i]->rank;
        s.key[r] = post[i];
        if (stack.empty()) {
            s.root = r;
        } else if (r > stack.back()) {
            s.right[stack.back()] = r;
        } else {
            size_t parent = Shape::none;
            while (!stack.empty() && stack.back() > r) {
                parent = stack.back();
                stack.pop_back();
            }
            s.left[parent] = r;
        }
        stack.push_back(r);
    }
    // Children come before their parents in post-order.
    for (const Key *k : post) {
        const size_t r = k->rank;
        if (s.left[r] != Shape::none)
            s.size[r] += s.size[s.left[r]];
        if (s.right[r] != Shape::none)
            s.size[r] += s.size[s.right[r]];
    }
    return s;
}

void draw_ascii(std::FILE *out, const Shape &s) {
    if (s.root == Shape::none) {
        std::fputs("(empty tree)\n", out);
        return;
    }
    struct Item {
        size_t node;  // Shape::none for a missing child
        size_t depth;
        bool last;
    };
    std::vector<Item> todo{{s.root, 0, true}};
    std::vector<bool> last_at;  // by depth: was the ancestor there a last child
    std::string line;
    while (!todo.empty()) {
        const Item it = todo.back();
        todo.pop_back();
        last_at.resize(it.depth + 1);
        last_at[it.depth] = it.last;
        line.clear();
        for (size_t d = 1; d < it.depth; ++d)
            line += last_at[d] ? "    " : "|   ";
        if (it.depth > 0)
            line += it.last ? "`-- " : "|-- ";
        if (it.node == Shape::none) {
            line += "(none)";
        } else {
            line += shown(*s.key[it.node]);
            line += " (w=" + std::to_string(s.size[it.node] + 1) + ")";
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
        if (it.node == Shape::none)
            continue;
        const size_t l = s.left[it.node], r = s.right[it.node];
        if (l == Shape::none && r == Shape::none)
            continue;
        todo.push_back({r, it.depth + 1, true});  // popped after the left one
        todo.push_back({l, it.depth + 1, false});
    }
}

std::string dot_escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

void draw_dot(std::FILE *out, const Shape &s, const std::string &caption) {
    std::fputs("digraph prtree {\n", out);
    std::fprintf(out, "  graph [ordering=out, labelloc=b, fontname=\"Helvetica\", label=\"%s\"];\n",
                 dot_escape(caption).c_str());
    std::fputs("  node [shape=ellipse, fontname=\"Helvetica\"];\n", out);
    std::fputs("  edge [arrowhead=none];\n", out);
    // Nodes in rank order, then edges. Each parent gets an invisible middle
    // child that holds it above the gap between its children, and a lone
    // child an invisible sibling, so that every child is drawn on its side.
    for (size_t r = 0; r < s.key.size(); ++r)
        std::fprintf(out, "  n%zu [label=\"%s\\nw=%zu\"];\n", r,
                     dot_escape(shown(*s.key[r])).c_str(), s.size[r] + 1);
    for (size_t r = 0; r < s.key.size(); ++r) {
        const size_t l = s.left[r], rt = s.right[r];
        if (l == Shape::none && rt == Shape::none)
            continue;
        if (l != Shape::none)
            std::fprintf(out, "  n%zu -> n%zu;\n", r, l);
        else
            std::fprintf(out, "  l%zu [label=\"\", style=invis];\n"
                              "  n%zu -> l%zu [style=invis];\n", r, r, r);
        std::fprintf(out, "  m%zu [label=\"\", width=0.1, style=invis];\n"
                          "  n%zu -> m%zu [style=invis, weight=10];\n", r, r, r);
        if (rt != Shape::none)
            std::fprintf(out, "  n%zu -> n%zu;\n", r, rt);
        else
            std::fprintf(out, "  r%zu [label=\"\", style=invis];\n"
                              "  n%zu -> r%zu [style=invis];\n", r, r, r);
    }
    std::fputs("}\n", out);
}

}  // namespace

int run_shape(int argc, char **argv) {
    bool dot = false;
    bool rebalance = false;
    bool options_done = false;
    KeyStore store;
    KeyList inserts(store), removals(store);
    bool have_key_args = false;

    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool looks_like_key =
            options_done || arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9');
        if (looks_like_key) {
            inserts.add(arg);
            have_key_args = true;
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(shape_help, stdout);
            return exit_ok;
        } else if (arg == "--dot") {
            dot = true;
        } else if (arg == "--ascii") {
            dot = false;
        } else if (arg == "--rebalance") {
            rebalance = true;
        } else if (arg == "--remove" || arg == "-r") {
            if (i + 1 >= argc)
                throw UsageError("option " + in_quotes(arg) + " needs a list of keys");
            split_remove_list(argv[++i], removals);
        } else if (arg.compare(0, 9, "--remove=") == 0) {
            split_remove_list(arg.substr(9), removals);
        } else {
            throw UsageError("unknown option " + in_quotes(arg));
        }
    }
    if (!have_key_args) {
        note_reading_stdin("prtree shape", "keys");
        read_tokens(stdin, inserts);
    }

    std::vector<const Key *> post;
    recorded = &post;
    pr_tree *tree = pr_tree_new(key_cmp, record_key, nullptr);
    if (!tree)
        throw Failure("out of memory");
    for (Key *k : inserts.keys()) {
        if (pr_tree_insert(tree, k, nullptr, false) < 0) {
            pr_tree_destroy(tree, false);
            throw Failure("out of memory");
        }
    }
    for (Key *k : removals.keys())
        if (pr_tree_remove(tree, k, false) != 0)
            std::fprintf(stderr, "prtree shape: key '%s' is not in the tree; not removed\n",
                         shown(*k).c_str());
    if (rebalance)
        pr_tree_rebalance(tree);

    const bool valid = pr_tree_verify(tree) == 1;
    const unsigned long long count = pr_tree_count(tree), height = pr_tree_height(tree),
                             mheight = pr_tree_mheight(tree), pathlen = pr_tree_pathlen(tree);

    // Rank the keys in order, then empty the tree to read its post-order.
    size_t rank = 0;
    pr_itor *it = pr_itor_new(tree);
    if (!it) {
        pr_tree_destroy(tree, false);
        throw Failure("out of memory");
    }
    for (bool ok = pr_itor_first(it); ok; ok = pr_itor_next(it))
        const_cast<Key *>(static_cast<const Key *>(pr_itor_key(it)))->rank = rank++;
    pr_itor_destroy(it);
    post.reserve(count);
    pr_tree_empty(tree, true);
    pr_tree_destroy(tree, false);
    recorded = nullptr;
    if (!valid || rank != count || post.size() != count)
        throw Failure("internal error: the tree failed its consistency check");

    const Shape shape = rebuild(post);
    if (dot) {
        const unsigned long long best_h = pr::detail::least_height(count),
                                 best_p = pr::detail::least_path_length(count);
        const std::string caption =
            std::to_string(count) + " keys: height " + std::to_string(height) + " (optimum " +
            std::to_string(best_h) + "), minimum height " + std::to_string(mheight) +
            ", internal path length " + std::to_string(pathlen) + " (optimum " +
            std::to_string(best_p) + ", " + percent_above(pathlen, best_p) + ")";
        draw_dot(stdout, shape, caption);
    } else {
        draw_ascii(stdout, shape);
        std::fputc('\n', stdout);
        print_stats(stdout, "keys", count, height, mheight, pathlen);
    }
    return exit_ok;
}

}  // namespace cli
