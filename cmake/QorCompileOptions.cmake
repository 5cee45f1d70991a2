# Project-wide compile options: warnings, and the sanitizer builds CI runs.
add_compile_options(-Wall -Wextra -Wshadow -Wformat=2 -Wno-format-nonliteral)
if(QOR_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
  # GCC 12 at -O3 reports byte copies into vectors and strings as overflows, and vectors in aggregate tables as
  # uninitialised, where neither can happen; these stay warnings there, and errors in every other build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options($<$<CONFIG:Release>:-Wno-error=array-bounds$<SEMICOLON>-Wno-error=stringop-overflow$<SEMICOLON>-Wno-error=restrict$<SEMICOLON>-Wno-error=maybe-uninitialized>)
  endif()
endif()
# QOR_SANITIZER_FLAGS: also for programs built against this build's installed libraries, which need its runtime.
set(QOR_SANITIZER_FLAGS "")
if(QOR_SANITIZE)
  set(QOR_SANITIZER_FLAGS -fsanitize=address,undefined)
  add_compile_options(${QOR_SANITIZER_FLAGS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(${QOR_SANITIZER_FLAGS})
endif()
if(QOR_TSAN)
  set(QOR_SANITIZER_FLAGS -fsanitize=thread)
  add_compile_options(${QOR_SANITIZER_FLAGS} -fno-omit-frame-pointer)
  add_link_options(${QOR_SANITIZER_FLAGS})
endif()
# The sanitizers' reports need function names and line tables alone (-g1), not the types and variables of full debug
# information: objects shrink to less than half and compiles take a sixth less.
if(QOR_SANITIZE OR QOR_TSAN)
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
endif()
# QOR_TEST_CODE_OPTIONS: the test programs, fuzz targets and test tooling of the sanitized builds compile at -Og, the
# code under test at the build's own level. Their compile time goes into code generation for the sanitizers, which
# -Og more than halves; they keep -Og's line tables and what the sanitizers see of each access.
set(QOR_TEST_CODE_OPTIONS "")
if(QOR_SANITIZE OR QOR_TSAN)
  set(QOR_TEST_CODE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Og>)
endif()
# With clang the sanitized build is also the fuzz build: every object counts the edges it passes, so libFuzzer sees
# the code a target reaches, not only the target's own file. Each sanitizer runtime supplies the counters' hooks.
set(QOR_CLANG_SANITIZED FALSE)
if(QOR_SANITIZER_FLAGS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(QOR_CLANG_SANITIZED TRUE)
endif()
if(QOR_SANITIZE AND QOR_CLANG_SANITIZED)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# Shared libraries resolve every symbol at link time, so a missing one fails the build, not the caller. Not where
# clang sanitizes: it links the sanitizer runtime into programs alone, so a library's calls into it stay open until
# the program supplies them.
if(NOT QOR_CLANG_SANITIZED)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-Wl,--no-undefined>)
endif()
# A second build of the same sources, in this checkout or a clean clone elsewhere, takes its objects from ccache:
# paths below the source folder are hashed relative to it.
find_program(QOR_CCACHE ccache)
if(QOR_CCACHE)
  set(QOR_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
                            ${QOR_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${QOR_COMPILER_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QOR_COMPILER_LAUNCHER})
endif()
