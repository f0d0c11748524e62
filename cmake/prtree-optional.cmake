# SPDX-License-Identifier: MIT
# prtree_optional(VAR WHAT PACKAGE LABEL DEBIAN_PACKAGE)
#
# Decides whether a part that needs an outside framework is built, and sets
# VAR to ON or OFF for the rest of the configure:
#   VAR unset or empty  ON when prtree is the top project and
#                       find_package(PACKAGE) succeeds; otherwise OFF, with
#                       a one-line note when the package is what was missing
#   VAR true            ON; a missing package stops the configure
#   VAR false           OFF, nothing looked up
# The empty default is what the cache keeps, so installing the package and
# configuring again turns the part on without any flag.
function(prtree_optional var what package label deb)
  if(DEFINED ${var})  # from -D, an earlier run's cache, or a parent project
    set(asked "${${var}}")
  else()
    set(asked "")
  endif()
  set(${var} "" CACHE STRING
      "Build ${what}: ON, OFF, or empty for 'when ${label} is found'")

  set(missing "${label} was not found; install ${deb} (apt-get install ${deb}), or configure with -D${var}=OFF")
  if(asked STREQUAL "")
    set(build OFF)
    if(PROJECT_IS_TOP_LEVEL)
      find_package(${package} QUIET)
      if(${package}_FOUND)
        set(build ON)
      else()
        message(STATUS "prtree: not building ${what}: ${missing}")
      endif()
    endif()
  elseif(asked)
    find_package(${package} QUIET)
    if(NOT ${package}_FOUND)
      message(FATAL_ERROR "prtree: -D${var}=${asked} asks for ${what}, but ${missing}")
    endif()
    set(build ON)
  else()
    set(build OFF)
  endif()
  set(${var} ${build} PARENT_SCOPE)
endfunction()
