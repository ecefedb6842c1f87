# SPDX-License-Identifier: MIT
# The programs we ship load nothing at start but the C library. A pager is started for every
# `man` and `git log`, and its first screen waits for the dynamic loader: libstdc++, fmt, PCRE2
# and utf8proc loaded and relocated take about as long as the pager's own work up to that screen
# (bench/README.md, "The programs linked self-contained"). So a program linked with
# scrivel_link_self_contained() takes the library's objects compiled once more with fmt as
# headers (Debian ships no archive of fmt), PCRE2's and utf8proc's archives, and the compiler's
# own runtime static. The libraries installed for hosts, libscrivel.so and libscrivel.a, are
# built and linked as before. Instrumented builds link the usual way: the sanitizers' runtimes
# want the shared libstdc++.
include_guard(GLOBAL)

option(SCRIVEL_SELF_CONTAINED
       "Link the shipped programs with the C library as their only shared library" ON)
if(SCRIVEL_SANITIZE OR SCRIVEL_TSAN OR SCRIVEL_FUZZ)
  set(SCRIVEL_SELF_CONTAINED OFF)
endif()

# The absolute paths of TARGET's sources.
function(scrivel_sources_of target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(directory ${target} SOURCE_DIR)
  list(FILTER sources EXCLUDE REGEX "^\\$<")
  list(TRANSFORM sources PREPEND ${directory}/)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The library's and its shared pieces' objects, with fmt as headers, made once for every program
# that links them.
function(scrivel_self_contained_objects)
  if(TARGET scrivel_self_contained_objects)
    return()
  endif()
  scrivel_sources_of(scrivel_static library_sources)
  scrivel_sources_of(scrivel_base base_sources)
  add_library(scrivel_self_contained_objects OBJECT ${library_sources} ${base_sources})
  target_include_directories(scrivel_self_contained_objects PUBLIC
    ${PROJECT_SOURCE_DIR}/src/lib ${PROJECT_SOURCE_DIR}/src/lib/include
    ${PROJECT_SOURCE_DIR}/src/base/include ${PROJECT_SOURCE_DIR}/src/base/shared)
  target_compile_features(scrivel_self_contained_objects PUBLIC cxx_std_23)
  target_link_libraries(scrivel_self_contained_objects PUBLIC fmt::fmt-header-only
                                                      PRIVATE utf8cpp)
  find_library(SCRIVEL_PCRE2_ARCHIVE NAMES libpcre2-8.a REQUIRED)
  find_library(SCRIVEL_UTF8PROC_ARCHIVE NAMES libutf8proc.a REQUIRED)
endfunction()

# scrivel_link_self_contained(TARGET): TARGET, whose own sources are compiled with fmt as headers
# too, gets the library's objects and the archives, and the compiler's runtime static.
function(scrivel_link_self_contained target)
  scrivel_self_contained_objects()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:scrivel_self_contained_objects>)
  target_include_directories(${target} PRIVATE
    $<TARGET_PROPERTY:scrivel_self_contained_objects,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${target} PRIVATE fmt::fmt-header-only ${SCRIVEL_PCRE2_ARCHIVE}
                                          ${SCRIVEL_UTF8PROC_ARCHIVE})
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()

# scrivel_link_static(TARGET): as scrivel_link_self_contained, the C library from its archive
# too. For the benchmarks' hosts that tell the pager's own time to a first paint from what any
# dynamic loading adds to it.
function(scrivel_link_static target)
  scrivel_link_self_contained(${target})
  target_link_options(${target} PRIVATE -static)
endfunction()
