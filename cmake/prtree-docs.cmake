# SPDX-License-Identifier: MIT
# The API reference (`prtree_docs`, alias `docs`), from the public headers.
# Included from prtree-package.cmake.

# ---- API reference: `cmake --build build --target docs` -------------------
# Output in <build>/docs/html; never part of the default build. The target is
# `prtree_docs`, and also `docs` when prtree is the top-level project (a
# parent project may have its own `docs`).
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  # The reference is of the public headers. The detail headers that hold
  # the containers' base classes are read too, only so that their members
  # appear, inlined, on the public classes' pages (INLINE_INHERITED_MEMB);
  # the pr::detail names themselves are left out (EXCLUDE_SYMBOLS).
  file(GLOB _prtree_public_hpp ${PROJECT_SOURCE_DIR}/include/pr/*.hpp)
  file(GLOB _prtree_public_h ${PROJECT_SOURCE_DIR}/include/*.h)
  list(SORT _prtree_public_hpp)
  list(SORT _prtree_public_h)
  # The pages the guide links to come with it, so that its links resolve.
  set(_prtree_doc_inputs ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/docs/augmented.md
      ${_prtree_public_h}
      ${_prtree_public_hpp})
  foreach(_hdr ordered_core.hpp tree.hpp tree_iterator.hpp node_handle.hpp)
    list(APPEND _prtree_doc_inputs ${PROJECT_SOURCE_DIR}/include/pr/detail/${_hdr})
  endforeach()
  list(JOIN _prtree_doc_inputs " " PRTREE_DOXYGEN_INPUT)
  set(PRTREE_DOXYGEN_OUTPUT ${PROJECT_BINARY_DIR}/docs)
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/docs/Doxyfile @ONLY)
  add_custom_target(prtree_docs
    COMMAND ${DOXYGEN_EXECUTABLE} ${PROJECT_BINARY_DIR}/docs/Doxyfile
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "API reference in ${PROJECT_BINARY_DIR}/docs/html"
    VERBATIM)
else()
  add_custom_target(prtree_docs
    COMMAND ${CMAKE_COMMAND} -E echo "prtree: doxygen was not found; install it (apt-get install doxygen) and configure again"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
if(PROJECT_IS_TOP_LEVEL AND NOT TARGET docs)
  add_custom_target(docs DEPENDS prtree_docs)
endif()

# ---- The guide's examples ---------------------------------------------------
