# One rule for every folder's sources: each .cpp file of the folder is a source, and so is each
# .cpp file of its win32/ subfolder in the windows build or of its standin/ subfolder in the Linux
# builds; a folder's main.cpp is its program's, never its library's. Adding a file needs no edit
# here, and a file can only be built by the folder it sits in.
function(keltrin_folder_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  if(WIN32)
    file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/*.cpp)
  else()
    file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/standin/*.cpp)
  endif()
  set(${out} ${sources} ${platform_sources} PARENT_SCOPE)
endfunction()

# keltrin_module(NAME <name> [DEPS ...])
#   The folder's library `keltrin_<name>`, from the folder's sources; headers are included as
#   "<folder path under core/src>/<file>.h". DEPS: the libraries its files include, and no others.
function(keltrin_module)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  set(target keltrin_${ARG_NAME})
  keltrin_folder_sources(sources)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${KELTRIN_ROOT}/core/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${KELTRIN_ROOT}/core/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# keltrin_program(NAME <program> [DEPS ...]): the program built from the folder's main.cpp.
function(keltrin_program)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
endfunction()

# keltrin_test(NAME <name> [DEPS ...] [LOCK <name>])
#   A GoogleTest executable from the test folder's sources (its *_test.cpp files and helpers). On
#   Linux each test case is a ctest test of its own; in the windows build the whole executable is one
#   ctest test run once under Wine, since every Wine start costs about a second.
#   With LOCK <name>, the executable's tests never run at the same time as each other or as other
#   tests holding the same lock.
function(keltrin_test)
  cmake_parse_arguments(ARG "" "NAME;LOCK" "DEPS" ${ARGN})
  keltrin_folder_sources(sources)
  if(NOT sources)
    return()
  endif()
  add_executable(${ARG_NAME} ${sources})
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
