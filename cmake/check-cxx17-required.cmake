# SPDX-License-Identifier: MIT
# cmake -DCXX=<compiler> -DINCLUDE=<include dir> -DWORK=<scratch dir> -P check-cxx17-required.cmake
#
# Compiles each public C++ header (INCLUDE/pr/*.hpp) alone as C++14 and
# fails unless the compile fails and its first error says that the header
# needs C++17, rather than something from deep inside the implementation.
file(GLOB headers RELATIVE ${INCLUDE} ${INCLUDE}/pr/*.hpp)
if(NOT headers)
  message(FATAL_ERROR "no public C++ headers in ${INCLUDE}/pr")
endif()
file(MAKE_DIRECTORY ${WORK})
set(bad "")
foreach(h IN LISTS headers)
  string(MAKE_C_IDENTIFIER "${h}" stem)
  set(src ${WORK}/${stem}.cpp)
  file(WRITE ${src} "#include <${h}>\n")
  execute_process(COMMAND ${CXX} -std=c++14 -fsyntax-only -I${INCLUDE} ${src}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCH "error:[^\n]*" first "${out}${err}")
  if(rc EQUAL 0)
    list(APPEND bad "${h}: compiles as C++14")
  elseif(NOT first MATCHES "needs C\\+\\+17")
    list(APPEND bad "${h}: the first error is not the C++17 notice: ${first}")
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n  " bad)
  message(FATAL_ERROR "C++14 compile of the public headers:\n  ${bad}")
endif()
