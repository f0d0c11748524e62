/* SPDX-License-Identifier: MIT */
/**
 * @file dict.h
 * The generic dictionary interface of the prtree library.
 *
 * This header holds what every dictionary implementation of the library
 * shares: the callback types, the allocation hooks, the default key
 * comparator, and the generic `dict` / `dict_itor` records through which
 * code can drive a dictionary without knowing which implementation it is.
 *
 * Ownership follows the implementation's rules (for the path-reduction tree,
 * see pr_tree.h): keys and data stay the caller's until a deleter receives
 * them. The generic records themselves are allocated through _dict_malloc
 * and released by dict_free and dict_itor_free.
 *
 * Compiles as C99 and as C++17; every function has C linkage.
 */
#ifndef PRTREE_DICT_H
#define PRTREE_DICT_H

#include <stdbool.h>
#include <stddef.h>

/* PR_API marks the exported declarations: the library is built with hidden
 * visibility, and PRTREE_SHARED (set by the build files and pkg-config for
 * the shared library) selects the DLL import/export form on Windows. */
#if defined(_WIN32) && defined(PRTREE_SHARED)
#  if defined(PRTREE_BUILDING)
#    define PR_API __declspec(dllexport)
#  else
#    define PR_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define PR_API __attribute__((visibility("default")))
#else
#  define PR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Three-way key order: negative when `a` orders before `b`, zero when they
 *  are equal, positive otherwise. Only the sign is used. Must be a strict
 *  order that stays the same while a dictionary uses it, and must not
 *  modify the dictionary. The tree calls it as `compare(sought, stored)`. */
typedef int (*dict_compare_func)(const void *a, const void *b);

/** Receives a key or a data value that a dictionary drops, which from then
 *  on is the deleter's to release. Must not modify the dictionary. */
typedef void (*dict_delete_func)(void *p);

/** Visits one entry during a walk; returning zero stops the walk. Must not
 *  modify the dictionary being walked. */
typedef int (*dict_visit_func)(const void *key, void *data);

/** Allocation hook used for every record the library creates (trees,
 *  nodes, iterators, generic records; never keys or data). Read at each
 *  call, so a replacement takes effect for every later allocation; replace
 *  it only while no other thread uses the library, and keep _dict_free able
 *  to release every block still live. Default: the C library's `malloc`,
 *  safe to call from several threads working on separate dictionaries. A
 *  replacement must return a block of at least `size` bytes suitably
 *  aligned for any object, or null when no memory is available (the library
 *  then reports the failure through its result). */
PR_API extern void *(*_dict_malloc)(size_t size);
/** Release hook, the counterpart of _dict_malloc: receives every block the
 *  library allocated, once, when it is done with it. Default: `free`. */
PR_API extern void (*_dict_free)(void *ptr);

/** The default comparator: orders keys by their pointer values (compared as
 *  `uintptr_t`), null first. Used by a tree created with a null comparator.
 *  @return -1, 0 or 1. Cost: O(1). */
PR_API int dict_ptr_cmp(const void *a, const void *b);

/* ---------------------------------------------------------------------- */
/* Generic records. Every slot takes the record's `object` first; the
 * results are those of the implementation's operation in the slot (for the
 * path-reduction tree, the pr_tree_* and pr_itor_* function named in the
 * slot's comment). */

/** A generic iterator record; see struct dict_itor. */
typedef struct dict_itor dict_itor;

/** Slot type of dict::insert (pr_tree_insert). */
typedef int (*dict_insert_func)(void *obj, void *key, void *data, bool overwrite);
/** Slot type of dict::probe (pr_tree_probe). */
typedef int (*dict_probe_func)(void *obj, void *key, void **data_inout);
/** Slot type of dict::search (pr_tree_search). */
typedef void *(*dict_search_func)(void *obj, const void *key);
/** Slot type of dict::csearch (pr_tree_csearch). */
typedef const void *(*dict_csearch_func)(const void *obj, const void *key);
/** Slot type of dict::remove (pr_tree_remove). */
typedef int (*dict_remove_func)(void *obj, const void *key, bool del);
/** Slot type of dict::walk (pr_tree_walk). */
typedef void (*dict_walk_func)(void *obj, dict_visit_func visit);
/** Slot type of dict::count (pr_tree_count). */
typedef size_t (*dict_count_func)(const void *obj);
/** Slot type of dict::empty (pr_tree_empty). */
typedef void (*dict_empty_func)(void *obj, bool del);
/** Slot type of dict::destroy (pr_tree_destroy). */
typedef void (*dict_destroy_func)(void *obj, bool del);
/** Slot type of dict::itor_new (pr_dict_itor_new). */
typedef dict_itor *(*dict_inew_func)(void *obj);

/** A dictionary: an implementation object and its operations. Made by an
 *  implementation's constructor (pr_dict_new), owned by the caller until
 *  dict_free. Call a slot as `d->insert(d->object, key, data, overwrite)`. */
typedef struct dict {
    void *object;               /**< the implementation's own record, owned by this one */
    dict_insert_func insert;    /**< 0 added/replaced, 1 present, -1 no memory */
    dict_probe_func probe;      /**< 0 present, 1 added, -1 no memory */
    dict_search_func search;    /**< data, or null */
    dict_csearch_func csearch;  /**< read-only search */
    dict_remove_func remove;    /**< 0 removed, -1 missing */
    dict_walk_func walk;        /**< ascending key order, stops on zero */
    dict_count_func count;      /**< number of entries */
    dict_empty_func empty;      /**< removes every entry */
    dict_destroy_func destroy;  /**< empties and destroys `object` */
    dict_inew_func itor_new;    /**< new generic iterator, or null */
} dict;

/** Slot type of dict_itor::valid (pr_itor_valid). */
typedef int (*dict_valid_func)(const void *itor);
/** Slot type of dict_itor::invalidate (pr_itor_invalidate). */
typedef void (*dict_invalidate_func)(void *itor);
/** Slot type of the one-step moves (pr_itor_next, _prev, _first, _last). */
typedef int (*dict_step_func)(void *itor);
/** Slot type of the multi-step moves (pr_itor_nextn, pr_itor_prevn). */
typedef int (*dict_stepn_func)(void *itor, size_t count);
/** Slot type of dict_itor::search (pr_itor_search). */
typedef int (*dict_isearch_func)(void *itor, const void *key);
/** Slot type of dict_itor::key (pr_itor_key). */
typedef const void *(*dict_key_func)(const void *itor);
/** Slot type of dict_itor::data (pr_itor_data). */
typedef void *(*dict_data_func)(void *itor);
/** Slot type of dict_itor::cdata (pr_itor_cdata). */
typedef const void *(*dict_cdata_func)(const void *itor);
/** Slot type of dict_itor::set_data (pr_itor_set_data). */
typedef int (*dict_dataset_func)(void *itor, void *data, bool del);
/** Slot type of the optional dict_itor::remove: removes the entry under
 *  the iterator (its key and data to the deleters when `del`). */
typedef int (*dict_iremove_func)(void *itor, bool del);
/** Slot type of the optional dict_itor::compare: the order of two
 *  iterators' positions, as a comparator result. */
typedef int (*dict_icompare_func)(const void *itor, const void *other);
/** Slot type of dict_itor::destroy (pr_itor_destroy). */
typedef void (*dict_idestroy_func)(void *itor);

/** A generic iterator over one dictionary. Made by the dictionary's
 *  itor_new slot (pr_dict_itor_new), owned by the caller until
 *  dict_itor_free; it borrows the dictionary's object and must not outlive
 *  it. Call a slot as `it->next(it->object)`. */
struct dict_itor {
    void *object;                   /**< the implementation's iterator, owned by this record */
    dict_valid_func valid;          /**< 1 on an entry, 0 otherwise */
    dict_invalidate_func invalidate; /**< moves to the invalid position */
    dict_step_func next;            /**< results: 1 valid after the move, 0 not */
    dict_step_func prev;            /**< one step back; 1 valid after the move, 0 not */
    dict_stepn_func nextn;          /**< `count` steps forward; validity */
    dict_stepn_func prevn;          /**< `count` steps back; validity */
    dict_step_func first;           /**< to the smallest key; validity */
    dict_step_func last;            /**< to the largest key; validity */
    dict_isearch_func search;       /**< to an equal key, else invalid; validity */
    dict_key_func key;              /**< key under the iterator, or null */
    dict_data_func data;            /**< data under the iterator, or null */
    dict_cdata_func cdata;          /**< read-only data, or null */
    dict_dataset_func set_data;     /**< 0 done, -1 invalid iterator */
    /* Optional operations. An implementation that cannot provide one stores
     * null there; generic code must test a slot for null before calling it.
     * The path-reduction tree stores null in both. */
    dict_iremove_func remove;       /**< optional (may be null): remove the entry under the iterator */
    dict_icompare_func compare;     /**< optional (may be null): order of two iterators' positions */
    dict_idestroy_func destroy;     /**< destroys `object` */
};

/** Releases a generic dictionary: destroys its object through the destroy
 *  slot (handing every key and value to the deleters when `del` is set),
 *  then releases the record through `_dict_free`. Iterators made from it
 *  are left dangling. A null `dct` does nothing. Cost: that of the destroy
 *  slot, O(n) for the tree. Never aborts by itself. */
PR_API void dict_free(dict *dct, bool del);

/** Releases a generic iterator: destroys its object through the destroy
 *  slot, then releases the record through `_dict_free`; the dictionary is
 *  untouched. A null `itor` does nothing. Cost: O(1). Never aborts by
 *  itself. */
PR_API void dict_itor_free(dict_itor *itor);

#ifdef __cplusplus
}
#endif

#endif /* PRTREE_DICT_H */
