// Said first, before the C++17 code below can fail in a less clear way.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "<pr/map.hpp> needs C++17 or later (e.g. -std=c++17)"
#endif
// pr::map: an ordered map with the interface of std::map, balanced by path
// reduction exactly as the C module balances (same rotations, same shapes),
// plus O(log n) positional access through the subtree weights:
//
//     pr::map<int, std::string> m{{3, "c"}, {1, "a"}, {2, "b"}};
//     m.nth(1)->second;          // "b": the element of rank 1
//     m.rank(m.find(3));         // 2: elements before it
//     m.index_of(10);            // 3: keys that order before 10
//     auto it = m.begin() + 2;   // O(log n), not two steps
//
// Header-only, C++17. Iterators stay valid through insertions and through
// erasure of other elements, as with std::map. Iterators also provide
// += n, -= n, + and - in O(log n). Sizes are limited to 2^32 - 2 elements
// (the weights are 32-bit).
#ifndef PRTREE_PR_MAP_HPP
#define PRTREE_PR_MAP_HPP

#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "pr/detail/tree.hpp"

namespace pr {

template <class Key, class T, class Compare = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class map : public detail::tree<Key, std::pair<const Key, T>, detail::first_key, Compare,
                                Allocator, true> {
    using base = detail::tree<Key, std::pair<const Key, T>, detail::first_key, Compare,
                              Allocator, true>;

public:
    using mapped_type = T;
    using typename base::const_iterator;
    using typename base::iterator;
    using typename base::key_type;
    using typename base::size_type;
    using typename base::value_type;

    class value_compare {
        friend class map;

    protected:
        Compare comp;
        explicit value_compare(Compare c) : comp(std::move(c)) {}

    public:
        bool operator()(const value_type &a, const value_type &b) const {
            return comp(a.first, b.first);
        }
    };

    using base::base;
    map() = default;
    map(const map &) = default;
    map(map &&) = default;
    map &operator=(const map &) = default;
    map &operator=(map &&) = default;
    map &operator=(std::initializer_list<value_type> il) {
        base::operator=(il);
        return *this;
    }

    value_compare value_comp() const { return value_compare(this->key_comp()); }

    // ---- Element access -------------------------------------------------

    T &operator[](const key_type &k) { return try_emplace(k).first->second; }
    T &operator[](key_type &&k) { return try_emplace(std::move(k)).first->second; }

    T &at(const key_type &k) {
        iterator it = this->find(k);
        if (it == this->end())
            throw std::out_of_range("pr::map::at: key not found");
        return it->second;
    }
    const T &at(const key_type &k) const {
        const_iterator it = this->find(k);
        if (it == this->end())
            throw std::out_of_range("pr::map::at: key not found");
        return it->second;
    }

    // ---- Insertion ------------------------------------------------------

    using base::insert;
    // A pair whose first member is the key type is looked up before anything
    // is built; anything else convertible is built first, as by emplace.
    template <class P, class = std::enable_if_t<std::is_constructible<value_type, P &&>::value>>
    std::pair<iterator, bool> insert(P &&p) {
        if constexpr (has_key_first<std::decay_t<P>>::value)
            return this->insert_unique(std::forward<P>(p));
        else
            return this->emplace(std::forward<P>(p));
    }
    template <class P, class = std::enable_if_t<std::is_constructible<value_type, P &&>::value>>
    iterator insert(const_iterator hint, P &&p) {
        if constexpr (has_key_first<std::decay_t<P>>::value)
            return this->insert_hint(hint, std::forward<P>(p));
        else
            return this->emplace_hint(hint, std::forward<P>(p));
    }

    // Looks the key up first: nothing is constructed when it is present.
    template <class... Args>
    std::pair<iterator, bool> try_emplace(const key_type &k, Args &&...args) {
        return try_emplace_at(this->find_slot(k), k, std::forward<Args>(args)...);
    }
    template <class... Args>
    std::pair<iterator, bool> try_emplace(key_type &&k, Args &&...args) {
        return try_emplace_at(this->find_slot(k), std::move(k), std::forward<Args>(args)...);
    }
    template <class... Args>
    iterator try_emplace(const_iterator hint, const key_type &k, Args &&...args) {
        return try_emplace_at(this->hint_slot(base::node_of(hint), k), k,
                              std::forward<Args>(args)...)
            .first;
    }
    template <class... Args>
    iterator try_emplace(const_iterator hint, key_type &&k, Args &&...args) {
        return try_emplace_at(this->hint_slot(base::node_of(hint), k), std::move(k),
                              std::forward<Args>(args)...)
            .first;
    }

    template <class M>
    std::pair<iterator, bool> insert_or_assign(const key_type &k, M &&obj) {
        return assign_at(this->find_slot(k), k, std::forward<M>(obj));
    }
    template <class M>
    std::pair<iterator, bool> insert_or_assign(key_type &&k, M &&obj) {
        return assign_at(this->find_slot(k), std::move(k), std::forward<M>(obj));
    }
    template <class M>
    iterator insert_or_assign(const_iterator hint, const key_type &k, M &&obj) {
        return assign_at(this->hint_slot(base::node_of(hint), k), k, std::forward<M>(obj)).first;
    }
    template <class M>
    iterator insert_or_assign(const_iterator hint, key_type &&k, M &&obj) {
        return assign_at(this->hint_slot(base::node_of(hint), k), std::move(k),
                         std::forward<M>(obj))
            .first;
    }

    // ---- Removal --------------------------------------------------------

    using base::erase;
    iterator erase(iterator pos) noexcept { return base::erase(const_iterator(pos)); }

    void swap(map &other) noexcept(noexcept(std::declval<base &>().swap(other))) {
        base::swap(other);
    }

private:
    template <class P, class = void>
    struct has_key_first : std::false_type {};
    template <class P>
    struct has_key_first<P, std::enable_if_t<std::is_same<
                                std::remove_cv_t<typename P::first_type>, Key>::value>>
        : std::true_type {};

    template <class K, class... Args>
    std::pair<iterator, bool> try_emplace_at(const typename base::slot &s, K &&k,
                                             Args &&...args) {
        if (s.found)
            return {this->make_it(s.found), false};
        this->check_room();
        auto *n = this->create_node(std::piecewise_construct,
                                    std::forward_as_tuple(std::forward<K>(k)),
                                    std::forward_as_tuple(std::forward<Args>(args)...));
        return {this->link_new(s, n), true};
    }

    template <class K, class M>
    std::pair<iterator, bool> assign_at(const typename base::slot &s, K &&k, M &&obj) {
        if (s.found) {
            base::vnode(s.found)->value.second = std::forward<M>(obj);
            return {this->make_it(s.found), false};
        }
        this->check_room();
        auto *n = this->create_node(std::forward<K>(k), std::forward<M>(obj));
        return {this->link_new(s, n), true};
    }
};

template <class K, class T, class C, class A>
void swap(map<K, T, C, A> &a, map<K, T, C, A> &b) noexcept(noexcept(a.swap(b))) {
    a.swap(b);
}

// Removes the elements that satisfy `pred`; returns how many.
template <class K, class T, class C, class A, class Pred>
typename map<K, T, C, A>::size_type erase_if(map<K, T, C, A> &m, Pred pred) {
    const auto before = m.size();
    for (auto it = m.begin(); it != m.end();) {
        if (pred(*it))
            it = m.erase(it);
        else
            ++it;
    }
    return before - m.size();
}

}  // namespace pr

#endif  // PRTREE_PR_MAP_HPP
