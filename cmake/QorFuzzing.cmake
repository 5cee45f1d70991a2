# Fuzz targets: a source with the libFuzzer entry point
#   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
# beside the tests of what it fuzzes, its seed corpus in corpus/<what> there:
#
#   qor_add_fuzz_target(<name> SOURCES ... [LIBS ...] CORPUS <dir> [SANDBOXED])
#
# With clang the target is a libFuzzer program (-fsanitize=fuzzer); in the sanitized build the libraries it links are
# instrumented too (QorCompileOptions.cmake), so that it sees their edges. The fuzz build:
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_SANITIZE=ON
#   cmake --build build/fuzz --target <name>; build/fuzz/bin/<name> <corpus>   (or ctest -L fuzz)
# With g++ it links tests/fuzz/driver.cpp, which replays the corpus and then mutates it from a fixed seed. Either way
# it links tests/fuzz/sanitizer_options.cpp, so that an input that aborts is reported and kept. CTest runs
# each for QOR_FUZZ_SECONDS (label fuzz; libFuzzer's by the clock, the driver's of processor time) under the build's
# sanitizers; SANDBOXED runs it in qor_sandbox, for targets that touch the system's fixed paths. Inputs that crash a
# target are kept in <build>/<dir of the call>/<name>_artifacts; one that broke a target goes into its corpus, named
# after what it broke, so that every build replays it.
# 6 s: the driver's search keeps no inputs it made, so a fault it finds in 2 s on average it finds within 6 s in 95 of
# 100 runs; on CI's two cores the label takes about two minutes.
set(QOR_FUZZ_SECONDS 6 CACHE STRING "Seconds that CTest fuzzes each target")
# The sanitizer options and the driver are compiled once for every target.
add_library(qor_fuzz_sanitizer_options OBJECT ${PROJECT_SOURCE_DIR}/tests/fuzz/sanitizer_options.cpp)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_library(qor_fuzz_driver OBJECT ${PROJECT_SOURCE_DIR}/tests/fuzz/driver.cpp)
  target_compile_options(qor_fuzz_driver PRIVATE ${QOR_TEST_CODE_OPTIONS})
endif()

function(qor_add_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "SANDBOXED" "CORPUS" "SOURCES;LIBS")
  get_filename_component(corpus ${ARG_CORPUS} ABSOLUTE)
  set(artifacts ${CMAKE_CURRENT_BINARY_DIR}/${name}_artifacts)
  file(MAKE_DIRECTORY ${artifacts})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qor_fuzz_sanitizer_options ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${QOR_TEST_CODE_OPTIONS})
  set(written ${artifacts})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # libFuzzer adds the inputs it finds to its first folder: one in the build tree, not the seed corpus.
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}_found)
    file(MAKE_DIRECTORY ${found})
    list(APPEND written ${found})
    set(arguments -max_total_time=${QOR_FUZZ_SECONDS} -seed=1 -artifact_prefix=${artifacts}/ ${found} ${corpus})
  else()
    target_link_libraries(${name} PRIVATE qor_fuzz_driver)
    set(arguments --seconds ${QOR_FUZZ_SECONDS} --seed 1 --artifacts ${artifacts} ${corpus})
  endif()
  set(command $<TARGET_FILE:${name}> ${arguments})
  if(ARG_SANDBOXED)
    # The build tree is read-only in the sandbox but for the folders the target writes; as root, since the build's
    # user owns them.
    set(sandbox ${CMAKE_BINARY_DIR}/bin/qor_sandbox --root)
    foreach(folder ${written})
      list(APPEND sandbox --write ${folder})
    endforeach()
    set(command ${sandbox} -- ${command})
    add_dependencies(${name} qor_sandbox)
  endif()
  add_test(NAME fuzz.${name} COMMAND ${command})
  math(EXPR timeout "${QOR_FUZZ_SECONDS} * 6 + 60")
  # A fuzzing target keeps a processor busy for its whole run, where most tests wait on queues and sockets: it counts
  # as the three test slots per processor that scripts/test gives, so that fuzzing beside the road tests never takes
  # more processors than there are and stretches their answers past the devices' time-outs.
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout} PROCESSORS 3)
endfunction()
