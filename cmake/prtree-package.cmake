# SPDX-License-Identifier: MIT
# Installation, export and packaging of the prtree library, plus (through
# prtree-docs.cmake) the API reference and the guide's examples. Included
# at the end of the top-level CMakeLists.txt, after the `prtree` target
# exists.
#
# What an install puts under the prefix:
#   include/prtree/   dict.h, pr_tree.h and every other public header
#                     (pr/*.hpp, pr/detail/*.hpp), as in the source include/
#   lib/libprtree.a, or lib/libprtree.so.<version> + SONAME link + dev link
#   lib/cmake/prtree/   prtreeConfig.cmake, prtreeConfigVersion.cmake,
#                       prtreeTargets*.cmake (imported target prtree::prtree)
#   lib/pkgconfig/prtree.pc
#   bin/prtree          (rule in tools/, when the tools are built)
#   share/doc/prtree/LICENSE

include(CMakePackageConfigHelpers)

# The version string in pr_tree.h (which project() reads) must agree with the
# three numbers beside it, which is what C code sees.
foreach(_part MAJOR MINOR PATCH)
  file(STRINGS ${PROJECT_SOURCE_DIR}/include/pr_tree.h _line
       REGEX "^#define PRTREE_VERSION_${_part} ")
  string(REGEX REPLACE "^#define PRTREE_VERSION_${_part} +([0-9]+).*" "\\1" _num "${_line}")
  if(NOT "${_num}" STREQUAL "${PROJECT_VERSION_${_part}}")
    message(FATAL_ERROR "pr_tree.h: PRTREE_VERSION_${_part} is '${_num}' but "
                        "PRTREE_VERSION_STRING says ${PROJECT_VERSION}")
  endif()
endforeach()

option(PRTREE_INSTALL "Generate the install rules" ${PROJECT_IS_TOP_LEVEL})
# Left empty, the guide's examples follow PRTREE_BUILD_TESTS on every
# configure, so a first configure without GoogleTest does not keep them off.
set(PRTREE_BUILD_DOC_EXAMPLES "" CACHE STRING
    "Build and test the guide's examples: ON, OFF, or empty to follow PRTREE_BUILD_TESTS")
if(PRTREE_BUILD_DOC_EXAMPLES STREQUAL "")
  set(_prtree_doc_examples ${PRTREE_BUILD_TESTS})
else()
  set(_prtree_doc_examples ${PRTREE_BUILD_DOC_EXAMPLES})
endif()

# ---- Shared library: export only the public names -------------------------
#
# The sources are compiled with hidden visibility and PR_API marks the public
# declarations; the version script is a second fence that also keeps out
# anything the compiler or a static runtime might add (template
# instantiations, C++ runtime pieces).
get_target_property(_prtree_type prtree TYPE)
if(_prtree_type STREQUAL "SHARED_LIBRARY")
  target_compile_definitions(prtree PUBLIC PRTREE_SHARED)
  if(NOT APPLE AND NOT WIN32)
    include(CheckLinkerFlag)
    set(_prtree_map ${CMAKE_CURRENT_LIST_DIR}/prtree.map)
    check_linker_flag(CXX "LINKER:--version-script=${_prtree_map}" PRTREE_HAVE_VERSION_SCRIPT)
    if(PRTREE_HAVE_VERSION_SCRIPT)
      target_link_options(prtree PRIVATE "LINKER:--version-script=${_prtree_map}")
      set_property(TARGET prtree APPEND PROPERTY LINK_DEPENDS ${_prtree_map})
    endif()
  endif()
endif()

# ---- Install rules --------------------------------------------------------
if(PRTREE_INSTALL)
  # An installed program linked to the shared library finds it beside its
  # own directory, wherever the prefix is.
  if(_prtree_type STREQUAL "SHARED_LIBRARY" AND TARGET prtree_cli AND NOT WIN32)
    file(RELATIVE_PATH _prtree_bin_to_lib "/prefix/${CMAKE_INSTALL_BINDIR}"
         "/prefix/${CMAKE_INSTALL_LIBDIR}")
    if(APPLE)
      set_target_properties(prtree_cli PROPERTIES
        INSTALL_RPATH "@loader_path/${_prtree_bin_to_lib}")
    else()
      set_target_properties(prtree_cli PROPERTIES
        INSTALL_RPATH "$ORIGIN/${_prtree_bin_to_lib}")
    endif()
  endif()

  set(PRTREE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/prtree
      CACHE STRING "Where prtreeConfig.cmake is installed, relative to the prefix")
  set(PRTREE_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
      CACHE STRING "Where prtree.pc is installed, relative to the prefix")

  install(TARGETS prtree EXPORT prtreeTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT prtree_Development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT prtree_Runtime
            NAMELINK_COMPONENT prtree_Development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT prtree_Runtime
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  # The whole public include/ directory, whatever headers it holds, goes to
  # include/prtree/: the target and prtree.pc put both include/prtree/ and
  # include/ on the path (see the top-level CMakeLists.txt).
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/prtree
    COMPONENT prtree_Development
    FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

  # The licence asks that its notice go with every copy.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT prtree_Development)

  install(EXPORT prtreeTargets
    NAMESPACE prtree::
    DESTINATION ${PRTREE_INSTALL_CMAKEDIR}
    COMPONENT prtree_Development)

  configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/prtreeConfig.cmake.in
    ${PROJECT_BINARY_DIR}/prtreeConfig.cmake
    INSTALL_DESTINATION ${PRTREE_INSTALL_CMAKEDIR})

  # Which requests the installed version satisfies: the rule set with the
  # SONAME in the top-level CMakeLists.txt.
  write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/prtreeConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY ${PRTREE_VERSION_COMPATIBILITY})

  install(FILES
    ${PROJECT_BINARY_DIR}/prtreeConfig.cmake
    ${PROJECT_BINARY_DIR}/prtreeConfigVersion.cmake
    DESTINATION ${PRTREE_INSTALL_CMAKEDIR}
    COMPONENT prtree_Development)

  # pkg-config. The prefix is found from the .pc file's own place, so that
  # `cmake --install build --prefix DIR` (or moving the tree) keeps it right.
  if(IS_ABSOLUTE "${PRTREE_INSTALL_PKGCONFIGDIR}")
    set(PRTREE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH _prtree_up "/prefix/${PRTREE_INSTALL_PKGCONFIGDIR}" "/prefix")
    string(REGEX REPLACE "/$" "" _prtree_up "${_prtree_up}")
    set(PRTREE_PC_PREFIX "\${pcfiledir}/${_prtree_up}")
  endif()
  foreach(_dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
      set(PRTREE_PC_${_dir} "${CMAKE_INSTALL_${_dir}}")
    else()
      set(PRTREE_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
    endif()
  endforeach()

  # The library is written in C++: a C program linking the static archive
  # needs the C++ runtime. The compiler's implicit C++ link libraries minus
  # what every C link has anyway gives it (-lstdc++ -lm with GCC, -lc++ with
  # libc++). A plain `pkg-config --libs` (without --static) must suffice for
  # the static library, so then they go to Libs; for the shared library the
  # runtime is a dependency of libprtree.so itself and they are only private.
  set(_prtree_rt "")
  foreach(_lib IN LISTS CMAKE_CXX_IMPLICIT_LINK_LIBRARIES)
    if(NOT _lib MATCHES "^(c|gcc|gcc_s|gcc_eh|pthread)$" AND NOT _lib MATCHES "[/\\]")
      list(APPEND _prtree_rt "-l${_lib}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _prtree_rt)
  list(JOIN _prtree_rt " " _prtree_rt)
  if(_prtree_type STREQUAL "SHARED_LIBRARY")
    set(PRTREE_PC_CFLAGS " -DPRTREE_SHARED")
    set(PRTREE_PC_LIBS "")
    set(PRTREE_PC_LIBS_PRIVATE "${_prtree_rt}")
  else()
    set(PRTREE_PC_CFLAGS "")
    set(PRTREE_PC_LIBS " ${_prtree_rt}")
    set(PRTREE_PC_LIBS_PRIVATE "")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/prtree.pc.in ${PROJECT_BINARY_DIR}/prtree.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/prtree.pc
    DESTINATION ${PRTREE_INSTALL_PKGCONFIGDIR}
    COMPONENT prtree_Development)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/prtree-docs.cmake)

if(_prtree_doc_examples AND EXISTS ${PROJECT_SOURCE_DIR}/docs/examples/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/docs/examples ${PROJECT_BINARY_DIR}/docs/examples)
endif()
