# cmake -DSOURCE_DIR=<core/src> -DLAYERS=<folders, lowest first, comma-separated> -P check_layers.cmake
#
# Checks the layering of the libraries under SOURCE_DIR. Every include path points at all of
# core/src, so an include of a library that is not linked, or of a layer above, still builds: this is
# what keeps them out. A file belongs to the nearest folder above it that holds a CMakeLists.txt (its
# win32/ and standin/ subfolders have none); that folder's library is the NAME of its keltrin_module
# or keltrin_program call, and its DEPS the keltrin_* words of that call as written. Each
# #include "..." is resolved as the compiler resolves it (beside the including file, then under
# SOURCE_DIR, `..` folded), so "../app/run.h" and a path of a subfolder's library count as what they
# reach. One that reaches a file under SOURCE_DIR of another folder must name a library listed in
# DEPS and one listed before its own in LAYERS, and every library in DEPS must be a lower one.
# Fails with one line per offence, naming the file, the include and the library.
#
# With -DTESTS_DIR=<core/tests>, the tests are held to the same layers: the files under
# TESTS_DIR/<folder> test the library of that folder (the longest one of LAYERS that their path
# starts with) and include no library above it. A test's include resolves as the compiler resolves
# it (beside the file, then under SOURCE_DIR, then under TESTS_DIR); one that reaches a test file of
# another folder, such as a helper of support/, is followed, and what that file includes counts as
# the test's own. The helpers of support/ serve tests of many layers and are checked only so, through
# the tests that include them; a file named main.cpp is a test program's entry, above every library,
# as the programs' are. The layers/ folder (this check's own planted trees) is left out.
cmake_minimum_required(VERSION 3.25)

if(NOT IS_DIRECTORY "${SOURCE_DIR}" OR NOT LAYERS OR (DEFINED TESTS_DIR AND NOT IS_DIRECTORY "${TESTS_DIR}"))
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<core/src> -DLAYERS=<folders, lowest first, comma-separated>"
                      " [-DTESTS_DIR=<core/tests>] -P check_layers.cmake")
endif()
string(REPLACE "," ";" LAYERS "${LAYERS}")
# Absolute and folded, so that a resolved include can be told to lie under one or the other.
foreach(tree IN ITEMS SOURCE_DIR TESTS_DIR)
  if(DEFINED ${tree})
    get_filename_component(${tree} "${${tree}}" ABSOLUTE)
    cmake_path(NORMAL_PATH ${tree})
    string(REGEX REPLACE "/$" "" ${tree} "${${tree}}")
  endif()
endforeach()

# Per folder: its library (`library_<folder>`), its DEPS (`deps_<folder>`) and its place in the
# layer order (`rank_<folder>`).
set(rank 0)
foreach(folder IN LISTS LAYERS)
  set(listfile "${SOURCE_DIR}/${folder}/CMakeLists.txt")
  if(NOT EXISTS "${listfile}")
    message(FATAL_ERROR "${folder} is in the layer order but ${folder}/CMakeLists.txt does not exist")
  endif()
  file(READ "${listfile}" text)
  # Comment lines go first, so a call named in a comment is not taken for the folder's own.
  string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\\1" text "${text}")
  string(REGEX MATCHALL "keltrin_(module|program)\\([^)]*\\)" calls "${text}")
  list(LENGTH calls count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${folder}/CMakeLists.txt must make exactly one keltrin_module or keltrin_program")
  endif()
  string(REGEX MATCH "^keltrin_(module|program)\\(([^)]*)\\)$" call "${calls}")
  set(kind ${CMAKE_MATCH_1})
  string(REGEX REPLACE "[ \t\r\n]+" ";" words "${CMAKE_MATCH_2}")
  list(FILTER words EXCLUDE REGEX "^$")
  list(FIND words NAME at)
  math(EXPR at "${at} + 1")
  list(GET words ${at} name)
  if(kind STREQUAL "module")
    set(library_${folder} keltrin_${name})
  else()
    set(library_${folder} ${name})
  endif()
  set(deps_${folder})
  list(FIND words DEPS at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(SUBLIST words ${at} -1 deps_${folder})
  endif()
  set(rank_${folder} ${rank})
  set(folder_of_${library_${folder}} ${folder})
  math(EXPR rank "${rank} + 1")
endforeach()

set(offences)

# A library in DEPS that is listed at or after the folder's own is a link up the layers.
foreach(folder IN LISTS LAYERS)
  foreach(dep IN LISTS deps_${folder})
    if(DEFINED folder_of_${dep} AND NOT rank_${folder_of_${dep}} LESS rank_${folder})
      list(APPEND offences
           "${folder}/CMakeLists.txt lists ${dep} in DEPS, a library not below ${library_${folder}} in the layer order")
    endif()
  endforeach()
endforeach()

# The folder (relative to SOURCE_DIR) whose CMakeLists builds `path`, a file's folder.
function(owning_folder path out)
  while(NOT path STREQUAL "" AND NOT path STREQUAL "." AND NOT EXISTS "${SOURCE_DIR}/${path}/CMakeLists.txt")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The file that `#include "<include>"` in a file of `directory` (absolute) opens: the first of the
# including file's folder and the further folders given that holds it, as the compiler searches
# them. The path is absolute with `.` and `..` folded; empty when no folder holds the file (a system,
# third-party or generated header). Existence is asked of the path as written, so a `..` after a
# folder that does not exist finds nothing, as it does for the compiler.
function(resolve_include directory include out)
  if(IS_ABSOLUTE "${include}")
    set(candidates "${include}")
  else()
    set(candidates)
    foreach(base IN ITEMS "${directory}" ${ARGN})
      list(APPEND candidates "${base}/${include}")
    endforeach()
  endif()
  foreach(candidate IN LISTS candidates)
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      cmake_path(NORMAL_PATH candidate)
      set(${out} "${candidate}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The path of `file` (absolute, folded) relative to `tree`, or empty when it does not lie under it.
function(path_under tree file out)
  string(LENGTH "${tree}/" length)
  string(SUBSTRING "${file}" 0 ${length} head)
  if(head STREQUAL "${tree}/")
    string(SUBSTRING "${file}" ${length} -1 relative)
    set(${out} "${relative}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT files)
foreach(file IN LISTS files)
  get_filename_component(directory "${file}" DIRECTORY)
  owning_folder("${directory}" folder)
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\"([^\"]+)\"" quoted "${line}")
    set(include "${CMAKE_MATCH_1}")
    resolve_include("${SOURCE_DIR}/${directory}" "${include}" resolved "${SOURCE_DIR}")
    path_under("${SOURCE_DIR}" "${resolved}" included)
    if(included STREQUAL "")
      continue()  # not a header of core/src: a generated or third-party one
    endif()
    get_filename_component(include_directory "${included}" DIRECTORY)
    owning_folder("${include_directory}" target_folder)
    if(target_folder STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED library_${target_folder})
      list(APPEND offences "${file} includes \"${include}\", a file of ${target_folder}/, which is in no layer")
    elseif(NOT DEFINED library_${folder})
      list(APPEND offences
           "${file} includes \"${include}\" of ${library_${target_folder}}, but ${folder}/ is in no layer")
    elseif(NOT rank_${target_folder} LESS rank_${folder})
      list(APPEND offences
           "${file} includes \"${include}\" of ${library_${target_folder}}, a layer above ${library_${folder}}")
    elseif(NOT library_${target_folder} IN_LIST deps_${folder})
      list(APPEND offences "${file} includes \"${include}\" of ${library_${target_folder}}, which\
 ${folder}/CMakeLists.txt does not list in DEPS")
    endif()
  endforeach()
endforeach()

# The folder of LAYERS that a test file (relative to TESTS_DIR) tests: the longest that its folder
# path starts with; empty when none does.
function(tested_folder file out)
  get_filename_component(path "${file}" DIRECTORY)
  while(NOT path STREQUAL "" AND NOT path IN_LIST LAYERS)
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

if(DEFINED TESTS_DIR)
  file(GLOB_RECURSE test_files RELATIVE "${TESTS_DIR}" "${TESTS_DIR}/*.h" "${TESTS_DIR}/*.cpp")
  list(FILTER test_files EXCLUDE REGEX "^layers/")
  list(SORT test_files)
  foreach(file IN LISTS test_files)
    get_filename_component(name "${file}" NAME)
    if(name STREQUAL "main.cpp" OR file MATCHES "^support/")
      continue()
    endif()
    tested_folder("${file}" folder)
    # The files to read, each with the test header of another folder it was reached through.
    set(queue "${file}")
    set(vias "-")
    set(seen "${file}")
    while(queue)
      list(POP_FRONT queue current)
      list(POP_FRONT vias via)
      get_filename_component(current_directory "${current}" DIRECTORY)
      file(STRINGS "${TESTS_DIR}/${current}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS lines)
        string(REGEX MATCH "\"([^\"]+)\"" quoted "${line}")
        set(include "${CMAKE_MATCH_1}")
        resolve_include("${TESTS_DIR}/${current_directory}" "${include}" resolved "${SOURCE_DIR}" "${TESTS_DIR}")
        path_under("${SOURCE_DIR}" "${resolved}" included)
        path_under("${TESTS_DIR}" "${resolved}" include_file)
        if(NOT included STREQUAL "")
          set(through "")
          if(NOT via STREQUAL "-")
            set(through " through \"${via}\"")
          endif()
          get_filename_component(include_directory "${included}" DIRECTORY)
          owning_folder("${include_directory}" target_folder)
          if(NOT DEFINED library_${target_folder})
            list(APPEND offences "tests/${file} includes \"${include}\"${through}, a file of ${target_folder}/,\
 which is in no layer")
          elseif(folder STREQUAL "")
            list(APPEND offences "tests/${file} includes \"${include}\"${through} of ${library_${target_folder}},\
 but its folder tests no library of the layers")
          elseif(rank_${folder} LESS rank_${target_folder})
            list(APPEND offences "tests/${file} includes \"${include}\"${through} of ${library_${target_folder}},\
 a layer above ${library_${folder}}")
          endif()
          continue()
        elseif(include_file STREQUAL "")
          continue()  # a system, third-party or generated header
        endif()
        # A test file: one of the same folder is checked on its own; another folder's is followed.
        tested_folder("${include_file}" include_folder)
        if(include_file IN_LIST seen OR (include_folder STREQUAL folder AND NOT include_file MATCHES "^support/"))
          continue()
        endif()
        list(APPEND seen "${include_file}")
        list(APPEND queue "${include_file}")
        if(via STREQUAL "-")
          list(APPEND vias "${include}")
        else()
          list(APPEND vias "${via}")
        endif()
      endforeach()
    endwhile()
  endforeach()
endif()

if(offences)
  # One plain line each (an error message would be wrapped), then the failure.
  list(REMOVE_DUPLICATES offences)
  foreach(offence IN LISTS offences)
    message(NOTICE "${offence}")
  endforeach()
  list(LENGTH offences count)
  message(FATAL_ERROR "${count} offences against the layers of ${SOURCE_DIR}, listed above")
endif()
list(LENGTH files count)
list(LENGTH test_files test_count)
message(STATUS "layers kept: ${count} files and ${test_count} test files")
