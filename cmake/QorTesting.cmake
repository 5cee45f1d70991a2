# Test helpers. Unit tests that touch no fixed path run as they are; every test that touches "/Qor_API",
# "/tmp/daemon.pid", "/etc/Qor_API_Linux.ini" or the system log runs each case in fresh namespaces made by
# qor_sandbox, so cases never collide and CTest runs them in parallel.
#
# Labels, for `ctest -L <label>`, one per test: unit (plain unit tests), sandboxed (each case in a sandbox of its own),
# end_to_end (sandboxed too: the library, the daemon as a process and emulated devices), install, fuzz.

# qor_add_unit_test(<name> SOURCES ... [LIBS ...])
function(qor_add_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${QOR_TEST_CODE_OPTIONS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}." PROPERTIES TIMEOUT 120 LABELS unit)
endfunction()

# qor_add_sandboxed_test(<name> [END_TO_END] SOURCES ... [LIBS ...] [SANDBOX_ARGS ...] [PROCESSORS <slots>])
# Each test case runs as `qor_sandbox SANDBOX_ARGS -- <test binary> --gtest_filter=<case>`. The sandbox keeps this
# build's source and build trees in sight at their paths (read-only), wherever the checkout lies, so test binaries,
# the programs they start and fixture files are found as CMake names them. PROCESSORS: the test slots that each case
# counts as (scripts/test gives three per processor), for cases that keep processors busy rather than wait.
function(qor_add_sandboxed_test name)
  cmake_parse_arguments(ARG "END_TO_END" "PROCESSORS" "SOURCES;LIBS;SANDBOX_ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock qor_test_support ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${QOR_TEST_CODE_OPTIONS})
  add_dependencies(${name} qor_sandbox)
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/bin/qor_sandbox;${ARG_SANDBOX_ARGS};--")
  set(label sandboxed)
  if(ARG_END_TO_END)
    set(label end_to_end)
  endif()
  set(properties TIMEOUT 180 LABELS ${label})
  if(ARG_PROCESSORS)
    list(APPEND properties PROCESSORS ${ARG_PROCESSORS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}." PROPERTIES ${properties})
endfunction()

# qor_add_end_to_end_test(<name> SOURCES ... [LIBS ...] [PROCESSORS <slots>])
# A sandboxed test (label end_to_end) of a library's exported functions on the whole road: the library of the test
# process, the daemon qorapid as a process and devices emulated on loopback. It links qor_end_to_end_fixture
# (InterfaceFixture in "qor_test/interface_fixture.hpp"), which brings the library, the emulator, the core's shared
# headers, QORAPID_PROGRAM (the daemon's path) and the build of qorapid before the test's. LIBS: the library under
# test and what else the test needs. Such a test is a road test: qor_<library>_<what>_road_test (the core's without
# <library>), built from <what>_road_test.cpp in the library's tests folder.
function(qor_add_end_to_end_test name)
  cmake_parse_arguments(ARG "" "PROCESSORS" "SOURCES;LIBS" ${ARGN})
  set(processors)
  if(ARG_PROCESSORS)
    set(processors PROCESSORS ${ARG_PROCESSORS})
  endif()
  qor_add_sandboxed_test(${name} END_TO_END SOURCES ${ARG_SOURCES} LIBS qor_end_to_end_fixture ${ARG_LIBS}
                         ${processors})
endfunction()

# qor_find_pxi95xx_over_emulated_driver(<target>)
# The program's first load of libQorPxi95xx_API by name (its in-process daemon's) finds the card library over the
# emulated driver, which reaches the cards the program plays below Card95xx::kSandboxProcRoot; later loads by that name
# (the core library's) get the same copy by its SONAME. An RPATH, not a RUNPATH: it serves the program's loads and
# the sanitizer's dlopen calls from its own library.
function(qor_find_pxi95xx_over_emulated_driver target)
  set_property(TARGET ${target} APPEND PROPERTY BUILD_RPATH "$<TARGET_FILE_DIR:QorPxi95xx_API_over_emulated_driver>")
  target_link_options(${target} PRIVATE -Wl,--disable-new-dtags)
  add_dependencies(${target} QorPxi95xx_API_over_emulated_driver)
endfunction()
