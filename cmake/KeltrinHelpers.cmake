# keltrin_module(NAME <module> [SOURCES ...] [DEPS ...])
#   A module library `keltrin_<module>`; sources relative to the module folder, headers included as
#   "<module>/<file>.h" from core/src.
#   With GLOB, every .cpp file of the module folder is a source; a module that several people work on
#   at once uses it so that adding a file needs no edit here. PLATFORM_DIRS adds the .cpp files of
#   win32/ in the windows build and of standin/ in the Linux builds.
function(keltrin_module)
  cmake_parse_arguments(ARG "GLOB;PLATFORM_DIRS" "NAME" "SOURCES;DEPS" ${ARGN})
  set(target keltrin_${ARG_NAME})
  if(ARG_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(APPEND ARG_SOURCES ${globbed})
  endif()
  if(ARG_PLATFORM_DIRS)
    if(WIN32)
      file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/*.cpp)
    else()
      file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/standin/*.cpp)
    endif()
    list(APPEND ARG_SOURCES ${globbed})
  endif()
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${KELTRIN_ROOT}/core/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${KELTRIN_ROOT}/core/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# keltrin_test(NAME <name> SOURCES ... [DEPS ...])
#   A GoogleTest executable. On Linux each test case is a ctest test of its own; in the windows build
#   the whole executable is one ctest test run once under Wine, since every Wine start costs about a
#   second.
#   With GLOB, every *_test.cpp and helper .cpp of the test folder is a source.
#   With LOCK <name>, the executable's tests never run at the same time as each other or as other
#   tests holding the same lock.
function(keltrin_test)
  cmake_parse_arguments(ARG "GLOB" "NAME;LOCK" "SOURCES;DEPS" ${ARGN})
  if(ARG_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(APPEND ARG_SOURCES ${globbed})
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_include_directories(${ARG_NAME} PRIVATE ${KELTRIN_ROOT}/core/src ${KELTRIN_ROOT}/core/tests)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} --gtest_brief=1)
    # Low-level hooks see every SendInput on the Wine desktop, so executables that inject input or
    # hook it must not run side by side: they share one lock and run one after another.
    set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 600 RESOURCE_LOCK wine_desktop_input)
  else()
    include(GoogleTest)
    set(lock)
    if(ARG_LOCK)
      set(lock RESOURCE_LOCK ${ARG_LOCK})
    endif()
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${lock})
  endif()
endfunction()

# keltrin_bench(NAME <name> SOURCES ... [DEPS ...]): a benchmark program `keltrin-bench-<name>` in bin/.
function(keltrin_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(keltrin-bench-${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(keltrin-bench-${ARG_NAME} PRIVATE ${ARG_DEPS})
  target_include_directories(keltrin-bench-${ARG_NAME} PRIVATE ${KELTRIN_ROOT}/core/src ${KELTRIN_ROOT}/core/bench)
endfunction()
