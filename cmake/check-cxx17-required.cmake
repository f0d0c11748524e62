# SPDX-License-Identifier: MIT
# cmake -DCXX=<compiler> -DINCLUDE=<include dir> -DWORK=<scratch dir> -P check-cxx17-required.cmake
#
# Compiles each public C++ header (INCLUDE/pr/*.hpp) alone as C++14 and
# fails unless the compile fails with one error, the one saying that the
# header needs C++17: nothing from deep inside the implementation, before or
# after it. (A header does that by keeping the rest of itself in the #else
# of its version test.)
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
  # Semicolons in the messages would split the list.
  string(REPLACE ";" "," text "${out}${err}")
  string(REGEX MATCHALL "error:[^\n]*" errors "${text}")
  list(LENGTH errors n)
  set(first "")
  if(n GREATER 0)
    list(GET errors 0 first)
  endif()
  if(rc EQUAL 0)
    list(APPEND bad "${h}: compiles as C++14")
  elseif(NOT first MATCHES "needs C\\+\\+17")
    list(APPEND bad "${h}: the first error is not the C++17 notice: ${first}")
  elseif(NOT n EQUAL 1)
    list(APPEND bad "${h}: ${n} errors, not the C++17 notice alone")
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n  " bad)
  message(FATAL_ERROR "C++14 compile of the public headers:\n  ${bad}")
endif()
