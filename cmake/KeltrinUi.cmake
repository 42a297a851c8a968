# The web UI (ui/): its build into the program and its tests.
#
# keltrin_page_files(TARGET <target>)
#   Embeds the page as keltrin::embedded::page_files() (see KeltrinEmbed.cmake). By default the
#   page is built from ui/ into <build>/ui/dist whenever a file under ui/ changed (npm run build:
#   type check and Vite); KELTRIN_PAGE_DIR names a folder of built files to embed instead. The
#   analytics host and site identifier go to the page build from the same cache variables the
#   program's policy is made of.
#
# keltrin_ui_tests()
#   Registers the page's unit tests (vitest), its lint (ESLint), the lint's layers on planted imports
#   (ui/lint/layers.test.mjs) and its browser tests (ui/e2e/*.test.mjs, one ctest entry per file: Chromium against
#   the built page and a keltrin-harness child).
#
# KELTRIN_UI_DEV_SERVER (off by default) makes a development build whose window loads the page from
# Vite's development server on port 1420 instead of the embedded files.
#
# The same file is the build-time step that lists the built files for embedding (cmake -P).

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED UI_LIST)
  file(GLOB_RECURSE built LIST_DIRECTORIES false ${UI_DIST}/*)
  list(SORT built)
  list(JOIN built "\n" lines)
  file(WRITE ${UI_LIST} "${lines}\n")
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/KeltrinEmbed.cmake)

set(KELTRIN_UI_DIR ${KELTRIN_ROOT}/ui)
set(KELTRIN_UI_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
set(KELTRIN_UI_DIST ${CMAKE_BINARY_DIR}/ui/dist)
option(KELTRIN_UI_DEV_SERVER
       "Development build: the window loads the page from Vite's development server (npm run dev in ui/, port 1420)"
       OFF)
if(KELTRIN_UI_DEV_SERVER)
  add_compile_definitions(KELTRIN_UI_DEV_SERVER=1)
endif()
find_program(KELTRIN_NPM npm)
# npm's notice of a newer npm of its own is no news of this project's: kept out of the build's and
# the tests' output.
set(KELTRIN_NPM_QUIET npm_config_update_notifier=false)
find_program(KELTRIN_NODE node)
find_program(KELTRIN_CHROMIUM chromium)

function(keltrin_page_files)
  cmake_parse_arguments(ARG "" "TARGET" "" ${ARGN})
  if(KELTRIN_PAGE_DIR)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${KELTRIN_PAGE_DIR}/*)
    keltrin_embed(TARGET ${ARG_TARGET} NAME page_files BASE_DIR ${KELTRIN_PAGE_DIR} FILES ${files})
    return()
  endif()
  if(NOT KELTRIN_NPM)
    message(FATAL_ERROR "npm is needed to build the page; scripts/deps installs what is missing")
  endif()
  if(NOT EXISTS ${KELTRIN_UI_DIR}/node_modules)
    message(FATAL_ERROR "ui/node_modules is missing; scripts/deps installs the page's packages")
  endif()

  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${KELTRIN_UI_DIR}/src/* ${KELTRIN_UI_DIR}/public/*)
  foreach(name index.html package.json package-lock.json vite.config.ts tsconfig.json)
    list(APPEND inputs ${KELTRIN_UI_DIR}/${name})
  endforeach()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/embed_page_files.list)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embed_page_files.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/page_files.stamp)
  # The file names of a page build change with its content, so the list of files to embed is made
  # after the build, in the same step.
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${output} ${list_file}
    COMMAND ${CMAKE_COMMAND} -E env KELTRIN_ANALYTICS_DOMAIN_A=${KELTRIN_ANALYTICS_DOMAIN_A}
            KELTRIN_ANALYTICS_SITE_ID=${KELTRIN_ANALYTICS_SITE_ID} ${KELTRIN_NPM_QUIET} ${KELTRIN_NPM} run --silent build --
            --outDir ${KELTRIN_UI_DIST} --emptyOutDir --logLevel warn
    COMMAND ${CMAKE_COMMAND} -DUI_DIST=${KELTRIN_UI_DIST} -DUI_LIST=${list_file} -P ${KELTRIN_UI_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -DEMBED_OUTPUT=${output} -DEMBED_NAME=page_files -DEMBED_BASE=${KELTRIN_UI_DIST}
            -DEMBED_LIST=${list_file} -P ${KELTRIN_EMBED_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    WORKING_DIRECTORY ${KELTRIN_UI_DIR}
    DEPENDS ${inputs} ${KELTRIN_EMBED_SCRIPT} ${KELTRIN_UI_SCRIPT}
    COMMENT "Building the page (ui/)"
    VERBATIM)
  add_custom_target(keltrin_page DEPENDS ${stamp})
  add_dependencies(${ARG_TARGET} keltrin_page)
  target_sources(${ARG_TARGET} PRIVATE ${output})

  # The policy the program serves, as the browser tests' page server serves it.
  configure_file(${KELTRIN_ROOT}/config/csp.conf.in ${CMAKE_BINARY_DIR}/ui/csp.conf @ONLY)
endfunction()

function(keltrin_ui_tests)
  if(WIN32 OR NOT KELTRIN_NPM OR NOT TARGET keltrin_page)
    return()
  endif()
  # The unit tests and the lint look at the page's own code only, the same in every build: once, in
  # the plain one.
  if(NOT KELTRIN_SANITIZE)
    add_test(NAME ui_unit_tests COMMAND ${KELTRIN_NPM} test --silent WORKING_DIRECTORY ${KELTRIN_UI_DIR})
    set_tests_properties(ui_unit_tests PROPERTIES TIMEOUT 600 ENVIRONMENT "NO_COLOR=1;${KELTRIN_NPM_QUIET}")
    add_test(NAME ui_lint COMMAND ${KELTRIN_NPM} run --silent lint WORKING_DIRECTORY ${KELTRIN_UI_DIR})
    set_tests_properties(ui_lint PROPERTIES TIMEOUT 600 ENVIRONMENT "NO_COLOR=1;${KELTRIN_NPM_QUIET}")
    # The layers the lint keeps hold only while each forbidden import is refused: planted ones, one per rule.
    add_test(NAME ui_lint_refuses_planted_imports
             COMMAND ${KELTRIN_NODE} --test --test-reporter=spec ${KELTRIN_UI_DIR}/lint/layers.test.mjs
             WORKING_DIRECTORY ${KELTRIN_UI_DIR})
    set_tests_properties(ui_lint_refuses_planted_imports PROPERTIES TIMEOUT 600 ENVIRONMENT "NO_COLOR=1")
  endif()

  if(NOT TARGET keltrin-harness)
    return()
  endif()
  if(NOT KELTRIN_CHROMIUM)
    message(FATAL_ERROR "chromium is needed for the browser tests; scripts/deps installs it")
  endif()
  file(GLOB e2e_files CONFIGURE_DEPENDS ${KELTRIN_UI_DIR}/e2e/*.test.mjs)
  foreach(file IN LISTS e2e_files)
    get_filename_component(name ${file} NAME_WE)
    string(REPLACE "-" "_" name ${name})
    add_test(NAME ui_browser_${name} COMMAND ${KELTRIN_NODE} --test --test-reporter=spec ${file}
             WORKING_DIRECTORY ${KELTRIN_UI_DIR})
    # One browser at a time keeps a two-core machine responsive enough for the tests' bounds.
    set_tests_properties(ui_browser_${name} PROPERTIES
      TIMEOUT 900 RESOURCE_LOCK browser
      ENVIRONMENT "KELTRIN_HARNESS=$<TARGET_FILE:keltrin-harness>;KELTRIN_UI_DIST=${KELTRIN_UI_DIST};KELTRIN_CSP_FILE=${CMAKE_BINARY_DIR}/ui/csp.conf;KELTRIN_CHROMIUM=${KELTRIN_CHROMIUM};NO_COLOR=1")
  endforeach()
endfunction()
