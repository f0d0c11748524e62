# SPDX-License-Identifier: MIT
# prtree::parallel: <pr/parallel.hpp> with oneTBB under it (Debian's
# libtbb-dev). TBB is optional: without it the rest of the library, its
# tests and its benchmarks build as before, and the configure says in one
# line what is left out and why. -DCMAKE_DISABLE_FIND_PACKAGE_TBB=ON builds
# that way on a machine that has TBB.
#
# Included before the tests and benchmarks, which look for the target;
# prtree_parallel_install() is called after the install rules, to export it
# as prtreeParallelTargets.cmake (which prtreeConfig.cmake loads when the
# consumer's machine has TBB too).

set(_prtree_parallel_left_out "prtree::parallel (pr/parallel.hpp, its tests and benchmark)")
if(CMAKE_DISABLE_FIND_PACKAGE_TBB)
  message(STATUS "prtree: not building ${_prtree_parallel_left_out}: "
                 "CMAKE_DISABLE_FIND_PACKAGE_TBB is set")
else()
  find_package(TBB QUIET)
  if(TBB_FOUND AND TARGET TBB::tbb)
    add_library(prtree_parallel INTERFACE)
    add_library(prtree::parallel ALIAS prtree_parallel)
    set_target_properties(prtree_parallel PROPERTIES EXPORT_NAME parallel)
    target_link_libraries(prtree_parallel INTERFACE prtree TBB::tbb)
    message(STATUS "prtree: prtree::parallel with oneTBB ${TBB_VERSION}")
  else()
    message(STATUS "prtree: not building ${_prtree_parallel_left_out}: oneTBB was not found; "
                   "install libtbb-dev (apt-get install libtbb-dev)")
  endif()
endif()

function(prtree_parallel_install)
  if(TARGET prtree_parallel AND PRTREE_INSTALL)
    install(TARGETS prtree_parallel EXPORT prtreeParallelTargets)
    install(EXPORT prtreeParallelTargets
      NAMESPACE prtree::
      DESTINATION ${PRTREE_INSTALL_CMAKEDIR}
      COMPONENT prtree_Development)
  endif()
endfunction()
