# cmake -DCLANG_FORMAT=<program> -DVERSION=<major> -DSTYLE=<.clang-format> -DROOT=<folder> -P check_format.cmake
#
# Fails when clang-format would change any C++ file (*.h, *.cpp) under ROOT, with one line per such file
# naming it (its full path, to hand to clang-format -i) and the first line that would change. The style file is named rather
# than looked up beside each file, so a tree outside the checkout (the planted copy in the build tree)
# is held to the same style. Releases of clang-format lay the same code out differently, so the
# check runs only on the major VERSION the tree is formatted with, and fails on any other: a check
# that quietly passed without it would keep nothing.
cmake_minimum_required(VERSION 3.25)

if(NOT CLANG_FORMAT OR NOT VERSION OR NOT EXISTS "${STYLE}" OR NOT IS_DIRECTORY "${ROOT}")
  if(NOT CLANG_FORMAT OR CLANG_FORMAT MATCHES "NOTFOUND$")
    message(FATAL_ERROR "clang-format ${VERSION} is not installed (scripts/deps installs it)")
  endif()
  message(FATAL_ERROR "usage: cmake -DCLANG_FORMAT=<program> -DVERSION=<major> -DSTYLE=<.clang-format>"
                      " -DROOT=<folder> -P check_format.cmake")
endif()

execute_process(COMMAND "${CLANG_FORMAT}" --version RESULT_VARIABLE code OUTPUT_VARIABLE version_text
                ERROR_VARIABLE version_text)
if(NOT code EQUAL 0 OR NOT version_text MATCHES "version ${VERSION}\\.")
  string(STRIP "${version_text}" version_text)
  message(FATAL_ERROR "the tree is formatted with clang-format ${VERSION}; ${CLANG_FORMAT} is: ${version_text}")
endif()

file(GLOB_RECURSE files "${ROOT}/*.h" "${ROOT}/*.cpp")
list(SORT files)
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no C++ files under ${ROOT}")
endif()

# One run over every file: --dry-run -Werror reports each place it would change as
# "<file>:<line>:<column>: error: code should be clang-formatted" and exits non-zero.
execute_process(COMMAND "${CLANG_FORMAT}" --style=file:${STYLE} --dry-run -Werror ${files}
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error: code should be clang-formatted" places "${output}")
set(offences)
set(reported)
foreach(place IN LISTS places)
  string(REGEX MATCH "^(.+):([0-9]+):[0-9]+: error:" ignored "${place}")
  set(file "${CMAKE_MATCH_1}")
  set(line "${CMAKE_MATCH_2}")
  if(file IN_LIST reported)
    continue()
  endif()
  list(APPEND reported "${file}")
  list(APPEND offences "${file} differs from clang-format from line ${line}")
endforeach()

if(offences)
  # One plain line each (an error message would be wrapped), then the failure.
  foreach(offence IN LISTS offences)
    message(NOTICE "${offence}")
  endforeach()
  list(LENGTH offences differing)
  message(FATAL_ERROR "${differing} of ${count} C++ files under ${ROOT} differ from clang-format ${VERSION},"
                      " listed above (clang-format -i <file> formats it)")
endif()
if(NOT code EQUAL 0)
  message(FATAL_ERROR "clang-format failed:\n${output}")
endif()
message(STATUS "formatted as clang-format ${VERSION} writes them: ${count} C++ files")
