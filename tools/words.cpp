// prtree words: count the words of some files with a dictionary reached
// only through the generic dict record, then list them.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli.hpp"
#include "dict.h"
#include "pr_tree.h"

namespace cli {

const char words_help[] =
    "Usage: prtree words [--top N] [--by count|key] [FILE ...]\n"
    "\n"
    "Counts the words of the files (standard input when none is given, or\n"
    "for a FILE of '-') in a path-reduction tree and prints one line per\n"
    "distinct word, the count right-aligned in 7 columns, a space, and the\n"
    "word (the format of 'uniq -c'). The tree's statistics go to standard\n"
    "error.\n"
    "\n"
    "A word is a maximal run of ASCII letters, digits and apostrophes, with\n"
    "the letters lower-cased and the apostrophes at either end dropped (a run\n"
    "of apostrophes alone is no word). Every other byte, including each byte\n"
    "of a non-ASCII character, separates words. Words compare byte by byte.\n"
    "\n"
    "Options:\n"
    "  --by count      most frequent first, ties in key order (default)\n"
    "  --by key        in key order\n"
    "  --top N         print only the first N lines of that order\n"
    "  -h, --help      show this help\n"
    "\n"
    "Input is read in blocks, so memory grows with the distinct words only.\n"
    "An unreadable file stops the count with exit status 1 before anything\n"
    "is printed.\n"
    "\n"
    "Examples:\n"
    "  prtree words --top 20 book.txt\n"
    "  prtree words --by key notes.txt > counts.txt\n";

namespace {

// One distinct word: its count and its text, in one block. The same pointer
// serves as the key and as the data. `head` holds the first eight bytes
// big-endian, zero-padded: words hold no zero bytes, so comparing heads
// orders words as their text does, and most comparisons stop there.
struct Word {
    size_t count;
    std::uint64_t head;
    size_t len;
    const char *text;
};

std::uint64_t head_of(const char *text, size_t len) {
    std::uint64_t h = 0;
    for (size_t i = 0; i < 8; ++i)
        h = h << 8 | (i < len ? static_cast<unsigned char>(text[i]) : 0u);
    return h;
}

int word_cmp(const void *a, const void *b) {
    const Word *x = static_cast<const Word *>(a);
    const Word *y = static_cast<const Word *>(b);
    if (x->head != y->head)
        return x->head < y->head ? -1 : 1;
    if (x->len <= 8 || y->len <= 8)
        return (x->len > y->len) - (x->len < y->len);
    const size_t n = x->len < y->len ? x->len : y->len;
    const int c = std::memcmp(x->text + 8, y->text + 8, n - 8);
    if (c != 0)
        return c;
    return (x->len > y->len) - (x->len < y->len);
}

void word_free(void *p) { std::free(p); }

Word *word_new(const char *text, size_t len) {
    void *block = std::malloc(sizeof(Word) + len);
    if (!block)
        return nullptr;
    Word *w = static_cast<Word *>(block);
    char *copy = static_cast<char *>(block) + sizeof(Word);
    if (len)
        std::memcpy(copy, text, len);
    w->count = 1;
    w->head = head_of(text, len);
    w->len = len;
    w->text = copy;
    return w;
}

// Byte classes: 0 separator, 1 apostrophe, otherwise the lower-case byte.
struct Classes {
    unsigned char of[256];
    Classes() {
        for (int c = 0; c < 256; ++c) {
            if (c >= 'A' && c <= 'Z')
                of[c] = static_cast<unsigned char>(c - 'A' + 'a');
            else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                of[c] = static_cast<unsigned char>(c);
            else if (c == '\'')
                of[c] = 1;
            else
                of[c] = 0;
        }
    }
};
const Classes classes;

class Counter {
public:
    Counter() : dct_(pr_dict_new(word_cmp, word_free, nullptr)) {
        if (!dct_)
            throw Failure("out of memory");
    }
    ~Counter() { dict_free(dct_, true); }
    Counter(const Counter &) = delete;
    Counter &operator=(const Counter &) = delete;

    // Counts the words of one stream; the word in progress is carried from
    // one block to the next.
    void count_stream(std::FILE *in, const std::string &name) {
        static char buf[1 << 16];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) {
            for (size_t i = 0; i < got; ++i) {
                const unsigned char c = classes.of[static_cast<unsigned char>(buf[i])];
                if (c == 0) {
                    if (!cur_.empty())
                        end_word();
                } else {
                    cur_.push_back(c == 1 ? '\'' : static_cast<char>(c));
                }
            }
        }
        if (std::ferror(in))
            throw Failure("cannot read '" + name + "': " + std::strerror(errno));
        if (!cur_.empty())
            end_word();
    }

    dict *dictionary() const { return dct_; }
    unsigned long long total() const { return total_; }

private:
    void end_word() {
        size_t lo = 0, hi = cur_.size();
        while (lo < hi && cur_[lo] == '\'')
            ++lo;
        while (hi > lo && cur_[hi - 1] == '\'')
            --hi;
        if (lo < hi) {
            ++total_;
            const Word probe{0, head_of(cur_.data() + lo, hi - lo), hi - lo, cur_.data() + lo};
            if (Word *w = static_cast<Word *>(dct_->search(dct_->object, &probe))) {
                ++w->count;
            } else {
                Word *fresh = word_new(probe.text, probe.len);
                if (!fresh)
                    throw Failure("out of memory");
                if (dct_->insert(dct_->object, fresh, fresh, false) != 0) {
                    std::free(fresh);
                    throw Failure("out of memory");
                }
            }
        }
        cur_.clear();
    }

    dict *dct_;
    std::string cur_;
    unsigned long long total_ = 0;
};

unsigned long long parse_count(const std::string &opt, const std::string &s) {
    bool digits = !s.empty();
    for (char c : s)
        digits = digits && c >= '0' && c <= '9';
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = digits ? std::strtoull(s.c_str(), &end, 10) : 0;
    if (!digits || errno == ERANGE)
        throw UsageError("option '" + opt + "' needs a non-negative integer, not '" + s + "'");
    return v;
}

}  // namespace

int run_words(int argc, char **argv) {
    unsigned long long top = 0;
    bool have_top = false;
    bool by_count = true;
    bool options_done = false;
    std::vector<std::string> files;

    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        auto option_value = [&](const std::string &name) {
            // "--name VALUE" or "--name=VALUE"
            if (arg == name) {
                if (i + 1 >= argc)
                    throw UsageError("option '" + name + "' needs a value");
                value = argv[++i];
                return true;
            }
            if (arg.compare(0, name.size() + 1, name + "=") == 0) {
                value = arg.substr(name.size() + 1);
                return true;
            }
            return false;
        };
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(words_help, stdout);
            return exit_ok;
        } else if (option_value("--top")) {
            top = parse_count("--top", value);
            have_top = true;
        } else if (option_value("--by")) {
            if (value == "count")
                by_count = true;
            else if (value == "key")
                by_count = false;
            else
                throw UsageError("option '--by' takes 'count' or 'key', not '" + value + "'");
        } else {
            throw UsageError("unknown option '" + arg + "'");
        }
    }
    if (files.empty())
        files.push_back("-");

    Counter counter;
    for (const std::string &name : files) {
        if (name == "-") {
            note_reading_stdin("prtree words", "text");
            counter.count_stream(stdin, "standard input");
            continue;
        }
        std::FILE *in = std::fopen(name.c_str(), "rb");
        if (!in)
            throw Failure("cannot open '" + name + "': " + std::strerror(errno));
        try {
            counter.count_stream(in, name);
        } catch (...) {
            std::fclose(in);
            throw;
        }
        std::fclose(in);
    }

    // Read the words back in key order through a generic iterator.
    dict *dct = counter.dictionary();
    std::vector<const Word *> words;
    words.reserve(dct->count(dct->object));
    dict_itor *it = dct->itor_new(dct->object);
    if (!it)
        throw Failure("out of memory");
    for (int ok = it->first(it->object); ok; ok = it->next(it->object))
        words.push_back(static_cast<const Word *>(it->key(it->object)));
    dict_itor_free(it);
    if (by_count)
        std::stable_sort(words.begin(), words.end(),
                         [](const Word *a, const Word *b) { return a->count > b->count; });

    const size_t shown = have_top && top < words.size() ? static_cast<size_t>(top) : words.size();
    for (size_t i = 0; i < shown; ++i) {
        std::fprintf(stdout, "%7zu ", words[i]->count);
        std::fwrite(words[i]->text, 1, words[i]->len, stdout);
        std::fputc('\n', stdout);
    }

    // The generic record's object is the tree itself; its shape measures
    // are specific to the path-reduction tree.
    const pr_tree *tree = static_cast<const pr_tree *>(dct->object);
    std::fprintf(stderr, "words: %llu\n", counter.total());
    print_stats(stderr, "distinct words", pr_tree_count(tree), pr_tree_height(tree),
                pr_tree_mheight(tree), pr_tree_pathlen(tree));
    return exit_ok;
}

}  // namespace cli
