# Third-party libraries: Debian's packages in the Linux builds; in the windows build, sources from
# Debian compiled with mingw-w64 and cached in the build tree.

set(KELTRIN_GOOGLETEST_DIR /usr/src/googletest)
set(KELTRIN_SOURCE_CACHE ${KELTRIN_ROOT}/build/sources)
find_package(Threads REQUIRED)

if(CMAKE_CROSSCOMPILING)
  # fmt: header-only. Its headers are copied out of /usr/include so that the cross compiler never
  # sees the host's C library headers.
  set(fmt_copy ${CMAKE_BINARY_DIR}/third_party/fmt-include)
  file(COPY /usr/include/fmt DESTINATION ${fmt_copy})
  add_library(keltrin_fmt INTERFACE)
  target_include_directories(keltrin_fmt SYSTEM INTERFACE ${fmt_copy})
  target_compile_definitions(keltrin_fmt INTERFACE FMT_HEADER_ONLY=1)

  # SQLite: the amalgamation made from Debian's source package (scripts/deps fetches it), shared by
  # every windows build tree of this checkout.
  set(sqlite_dir ${KELTRIN_SOURCE_CACHE}/sqlite-amalgamation)
  if(NOT EXISTS ${sqlite_dir}/sqlite3.c)
    file(GLOB sqlite_tarball ${KELTRIN_SOURCE_CACHE}/sqlite3_*.orig.tar.*)
    if(NOT sqlite_tarball)
      message(FATAL_ERROR "SQLite source package missing from ${KELTRIN_SOURCE_CACHE}: run scripts/deps")
    endif()
    set(work ${KELTRIN_SOURCE_CACHE}/sqlite-work)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    message(STATUS "Making the SQLite amalgamation (once)")
    execute_process(COMMAND tar -xf ${sqlite_tarball} -C ${work} --strip-components=1 RESULT_VARIABLE rc)
    if(rc EQUAL 0)
      execute_process(COMMAND sh -c "./configure >/dev/null 2>&1 && make sqlite3.c >/dev/null 2>&1"
                      WORKING_DIRECTORY ${work} RESULT_VARIABLE rc)
    endif()
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "could not make the SQLite amalgamation in ${work}")
    endif()
    file(MAKE_DIRECTORY ${sqlite_dir})
    file(COPY ${work}/sqlite3.c ${work}/sqlite3.h DESTINATION ${sqlite_dir})
    file(REMOVE_RECURSE ${work})
  endif()
  add_library(keltrin_sqlite3 STATIC ${sqlite_dir}/sqlite3.c)
  target_include_directories(keltrin_sqlite3 SYSTEM PUBLIC ${sqlite_dir})
  target_compile_options(keltrin_sqlite3 PRIVATE -O2 -w)
  target_compile_definitions(keltrin_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_DEFAULT_FOREIGN_KEYS=0)
else()
  find_package(fmt REQUIRED)
  add_library(keltrin_fmt INTERFACE)
  target_link_libraries(keltrin_fmt INTERFACE fmt::fmt)
  find_package(SQLite3 REQUIRED)
  add_library(keltrin_sqlite3 INTERFACE)
  target_link_libraries(keltrin_sqlite3 INTERFACE SQLite::SQLite3)
endif()
