# SPDX-License-Identifier: MIT
# cmake -DGUIDE=docs/guide.md -DROOT=<source dir> -P check-guide.cmake
#
# The page shows each example file after a marker line
#     <!-- example: docs/examples/NAME -->
# as the fenced code block that follows it, less the file's licence line
# (the page shows the program; the licence is the repository's); a marker
#     <!-- output: docs/examples/NAME.out -->
# does the same for what the program prints. Fails when a block differs
# from its file, when a marked file is missing, or when no marker is found.
file(READ ${GUIDE} text)
string(REGEX MATCHALL "<!-- (example|output): [^ ]+ -->" markers "${text}")
if(NOT markers)
  message(FATAL_ERROR "${GUIDE}: no example markers")
endif()
set(bad "")
foreach(marker IN LISTS markers)
  string(REGEX REPLACE "<!-- (example|output): ([^ ]+) -->" "\\2" rel "${marker}")
  if(NOT EXISTS ${ROOT}/${rel})
    list(APPEND bad "${rel}: no such file")
    continue()
  endif()
  # The block: after the marker, from the line after the opening fence up to
  # the closing fence.
  string(FIND "${text}" "${marker}" at)
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(FIND "${rest}" "```" open)
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" "\n" eol)
  math(EXPR eol "${eol} + 1")
  string(SUBSTRING "${rest}" ${eol} -1 rest)
  string(FIND "${rest}" "```" close)
  string(SUBSTRING "${rest}" 0 ${close} block)
  file(READ ${ROOT}/${rel} want)
  string(REGEX REPLACE "^[^\n]*SPDX-License-Identifier:[^\n]*\n" "" want "${want}")
  if(NOT block STREQUAL want)
    list(APPEND bad "${rel}: the page's copy differs from the file")
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n  " bad)
  message(FATAL_ERROR "${GUIDE}:\n  ${bad}")
endif()
