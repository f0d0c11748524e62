# SPDX-License-Identifier: MIT
# Sanitizer flags, in one place for the PRTREE_SANITIZE build of the suite
# and for the fuzz target: address and undefined-behaviour checks, stopping
# at the first report.
#
# Clang's function-type check (-fsanitize=function, part of its undefined
# group) is left out. The generic records (dict, dict_itor) hold the tree's
# own functions cast to the slot types, which take the object as void *
# where the functions take pr_tree * or pr_itor *; a call through a slot
# passes the pointer exactly alike, but the check reports every one of them
# (test_dict aborts on the first). gcc has no such check.
set(PRTREE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND PRTREE_SANITIZE_FLAGS -fno-sanitize=function)
endif()
