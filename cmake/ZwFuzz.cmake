# The fuzz targets (fuzz/) are native programs: they are built by clang as an
# external project in build/fuzz, and each target's corpus is replayed as a
# test that runs natively, not under Wine.
include(ExternalProject)

find_program(ZW_NATIVE_CLANGXX clang++ REQUIRED)
set(ZW_FUZZ_BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz)

ExternalProject_Add(zw_fuzz_targets
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
  BINARY_DIR ${ZW_FUZZ_BINARY_DIR}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${ZW_NATIVE_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# A replay runs every input of the corpus once; a crash or a broken
# invariant fails the test.
function(zw_fuzz_target name dir)
  add_test(NAME fuzz_${name}_replay
    COMMAND ${ZW_FUZZ_BINARY_DIR}/bin/fuzz_${name} -runs=0 ${CMAKE_SOURCE_DIR}/${dir}/corpus/${name})
  set_tests_properties(fuzz_${name}_replay PROPERTIES TIMEOUT 120 LABELS fuzz
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

include(${CMAKE_SOURCE_DIR}/fuzz/targets.cmake)
