# SPDX-License-Identifier: MIT
# Gives every symbol a static library defines the prefix copy_, in the
# definitions and in the references between its own objects alike, so that
# the library and this copy of it can be linked into one program.
#
#   cmake -DNM=nm -DOBJCOPY=objcopy -DLIB=libprtree_copy.a -DMAP=names.txt -P copy-symbols.cmake
execute_process(COMMAND ${NM} -g --defined-only ${LIB}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  # "address type name"; member headers ("file.o:") and blank lines skipped.
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
set(map "")
foreach(name IN LISTS names)
  if(NOT name MATCHES "^copy_")
    string(APPEND map "${name} copy_${name}\n")
  endif()
endforeach()
file(WRITE ${MAP} "${map}")
execute_process(COMMAND ${OBJCOPY} --redefine-syms=${MAP} ${LIB} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJCOPY} failed on ${LIB}")
endif()
