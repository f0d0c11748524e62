// Precondition checks that are always compiled in, whatever NDEBUG says.
#ifndef PRTREE_SRC_CHECK_H
#define PRTREE_SRC_CHECK_H

// The failure line names the source file by its base name only, so that
// messages do not depend on where the library was built.
#if defined(__FILE_NAME__)
#  define PR_FILE_NAME __FILE_NAME__
#else
#  define PR_FILE_NAME (pr_base_name(__FILE__))
constexpr const char *pr_base_name(const char *path) {
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}
#endif

// Writes the failure line to standard error and aborts.
[[noreturn]] void check_failed(const char *file, int line, const char *func,
                               const char *cond);

#define PR_CHECK(cond)                                                  \
    do {                                                                \
        if (__builtin_expect(!(cond), 0))                               \
            check_failed(PR_FILE_NAME, __LINE__, __func__, #cond);      \
    } while (0)

// The same check made on behalf of `func`, for a helper shared by several
// public operations: the failure line names the operation.
#define PR_CHECK_FOR(func, cond)                                        \
    do {                                                                \
        if (__builtin_expect(!(cond), 0))                               \
            check_failed(PR_FILE_NAME, __LINE__, func, #cond);          \
    } while (0)

#endif  // PRTREE_SRC_CHECK_H
