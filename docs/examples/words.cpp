// SPDX-License-Identifier: MIT
// Counting words with the C API from C++: std::string keys owned by the
// tree, counts in a std::size_t each, both released through the deleters.
#include <pr_tree.h>

#include <cstddef>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

int by_text(const void *a, const void *b) {
    return static_cast<const std::string *>(a)->compare(*static_cast<const std::string *>(b));
}
void delete_word(void *p) { delete static_cast<std::string *>(p); }
void delete_count(void *p) { delete static_cast<std::size_t *>(p); }

// Owning handles, so that every path out of main() releases the tree.
struct tree_deleter {
    void operator()(pr_tree *t) const { pr_tree_destroy(t, true); }
};
struct itor_deleter {
    void operator()(pr_itor *i) const { pr_itor_destroy(i); }
};
using tree_ptr = std::unique_ptr<pr_tree, tree_deleter>;
using itor_ptr = std::unique_ptr<pr_itor, itor_deleter>;

const std::string &word_of(const void *key) { return *static_cast<const std::string *>(key); }

}  // namespace

int main() {
    tree_ptr words(pr_tree_new(by_text, delete_word, delete_count));
    if (!words)
        return 1;

    std::istringstream text("the quick brown fox jumps over the lazy dog the fox");
    for (std::string w; text >> w;) {
        // Find or add in one descent. A new entry takes the key and the
        // count from us; for a present one the stored count comes back.
        auto key = std::make_unique<std::string>(w);
        auto fresh = std::make_unique<std::size_t>(0);
        void *data = fresh.get();
        const int r = pr_tree_probe(words.get(), key.get(), &data);
        if (r < 0)
            return 1;
        if (r == 1) {  // added: the tree owns both now
            key.release();
            fresh.release();
        }
        ++*static_cast<std::size_t *>(data);
    }

    std::cout << pr_tree_count(words.get()) << " distinct words\n";

    itor_ptr it(pr_itor_new(words.get()));
    if (!it)
        return 1;
    for (int ok = pr_itor_first(it.get()); ok; ok = pr_itor_next(it.get()))
        std::cout << "  " << word_of(pr_itor_key(it.get())) << ' '
                  << *static_cast<const std::size_t *>(pr_itor_cdata(it.get())) << '\n';

    // Order statistics: the middle word, and how many words sort before "m".
    const std::size_t mid = pr_tree_count(words.get()) / 2;
    const void *key = nullptr;
    if (pr_tree_select(words.get(), mid, &key, nullptr))
        std::cout << "median word: " << word_of(key) << '\n';
    const std::string m = "m";
    std::cout << "words before \"m\": " << pr_tree_rank(words.get(), &m) << '\n';

    // Removing with del == true hands the key and the count to the deleters.
    const std::string the = "the";
    pr_tree_remove(words.get(), &the, true);
    std::cout << "after removing \"the\": " << pr_tree_count(words.get()) << " words\n";
}
