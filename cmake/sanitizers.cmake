# SPDX-License-Identifier: MIT
# Instrumented builds: SCRIVEL_SANITIZE for the test suite under ASan and UBSan (g++),
# SCRIVEL_TSAN for the library's threads under ThreadSanitizer (g++), SCRIVEL_FUZZ for the
# libFuzzer targets under fuzz/ (clang).
option(SCRIVEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SCRIVEL_TSAN "Build with ThreadSanitizer" OFF)
option(SCRIVEL_FUZZ "Build the libFuzzer targets under fuzz/ (needs clang)" OFF)
if(SCRIVEL_SANITIZE AND SCRIVEL_TSAN)
  message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
endif()

if(SCRIVEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(SCRIVEL_SANITIZE)
  # Every report stops the program, so a test cannot pass over one.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(SCRIVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SCRIVEL_FUZZ needs clang (libFuzzer), e.g. -DCMAKE_CXX_COMPILER=clang++-19")
  endif()
  # Coverage for the fuzzer on every source; warnings are the g++ build's job, so a clang-only
  # warning in a source under test does not stop the fuzzing.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -Wno-error)
  add_link_options(-fsanitize=address,undefined)
endif()
