# SPDX-License-Identifier: MIT
# cmake -DPROGRAM=exe -DEXPECTED=file -P run-and-compare.cmake
# Runs PROGRAM and fails unless it exits with 0 and prints exactly EXPECTED.
execute_process(COMMAND ${PROGRAM}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${err}")
endif()
file(READ ${EXPECTED} want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "${PROGRAM}: output differs from ${EXPECTED}\n--- got:\n${out}--- expected:\n${want}")
endif()
