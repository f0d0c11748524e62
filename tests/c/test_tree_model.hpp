// SPDX-License-Identifier: MIT
// A small, independent model of the path-reduction tree over integer keys,
// written from the algorithm's description and sharing no code with the
// library. The tree tests compare the library's exact shapes with it over
// seeded random operation sequences.
//
// The model can also apply the nested fixup after a double rotation to a
// different node (or leave it out), to find insertion orders where that
// nested fixup actually changes the tree.
#ifndef PRTREE_TESTS_TEST_TREE_MODEL_HPP
#define PRTREE_TESTS_TEST_TREE_MODEL_HPP

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shape_model {

// Where a double rotation's nested fixup is applied: on the outer child of
// the lower rotated node (the library's rule), nowhere, or on that node.
enum class Nested { Outer, None, Temp };

struct Node {
    intptr_t key = 0;
    Node *parent = nullptr, *llink = nullptr, *rlink = nullptr;
    uint32_t weight = 2;
};

class Tree {
public:
    explicit Tree(Nested mode = Nested::Outer) : mode_(mode) {}

    // false when the key was present. `compares` gets the number of nodes
    // the descent visited: one key comparison each.
    bool insert(intptr_t key, int *compares = nullptr) {
        Node *p = nullptr;
        int calls = 0;
        if (compares)
            *compares = 0;
        for (Node *n = root_; n;) {
            ++calls;
            if (compares)
                *compares = calls;
            if (key == n->key)
                return false;
            p = n;
            n = key < n->key ? n->llink : n->rlink;
        }
        pool_.push_back(std::make_unique<Node>());
        Node *x = pool_.back().get();
        x->key = key;
        x->parent = p;
        if (!p) {
            root_ = x;
            return true;
        }
        (key < p->key ? p->llink : p->rlink) = x;
        for (Node *a = p; a;) {
            Node *up = a->parent;
            ++a->weight;
            fixup(a);
            a = up;
        }
        return true;
    }

    // false when the key was missing. `compares` gets the number of key
    // comparisons a descent that re-compares after every rotate-down step
    // makes.
    bool remove(intptr_t key, int *compares = nullptr) {
        int calls = 0;
        Node *n = root_;
        while (n) {
            ++calls;
            if (key < n->key) {
                n = n->llink;
            } else if (key > n->key) {
                n = n->rlink;
            } else if (n->llink && n->rlink) {
                if (W(n->llink) > W(n->rlink)) {
                    if (W(n->llink->llink) < W(n->llink->rlink))
                        rot_left(n->llink);
                    rot_right(n);
                } else {
                    if (W(n->rlink->rlink) < W(n->rlink->llink))
                        rot_right(n->rlink);
                    rot_left(n);
                }
            } else {
                Node *child = n->llink ? n->llink : n->rlink;
                if (child)
                    child->parent = n->parent;
                relink(n->parent, n, child);
                for (Node *a = n->parent; a; a = a->parent)
                    --a->weight;
                if (compares)
                    *compares = calls;
                return true;
            }
        }
        if (compares)
            *compares = calls;
        return false;
    }

    std::string shape() const { return shape(root_); }

private:
    static uint32_t W(const Node *n) { return n ? n->weight : 1u; }

    void relink(Node *p, Node *old, Node *repl) {
        if (!p)
            root_ = repl;
        else if (p->llink == old)
            p->llink = repl;
        else
            p->rlink = repl;
    }
    void rot_left(Node *n) {
        Node *r = n->rlink;
        n->rlink = r->llink;
        if (n->rlink)
            n->rlink->parent = n;
        r->parent = n->parent;
        relink(n->parent, n, r);
        r->llink = n;
        n->parent = r;
        n->weight = W(n->llink) + W(n->rlink);
        r->weight = W(r->llink) + W(r->rlink);
    }
    void rot_right(Node *n) {
        Node *l = n->llink;
        n->llink = l->rlink;
        if (n->llink)
            n->llink->parent = n;
        l->parent = n->parent;
        relink(n->parent, n, l);
        l->rlink = n;
        n->parent = l;
        n->weight = W(n->llink) + W(n->rlink);
        l->weight = W(l->llink) + W(l->rlink);
    }
    void after_double(Node *temp, Node *outer) {
        if (mode_ == Nested::Outer && outer)
            fixup(outer);
        else if (mode_ == Nested::Temp)
            fixup(temp);
    }
    void fixup(Node *n) {
        for (;;) {
            const uint32_t wl = W(n->llink), wr = W(n->rlink);
            if (wr > wl) {
                Node *temp = n->rlink;
                if (W(temp->rlink) > wl) {
                    rot_left(n);
                } else if (W(temp->llink) > wl) {
                    rot_right(temp);
                    rot_left(n);
                    after_double(temp, temp->rlink);
                } else {
                    return;
                }
            } else if (wl > wr) {
                Node *temp = n->llink;
                if (W(temp->llink) > wr) {
                    rot_right(n);
                } else if (W(temp->rlink) > wr) {
                    rot_left(temp);
                    rot_right(n);
                    after_double(temp, temp->llink);
                } else {
                    return;
                }
            } else {
                return;
            }
        }
    }
    static std::string shape(const Node *n) {
        if (!n)
            return "-";
        if (!n->llink && !n->rlink)
            return std::to_string(n->key);
        return std::to_string(n->key) + "(" + shape(n->llink) + "," + shape(n->rlink) + ")";
    }

    Nested mode_;
    Node *root_ = nullptr;
    std::vector<std::unique_ptr<Node>> pool_;
};

inline std::string shape_after(Nested mode, const std::vector<intptr_t> &order) {
    Tree t(mode);
    for (intptr_t k : order)
        t.insert(k);
    return t.shape();
}

}  // namespace shape_model

#endif  // PRTREE_TESTS_TEST_TREE_MODEL_HPP
