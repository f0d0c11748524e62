// SPDX-License-Identifier: MIT
// prtree words: count the words of some files with a dictionary reached
// only through the generic dict record, then list them.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <stdlib.h>  // posix_memalign
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli.hpp"
#include "show.hpp"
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

// The tool's memory: one bump arena for the words and, through the
// library's allocation hooks, for the tree's own records, so that each new
// node lands right after its word and a comparison at a node finds the
// word in the same cache line (word_place). Nothing is released one by
// one: the counter drops the whole arena at the end. The chunks are large
// and, where the system offers it, backed by huge pages: a descent through
// a large tree touches a new page at almost every level, and with small
// pages each of those reads first misses the address translation cache.
class Arena {
public:
    Arena() = default;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    ~Arena() {
        while (chunks_) {
            Chunk *next = chunks_->next;
            std::free(chunks_);
            chunks_ = next;
        }
    }

    static constexpr size_t line = 64;  // a cache line

    // `size` bytes aligned for any object, or at a multiple of `at` (a
    // power of two up to a line) when that is larger; null when out of
    // memory.
    void *take(size_t size, size_t at = align) {
        size = (size + align - 1) & ~(align - 1);
        size_t skip = skip_to(at);
        if (static_cast<size_t>(end_ - top_) < skip + size) {
            if (!grow(size + line))
                return nullptr;
            skip = skip_to(at);
        }
        char *p = top_ + skip;
        top_ = p + size;
        return p;
    }
    // Hands back the last block taken, which must be the one at `p`.
    void give_back(void *p) { top_ = static_cast<char *>(p); }

private:
    static constexpr size_t align = alignof(std::max_align_t);
    static constexpr size_t page = size_t(2) << 20;  // a huge page on x86-64
    static constexpr size_t chunk_size = size_t(32) << 20;
    struct alignas(std::max_align_t) Chunk {
        Chunk *next;
    };

    size_t skip_to(size_t at) const {
        if (at <= align)
            return 0;
        const std::uintptr_t t = reinterpret_cast<std::uintptr_t>(top_);
        return static_cast<size_t>(((t + at - 1) & ~std::uintptr_t(at - 1)) - t);
    }

    bool grow(size_t size) {
        size_t want = size > chunk_size - sizeof(Chunk) ? size + sizeof(Chunk) : chunk_size;
        want = (want + page - 1) & ~(page - 1);
        void *block = nullptr;
        if (posix_memalign(&block, page, want) != 0)
            return false;
#if defined(MADV_HUGEPAGE)
        madvise(block, want, MADV_HUGEPAGE);  // a hint; without it, small pages
#endif
        Chunk *c = static_cast<Chunk *>(block);
        c->next = chunks_;
        chunks_ = c;
        top_ = reinterpret_cast<char *>(c + 1);
        end_ = reinterpret_cast<char *>(c) + want;
        return true;
    }

    Chunk *chunks_ = nullptr;
    char *top_ = nullptr;
    char *end_ = nullptr;
};

// The arena the allocation hooks serve while a Counter is alive, and the
// size of the last block they gave the tree (after the first word, a node).
Arena *hooked_arena = nullptr;
size_t hooked_size = 0;
void *arena_malloc(size_t size) {
    hooked_size = size;
    return hooked_arena->take(size);
}
void arena_free(void *) {}

// One distinct word: its first twelve bytes big-endian and zero-padded in
// two fields (words hold no zero bytes, so comparing those orders words as
// their text does, and nearly every comparison stops there), and its
// count. A word of twelve bytes or more has the rest of its text,
// zero-terminated, right behind the record (an empty rest for exactly
// twelve). The same pointer serves as the key and as the data. Sixteen
// bytes hold most words whole: with its node, 64 bytes for the word.
struct Word {
    std::uint64_t head;   // bytes 0-7
    std::uint32_t next;   // bytes 8-11
    std::uint32_t count;  // the low 32 bits of the count (Counter::times)

    // Whether a rest follows: the word fills the twelve bytes.
    bool has_rest() const { return (next & 0xff) != 0; }
    const char *rest() const { return reinterpret_cast<const char *>(this + 1); }
    // Size of the record for a word of `len` bytes.
    static size_t size_for(size_t len) { return sizeof(Word) + (len >= 12 ? len - 12 + 1 : 0); }
};
static_assert(sizeof(Word) == 16, "a word record is 16 bytes");

// Byte tables: whether a byte belongs to a word (ASCII letters, digits and
// the apostrophe), and the byte it stands for there (letters lower-cased).
struct Bytes {
    bool word[256];
    char lower[256];
    Bytes() {
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            word[c] = letter || (c >= '0' && c <= '9') || c == '\'';
            lower[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
};
const Bytes bytes;

// A hint to bring the record at `p` into the cache before it is read.
inline void prefetch(const void *p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

inline unsigned char byte_at(const char *p, size_t i) { return static_cast<unsigned char>(p[i]); }

int word_cmp(const void *a, const void *b) {
    const Word *x = static_cast<const Word *>(a);
    const Word *y = static_cast<const Word *>(b);
    if (x->head != y->head)
        return x->head < y->head ? -1 : 1;
    if (x->next != y->next)
        return x->next < y->next ? -1 : 1;
    if (!x->has_rest())  // then neither has one: the same word
        return 0;
    return std::strcmp(x->rest(), y->rest());
}

// Writes the word of the `len` input bytes at `raw` (already trimmed, not
// yet lower-cased) into a new record at the arena's top. A record of 16
// bytes starts a cache line when the tree's node fits in the rest of it:
// the node comes from the same arena right behind the record, and then a
// descent finds the node's links, its key pointer and the word's head in
// one line, and a walk through the tree reads one line per node, its
// parent link included.
//
//     |<------------------ one cache line (64 bytes) ----------------->|
//     +--------------+-------------------------------------------------+
//     | Word (16)    | node (48): links, weight, key, parent, data     |
//     +--------------+-------------------------------------------------+
//
// At any 16-byte boundary instead, most nodes would reach into the next
// line, or have their word in the line before.
Word *word_place(Arena &arena, const char *raw, size_t len) {
    const size_t size = Word::size_for(len);
    const bool own_line = size == sizeof(Word) && sizeof(Word) + hooked_size <= Arena::line;
    Word *w = static_cast<Word *>(arena.take(size, own_line ? Arena::line : alignof(Word)));
    if (!w)
        return nullptr;
    std::uint64_t h = 0;
    const size_t in_head = len < 8 ? len : 8;
    for (size_t i = 0; i < in_head; ++i)
        h |= std::uint64_t(static_cast<unsigned char>(bytes.lower[byte_at(raw, i)])) << (56 - 8 * i);
    std::uint32_t n = 0;
    const size_t in_next = len < 12 ? len : 12;
    for (size_t i = 8; i < in_next; ++i)
        n |= std::uint32_t(static_cast<unsigned char>(bytes.lower[byte_at(raw, i)])) << (88 - 8 * i);
    w->head = h;
    w->next = n;
    w->count = 1;
    if (len >= 12) {
        char *t = reinterpret_cast<char *>(w + 1);
        for (size_t i = 12; i < len; ++i)
            t[i - 12] = bytes.lower[byte_at(raw, i)];
        t[len - 12] = '\0';
    }
    return w;
}

class Counter {
public:
    Counter() : saved_malloc_(_dict_malloc), saved_free_(_dict_free) {
        hooked_arena = &arena_;
        _dict_malloc = arena_malloc;
        _dict_free = arena_free;
        dct_ = pr_dict_new(word_cmp, nullptr, nullptr);
        if (!dct_) {
            restore_hooks();
            throw Failure("out of memory");
        }
    }
    // The dictionary, its nodes and the words all live in the arena, which
    // goes in one piece.
    ~Counter() { restore_hooks(); }
    Counter(const Counter &) = delete;
    Counter &operator=(const Counter &) = delete;

    // Counts the words of one stream, read in large blocks. A word that
    // ends inside its block is taken from there; only one that runs on
    // into the next block is carried over in a copy.
    void count_stream(std::FILE *in, const std::string &name) {
        static char buf[1 << 20];
        std::string carry;
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) {
            size_t i = 0;
            if (!carry.empty()) {
                while (i < got && bytes.word[byte_at(buf, i)])
                    ++i;
                carry.append(buf, i);
                if (i == got)
                    continue;
                end_word(carry.data(), carry.size());
                carry.clear();
            }
            for (;;) {
                while (i < got && !bytes.word[byte_at(buf, i)])
                    ++i;
                if (i == got)
                    break;
                size_t j = i;
                while (j < got && bytes.word[byte_at(buf, j)])
                    ++j;
                if (j == got) {
                    carry.assign(buf + i, j - i);
                    break;
                }
                end_word(buf + i, j - i);
                i = j;
            }
        }
        if (std::ferror(in))
            throw Failure("cannot read " + in_quotes(name) + ": " + std::strerror(errno));
        if (!carry.empty())
            end_word(carry.data(), carry.size());
    }

    dict *dictionary() const { return dct_; }
    unsigned long long total() const { return total_; }
    // The count of a word. Its high half is kept apart: it is zero but for
    // a word seen 2^32 times or more.
    std::uint64_t times(const Word *w) const {
        if (carries_.empty())
            return w->count;
        const auto c = carries_.find(w);
        return (c == carries_.end() ? 0 : c->second << 32) | w->count;
    }

private:
    void restore_hooks() {
        _dict_malloc = saved_malloc_;
        _dict_free = saved_free_;
        hooked_arena = nullptr;
    }

    // One descent per word: the probe finds the word or adds the record
    // placed for it; a word already there gives its record back. `raw` is
    // a run of word bytes, apostrophes at its ends still in.
    void end_word(const char *raw, size_t len) {
        size_t lo = 0, hi = len;
        while (lo < hi && raw[lo] == '\'')
            ++lo;
        while (hi > lo && raw[hi - 1] == '\'')
            --hi;
        if (lo == hi)
            return;
        ++total_;
        Word *fresh = word_place(arena_, raw + lo, hi - lo);
        if (!fresh)
            throw Failure("out of memory");
        void *found = fresh;
        const int rv = dct_->probe(dct_->object, fresh, &found);
        if (rv < 0)
            throw Failure("out of memory");
        if (rv == 0) {
            arena_.give_back(fresh);
            Word *w = static_cast<Word *>(found);
            if (++w->count == 0)
                ++carries_[w];
        }
    }

    Arena arena_;
    void *(*saved_malloc_)(size_t);
    void (*saved_free_)(void *);
    dict *dct_ = nullptr;
    unsigned long long total_ = 0;
    std::unordered_map<const Word *, std::uint64_t> carries_;
};

// Output through one large buffer: a line per word, the count right-aligned
// in 7 columns (wider when it needs more), a space and the word.
class Lines {
public:
    explicit Lines(const Counter &counter) : counter_(counter) {}
    ~Lines() { flush(); }
    void put(const Word *w) {
        if (sizeof buf_ - used_ < 64)
            flush();
        char digits[24];
        int nd = 0;
        for (std::uint64_t c = counter_.times(w); c || nd == 0; c /= 10)
            digits[nd++] = static_cast<char>('0' + c % 10);
        for (int pad = 7 - nd; pad > 0; --pad)
            buf_[used_++] = ' ';
        while (nd)
            buf_[used_++] = digits[--nd];
        buf_[used_++] = ' ';
        for (int shift = 56; shift >= 0; shift -= 8) {
            const char c = static_cast<char>(w->head >> shift & 0xff);
            if (!c)
                break;
            buf_[used_++] = c;
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char c = static_cast<char>(w->next >> shift & 0xff);
            if (!c)
                break;
            buf_[used_++] = c;
        }
        if (w->has_rest())
            write(w->rest(), std::strlen(w->rest()));
        buf_[used_++] = '\n';
    }
    void flush() {
        if (used_)
            std::fwrite(buf_, 1, used_, stdout);
        used_ = 0;
    }

private:
    void write(const char *p, size_t n) {
        while (n) {
            if (used_ == sizeof buf_)
                flush();
            const size_t k = n < sizeof buf_ - used_ ? n : sizeof buf_ - used_;
            std::memcpy(buf_ + used_, p, k);
            used_ += k;
            p += k;
            n -= k;
        }
    }
    const Counter &counter_;
    char buf_[1 << 16];
    size_t used_ = 0;
};

unsigned long long parse_count(const std::string &opt, const std::string &s) {
    bool digits = !s.empty();
    for (char c : s)
        digits = digits && c >= '0' && c <= '9';
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = digits ? std::strtoull(s.c_str(), &end, 10) : 0;
    if (!digits || errno == ERANGE)
        throw UsageError("option " + in_quotes(opt) + " needs a non-negative integer, not " +
                         in_quotes(s));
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
                    throw UsageError("option " + in_quotes(name) + " needs a value");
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
                throw UsageError("option '--by' takes 'count' or 'key', not " + in_quotes(value));
        } else {
            throw UsageError("unknown option " + in_quotes(arg));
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
            throw Failure("cannot open " + in_quotes(name) + ": " + std::strerror(errno));
        try {
            counter.count_stream(in, name);
        } catch (...) {
            std::fclose(in);
            throw;
        }
        std::fclose(in);
    }

    // Read the words back in key order through a generic iterator. By
    // count, most frequent first with ties in key order: the words of each
    // count keep their key order, so a count of the words per count gives
    // every word its place. When no word came twice, every count is 1 and
    // key order is already the answer: the lines go out during the walk,
    // with no list of the words and no second visit to each.
    dict *dct = counter.dictionary();
    const size_t distinct = dct->count(dct->object);
    const size_t shown = have_top && top < distinct ? static_cast<size_t>(top) : distinct;
    dict_itor *it = dct->itor_new(dct->object);
    if (!it)
        throw Failure("out of memory");
    Lines out(counter);
    if (!by_count || counter.total() == distinct) {
        size_t i = 0;
        for (int ok = it->first(it->object); ok && i < shown; ok = it->next(it->object), ++i)
            out.put(static_cast<const Word *>(it->key(it->object)));
    } else {
        std::vector<const Word *> words;
        words.reserve(distinct);
        std::map<std::uint64_t, size_t, std::greater<std::uint64_t>> place;
        for (int ok = it->first(it->object); ok; ok = it->next(it->object)) {
            words.push_back(static_cast<const Word *>(it->key(it->object)));
            ++place[counter.times(words.back())];
        }
        // The passes below read the words in an order that has nothing to
        // do with where they lie, so each is asked for some way ahead.
        constexpr size_t ahead = 16;
        if (place.size() > 1) {
            size_t at = 0;
            for (auto &p : place) {
                const size_t n = p.second;
                p.second = at;
                at += n;
            }
            std::vector<const Word *> ranked(distinct);
            for (size_t i = 0; i < distinct; ++i) {
                if (i + ahead < distinct)
                    prefetch(words[i + ahead]);
                ranked[place[counter.times(words[i])]++] = words[i];
            }
            words.swap(ranked);
        }
        for (size_t i = 0; i < shown; ++i) {
            if (i + ahead < shown)
                prefetch(words[i + ahead]);
            out.put(words[i]);
        }
    }
    dict_itor_free(it);
    out.flush();

    // The generic record's object is the tree itself; its shape measures
    // are specific to the path-reduction tree.
    const pr_tree *tree = static_cast<const pr_tree *>(dct->object);
    std::fprintf(stderr, "words: %llu\n", counter.total());
    print_stats(stderr, "distinct words", pr_tree_count(tree), pr_tree_height(tree),
                pr_tree_mheight(tree), pr_tree_pathlen(tree));
    return exit_ok;
}

}  // namespace cli
