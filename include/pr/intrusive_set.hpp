// Said first, before the C++17 code below can fail in a less clear way.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/intrusive_set.hpp> needs C++17 or later (e.g. -std=c++17)"
#endif
// pr::intrusive_set: an ordered set of the user's own objects, linked through
// a `pr_link` member, balanced by path reduction exactly as the C module and
// pr::set balance, with O(log n) positional access through the weights.
//
//     struct job { int deadline; pr_link by_deadline; };
//     struct by_deadline {
//         bool operator()(const job &a, const job &b) const { return a.deadline < b.deadline; }
//     };
//     pr::intrusive_set<job, &job::by_deadline, by_deadline> queue;
//     queue.insert(j);              // links j; allocates nothing
//     queue.nth(9)->deadline;       // the 10th earliest deadline
//     queue.erase(j);               // unlinks j without a search
//
// It never allocates and never owns: an object must outlive its membership,
// must not be in two sets through the same member at once, and must not
// change its key while it is in one. The destructor, clear() and a moved-from
// set leave the former elements' links stale; the objects are then free to
// go into any set again. An object may sit in several sets through several
// `pr_link` members.
//
// Iterators hold one pointer. They stay valid until their element is erased,
// also across swap and move: an element iterator follows its element into the
// set that now holds it, and a step past that set's last element gives that
// set's end(). The end() iterator itself belongs to the set object it came
// from. Header-only, C++17; the balancing is the one of pr/detail/balance.hpp.
#ifndef PRTREE_PR_INTRUSIVE_SET_HPP
#define PRTREE_PR_INTRUSIVE_SET_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "pr/detail/balance.hpp"
#include "pr_link.h"

namespace pr {

namespace detail {

// From an object to its link and back. A pointer to a data member is its
// offset on the Itanium C++ ABI (gcc, clang) and on MSVC's single-inheritance
// model alike; the copy into an integer reads it without forming a null
// object.
/// The link of a T at the member `Hook`, and the T around a link.
template <class T, pr_link T::*Hook>
struct member_hook {
    static_assert(sizeof(Hook) == sizeof(std::ptrdiff_t),
                  "pr::intrusive_set: a pointer to the link member must be a plain offset");

    static std::ptrdiff_t offset() noexcept {
        constexpr pr_link T::*hook = Hook;
        std::ptrdiff_t off;
        std::memcpy(&off, &hook, sizeof off);
        return off;
    }
    static pr_link *to_link(T &v) noexcept { return &(v.*Hook); }
    static T *to_value(pr_link *l) noexcept {
        return reinterpret_cast<T *>(reinterpret_cast<char *>(l) - offset());
    }
};

}  // namespace detail

/// An ordered set of unique elements linked through the `pr_link` member
/// `Hook` of each `T`, ordered by `Compare` (a strict weak order on T, also
/// on T and a key type when it is transparent). Never allocates, never owns.
template <class T, pr_link T::*Hook, class Compare = std::less<T>>
class intrusive_set {
    using hook = detail::member_hook<T, Hook>;

    template <bool Const>
    class iter {
        friend class intrusive_set;
        pr_link *n_ = nullptr;
        explicit iter(pr_link *n) noexcept : n_(n) {}

    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T *, T *>;
        using reference = std::conditional_t<Const, const T &, T &>;

        iter() noexcept = default;
        template <bool C = Const, class = std::enable_if_t<C>>
        iter(const iter<false> &it) noexcept : n_(it.n_) {}

        reference operator*() const noexcept { return *hook::to_value(n_); }
        pointer operator->() const noexcept { return hook::to_value(n_); }

        // From the last element the climb reaches the header, which is
        // end(); from the header prev descends to the rightmost element.
        iter &operator++() noexcept {
            n_ = detail::next(n_);
            return *this;
        }
        iter operator++(int) noexcept {
            iter t = *this;
            ++*this;
            return t;
        }
        iter &operator--() noexcept {
            n_ = detail::prev(n_);
            return *this;
        }
        iter operator--(int) noexcept {
            iter t = *this;
            --*this;
            return t;
        }

        friend bool operator==(const iter &a, const iter &b) noexcept { return a.n_ == b.n_; }
        friend bool operator!=(const iter &a, const iter &b) noexcept { return a.n_ != b.n_; }
    };

public:
    using value_type = T;
    using key_type = T;
    using key_compare = Compare;
    using value_compare = Compare;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T &;
    using const_reference = const T &;
    using pointer = T *;
    using const_pointer = const T *;
    using iterator = iter<false>;
    using const_iterator = iter<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    intrusive_set() = default;
    explicit intrusive_set(const Compare &comp) : comp_(comp) {}
    template <class InputIt>
    intrusive_set(InputIt first, InputIt last, const Compare &comp = Compare()) : comp_(comp) {
        insert(first, last);
    }
    intrusive_set(const intrusive_set &) = delete;
    intrusive_set &operator=(const intrusive_set &) = delete;

    // The elements move over; `other` is left empty.
    intrusive_set(intrusive_set &&other) noexcept(std::is_nothrow_move_constructible<Compare>::value)
        : comp_(std::move(other.comp_)) {
        take(other);
    }
    intrusive_set &operator=(intrusive_set &&other) noexcept(
        std::is_nothrow_move_assignable<Compare>::value) {
        if (this != &other) {
            comp_ = std::move(other.comp_);
            take(other);
        }
        return *this;
    }
    ~intrusive_set() = default;

    void swap(intrusive_set &other) noexcept(std::is_nothrow_swappable<Compare>::value) {
        using std::swap;
        swap(comp_, other.comp_);
        swap(header_.llink, other.header_.llink);
        swap(header_.weight, other.header_.weight);
        adopt_root();
        other.adopt_root();
    }
    friend void swap(intrusive_set &a, intrusive_set &b) noexcept(noexcept(a.swap(b))) {
        a.swap(b);
    }

    // ---- Iterators ---------------------------------------------------------

    iterator begin() noexcept { return iterator(first_node()); }
    const_iterator begin() const noexcept { return const_iterator(first_node()); }
    const_iterator cbegin() const noexcept { return begin(); }
    iterator end() noexcept { return iterator(head()); }
    const_iterator end() const noexcept { return const_iterator(head()); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    // The iterator on an element of this set, found through its link alone.
    iterator iterator_to(T &v) noexcept { return iterator(hook::to_link(v)); }
    const_iterator iterator_to(const T &v) const noexcept {
        return const_iterator(hook::to_link(const_cast<T &>(v)));
    }

    // ---- Size --------------------------------------------------------------

    // The header weighs size + 2 (see head()).
    size_type size() const noexcept { return header_.weight - 2u; }
    bool empty() const noexcept { return header_.llink == nullptr; }
    size_type max_size() const noexcept { return UINT32_MAX - 2u; }

    // ---- Insertion and removal ---------------------------------------------

    // Links `v` unless an equal element is present (then that one is
    // returned and `v` is left untouched). Compares on the way down only.
    std::pair<iterator, bool> insert(T &v) {
        // The core's insertion descent records the path and marks the nodes
        // that may rotate, so that the climb rebalances only those. Both
        // comparisons at each level, with no branch between them (see
        // find_node).
        const Compare &c = comp_;
        detail::insert_path<pr_link> path;
        int rv = 0;
        pr_link *found = detail::descend_marking(
            header_.llink, path,
            [&](pr_link *x) {
                const T &xv = *hook::to_value(x);
                const bool before = c(v, xv), after = c(xv, v);
                return int(after) - int(before);
            },
            rv);
        if (found)
            return {iterator(found), false};
        if (size() >= max_size())
            throw std::length_error("pr::intrusive_set: too many elements");
        pr_link *node = hook::to_link(v);
        // A climb by parent links (the fallback for a path too long to
        // record) runs to the node without a parent; the header must not be
        // one of the nodes it examines.
        if (header_.llink)
            header_.llink->parent = nullptr;
        detail::link_along(header_.llink, path, node, rv < 0);
        ++header_.weight;
        adopt_root();
        return {iterator(node), true};
    }

    template <class InputIt>
    void insert(InputIt first, InputIt last) {
        for (; first != last; ++first)
            insert(*first);
    }

    // Unlinks the element without comparing anything; returns the next one.
    iterator erase(const_iterator pos) noexcept {
        pr_link *n = pos.n_;
        pr_link *after = detail::next(n);
        // The header is the root's parent here: the splice's weight walk
        // takes one off it too, keeping it at size + 2.
        detail::remove_node(header_.llink, n);
        return iterator(after);
    }
    iterator erase(const_iterator first, const_iterator last) noexcept {
        while (first != last)
            first = erase(first);
        return iterator(last.n_);
    }
    iterator erase(T &v) noexcept { return erase(iterator_to(v)); }

    // Unlinks every element at once: their links are left stale.
    void clear() noexcept {
        header_.llink = nullptr;
        header_.weight = 2;
    }

    // Hands every element, as a T *, to `dispose` in post-order (both
    // subtrees before their root) and empties the set. The disposer may free
    // the element: the walk never reads an element again after handing it
    // over. The set is already empty while the disposer runs.
    template <class Disposer>
    void clear_and_dispose(Disposer dispose) {
        pr_link *root = header_.llink;
        clear();
        if (!root)
            return;
        root->parent = nullptr;  // the walk ends at the root
        detail::dispose_postorder(root, [&dispose](pr_link *n) { dispose(hook::to_value(n)); });
    }

    // ---- Lookup --------------------------------------------------------------
    // With a transparent comparator the key may be of any type it compares
    // with T.

    template <class K>
    iterator find(const K &k) {
        return iterator(find_node(k));
    }
    template <class K>
    const_iterator find(const K &k) const {
        return const_iterator(find_node(k));
    }
    template <class K>
    bool contains(const K &k) const {
        return find_node(k) != head();
    }
    template <class K>
    size_type count(const K &k) const {
        return contains(k) ? 1u : 0u;
    }
    template <class K>
    iterator lower_bound(const K &k) {
        return iterator(lower_node(k));
    }
    template <class K>
    const_iterator lower_bound(const K &k) const {
        return const_iterator(lower_node(k));
    }
    template <class K>
    iterator upper_bound(const K &k) {
        return iterator(upper_node(k));
    }
    template <class K>
    const_iterator upper_bound(const K &k) const {
        return const_iterator(upper_node(k));
    }
    template <class K>
    std::pair<iterator, iterator> equal_range(const K &k) {
        return {lower_bound(k), upper_bound(k)};
    }
    template <class K>
    std::pair<const_iterator, const_iterator> equal_range(const K &k) const {
        return {lower_bound(k), upper_bound(k)};
    }

    // ---- Order statistics, O(log n) ----------------------------------------

    // The element with `k` elements before it; end() when k >= size().
    iterator nth(size_type k) noexcept { return iterator(nth_node(k)); }
    const_iterator nth(size_type k) const noexcept { return const_iterator(nth_node(k)); }

    // The position of an element (size() for end()): the weights on the path
    // to the header, no comparison.
    size_type rank(const_iterator it) const noexcept { return detail::rank(it.n_); }
    size_type rank(const T &v) const noexcept { return rank(iterator_to(v)); }

    // The number of elements that sort before `k`, present or not.
    template <class K>
    size_type index_of(const K &k) const {
        return rank(lower_bound(k));
    }

    // ---- Checking ------------------------------------------------------------

    // Every link, weight and the order of neighbours, as pr_link_verify checks
    // them, plus the header's own links. O(n).
    bool verify() const {
        if (header_.parent || header_.rlink || header_.weight != detail::weight(header_.llink) + 1u)
            return false;
        const pr_link *root = header_.llink;
        if (root && root->parent != &header_)
            return false;
        const Compare &c = comp_;
        return detail::verify(root, head(), size(), [&c](const pr_link *a, const pr_link *b) {
            const T &va = *hook::to_value(const_cast<pr_link *>(a));
            const T &vb = *hook::to_value(const_cast<pr_link *>(b));
            return c(va, vb) && !c(vb, va);
        });
    }

    key_compare key_comp() const { return comp_; }
    value_compare value_comp() const { return comp_; }

private:
    // The header stands above the root: its llink is the root, whose parent
    // it is; its rlink and parent stay null and its weight is size + 2, the
    // root's weight plus one. So the climb of next() from the last element
    // ends here (end()), prev() from here finds the last element, and rank
    // and select count it as one more position after the last (end()).
    pr_link header_{nullptr, nullptr, nullptr, 2};
    Compare comp_{};

    pr_link *head() const noexcept { return const_cast<pr_link *>(&header_); }
    pr_link *first_node() const noexcept {
        return header_.llink ? detail::leftmost(header_.llink) : head();
    }
    void adopt_root() noexcept {
        if (header_.llink)
            header_.llink->parent = &header_;
    }
    void take(intrusive_set &other) noexcept {
        header_.llink = other.header_.llink;
        header_.weight = other.header_.weight;
        adopt_root();
        other.clear();
    }

    pr_link *nth_node(size_type k) const noexcept {
        return k < size() ? detail::select(header_.llink, k) : head();
    }

    template <class K>
    pr_link *lower_node(const K &k) const {
        pr_link *y = head();
        const Compare &c = comp_;
        for (pr_link *x = header_.llink; x;) {
            const bool right = c(*hook::to_value(x), k);
            y = right ? y : x;
            x = right ? x->rlink : x->llink;
        }
        return y;
    }
    template <class K>
    pr_link *upper_node(const K &k) const {
        pr_link *y = head();
        const Compare &c = comp_;
        for (pr_link *x = header_.llink; x;) {
            const bool left = c(k, *hook::to_value(x));
            y = left ? x : y;
            x = left ? x->llink : x->rlink;
        }
        return y;
    }
    // Stops at an equal element, saving the deepest, least cached levels.
    // Both comparisons are made at every level, without a branch between
    // them: for built-in keys the compiler then folds them into one test for
    // equality, a branch taken once per search, and picks the child by a
    // conditional move, which measured twice as fast on trees past the
    // cache as a branch on the direction (taken at random, so mispredicted
    // half the time).
    template <class K>
    pr_link *find_node(const K &k) const {
        const Compare &c = comp_;
        pr_link *x = header_.llink;
        while (x) {
            const T &v = *hook::to_value(x);
            const bool before = c(k, v), after = c(v, k);
            if (!before & !after)  // equal
                break;
            x = before ? x->llink : x->rlink;
        }
        return x ? x : head();
    }
};

}  // namespace pr

#endif  // PRTREE_PR_INTRUSIVE_SET_HPP
