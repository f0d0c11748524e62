/*
 * dict.h - the generic dictionary interface of the prtree library.
 *
 * This header holds what every dictionary implementation of the library
 * shares: the callback types, the allocation hooks, the default key
 * comparator, and the generic `dict` / `dict_itor` records through which
 * code can drive a dictionary without knowing which implementation it is.
 *
 * Compiles as C99 and as C++17; every function has C linkage.
 */
#ifndef PRTREE_DICT_H
#define PRTREE_DICT_H

#include <stdbool.h>
#include <stddef.h>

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
 *  are equal, positive otherwise. Only the sign is used. */
typedef int (*dict_compare_func)(const void *a, const void *b);

/** Releases a key or a data value that a dictionary drops. */
typedef void (*dict_delete_func)(void *p);

/** Visits one entry during a walk; returning zero stops the walk. */
typedef int (*dict_visit_func)(const void *key, void *data);

/** Allocation hooks used for every record the library creates. They are
 *  read at each call, so a replacement takes effect for every later
 *  allocation. Defaults: the C library's `malloc` and `free`, which are safe
 *  to call from several threads working on separate dictionaries. A
 *  replacement must return a block suitably aligned for any object, or null
 *  when no memory is available. */
PR_API extern void *(*_dict_malloc)(size_t size);
PR_API extern void (*_dict_free)(void *ptr);

/** The default comparator: orders keys by their pointer values (compared as
 *  `uintptr_t`). Used by a tree created with a null comparator. */
PR_API int dict_ptr_cmp(const void *a, const void *b);

/* ---------------------------------------------------------------------- */
/* Generic records. Every slot takes the record's `object` first.         */

typedef struct dict_itor dict_itor;

typedef int (*dict_insert_func)(void *obj, void *key, void *data, bool overwrite);
typedef int (*dict_probe_func)(void *obj, void *key, void **data_inout);
typedef void *(*dict_search_func)(void *obj, const void *key);
typedef const void *(*dict_csearch_func)(const void *obj, const void *key);
typedef int (*dict_remove_func)(void *obj, const void *key, bool del);
typedef void (*dict_walk_func)(void *obj, dict_visit_func visit);
typedef size_t (*dict_count_func)(const void *obj);
typedef void (*dict_empty_func)(void *obj, bool del);
typedef void (*dict_destroy_func)(void *obj, bool del);
typedef dict_itor *(*dict_inew_func)(void *obj);

/** A dictionary: an implementation object and its operations. */
typedef struct dict {
    void *object;               /* the implementation's own record */
    dict_insert_func insert;    /* 0 added/replaced, 1 present, -1 no memory */
    dict_probe_func probe;      /* 0 present, 1 added, -1 no memory */
    dict_search_func search;    /* data, or null */
    dict_csearch_func csearch;  /* read-only search */
    dict_remove_func remove;    /* 0 removed, -1 missing */
    dict_walk_func walk;        /* ascending key order, stops on zero */
    dict_count_func count;      /* number of entries */
    dict_empty_func empty;      /* removes every entry */
    dict_destroy_func destroy;  /* empties and destroys `object` */
    dict_inew_func itor_new;    /* new generic iterator, or null */
} dict;

typedef int (*dict_valid_func)(const void *itor);
typedef void (*dict_invalidate_func)(void *itor);
typedef int (*dict_step_func)(void *itor);
typedef int (*dict_stepn_func)(void *itor, size_t count);
typedef int (*dict_isearch_func)(void *itor, const void *key);
typedef const void *(*dict_key_func)(const void *itor);
typedef void *(*dict_data_func)(void *itor);
typedef const void *(*dict_cdata_func)(const void *itor);
typedef int (*dict_dataset_func)(void *itor, void *data, bool del);
typedef int (*dict_iremove_func)(void *itor, bool del);
typedef int (*dict_icompare_func)(const void *itor, const void *other);
typedef void (*dict_idestroy_func)(void *itor);

/** A generic iterator over one dictionary. */
struct dict_itor {
    void *object;                   /* the implementation's iterator */
    dict_valid_func valid;          /* 1 on an entry, 0 otherwise */
    dict_invalidate_func invalidate;
    dict_step_func next;            /* results: 1 valid after the move, 0 not */
    dict_step_func prev;
    dict_stepn_func nextn;
    dict_stepn_func prevn;
    dict_step_func first;
    dict_step_func last;
    dict_isearch_func search;
    dict_key_func key;              /* key under the iterator, or null */
    dict_data_func data;            /* data under the iterator, or null */
    dict_cdata_func cdata;
    dict_dataset_func set_data;     /* 0 done, -1 invalid iterator */
    /* Optional operations. An implementation that cannot provide one stores
     * null there; generic code must test a slot for null before calling it.
     * The path-reduction tree stores null in both. */
    dict_iremove_func remove;       /* remove the entry under the iterator */
    dict_icompare_func compare;     /* order of two iterators' positions */
    dict_idestroy_func destroy;     /* destroys `object` */
};

/** Releases a generic dictionary: destroys its object through the destroy
 *  slot (handing every key and value to the deleters when `del` is set),
 *  then releases the record through `_dict_free`. A null `dct` does
 *  nothing. */
PR_API void dict_free(dict *dct, bool del);

/** Releases a generic iterator: destroys its object through the destroy
 *  slot, then releases the record through `_dict_free`. A null `itor` does
 *  nothing. */
PR_API void dict_itor_free(dict_itor *itor);

#ifdef __cplusplus
}
#endif

#endif /* PRTREE_DICT_H */
