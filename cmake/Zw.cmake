# Helpers shared by every deliverable and test.

set(ZW_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")

# The collection of deliverables; tools/build.sh installs it into dist/.
add_custom_target(deliverables)

# Links the GCC runtime into the module, so that it needs no runtime DLL.
function(zw_static_runtime target)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()

# Uses the shared GCC runtime (for modules that pass C++ objects or exceptions
# across their boundary); the runtime DLLs go beside the module and into dist/.
function(zw_shared_runtime target)
  set(gcc_dir /usr/lib/gcc/i686-w64-mingw32/${CMAKE_CXX_COMPILER_VERSION}-posix)
  if(NOT EXISTS ${gcc_dir})
    string(REGEX MATCH "^[0-9]+" major ${CMAKE_CXX_COMPILER_VERSION})
    set(gcc_dir /usr/lib/gcc/i686-w64-mingw32/${major}-posix)
  endif()
  set(runtime ${gcc_dir}/libstdc++-6.dll ${gcc_dir}/libgcc_s_dw2-1.dll
              /usr/i686-w64-mingw32/lib/libwinpthread-1.dll)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${runtime} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  install(FILES ${runtime} DESTINATION . COMPONENT deliverables)
endfunction()

# A product module: built with the deliverables and collected in dist/.
function(zw_deliverable target)
  add_dependencies(deliverables ${target})
  install(TARGETS ${target} RUNTIME DESTINATION . COMPONENT deliverables)
endfunction()

# zw_add_test(NAME [SHARED_RUNTIME] SOURCES... [LIBS ...] [LOCKS ...] [DEPENDS ...])
# A GoogleTest executable run under Wine. LOCKS names the fixed resources
# (registry keys, files, the clipboard) that it shares with other tests.
# SHARED_RUNTIME: the test shares the GCC runtime DLLs with the module it tests.
function(zw_add_test name)
  cmake_parse_arguments(T "SHARED_RUNTIME" "" "SOURCES;LIBS;LOCKS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE zwtest ${T_LIBS})
  if(T_SHARED_RUNTIME)
    zw_shared_runtime(${name})
  else()
    zw_static_runtime(${name})
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(T_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
endfunction()

# zw_foreign_locale_test(TEST): TEST runs under another locale. Wine writes a
# program's locale, code pages, font names and time-zone names into the prefix
# that the whole suite shares, so such tests run alone, and after them a
# program started in the suite's own locale writes the suite's settings back.
function(zw_foreign_locale_test name)
  set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED zw_foreign_locale)
  get_property(restore GLOBAL PROPERTY ZW_LOCALE_RESTORE)
  if(NOT restore)
    set_property(GLOBAL PROPERTY ZW_LOCALE_RESTORE ON)
    add_test(NAME zw_locale_restore COMMAND testsupport_tests --gtest_list_tests
             WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    set_tests_properties(zw_locale_restore PROPERTIES FIXTURES_CLEANUP zw_foreign_locale)
  endif()
endfunction()

# zw_cp932_test(NAME EXECUTABLE ARGS...): a test that runs EXECUTABLE with
# ARGS in a Japanese locale, whose ANSI code page is 932. Wine takes the code
# page from the locale and needs the locale from the C library to name files
# in it, so the build makes it in the build tree and the test finds it
# through LOCPATH.
function(zw_cp932_test name executable)
  set(locales ${CMAKE_BINARY_DIR}/locale)
  if(NOT TARGET zw_test_locale)
    add_custom_command(OUTPUT ${locales}/ja_JP.UTF-8/LC_CTYPE
      COMMAND ${CMAKE_COMMAND} -E make_directory ${locales}
      COMMAND sh -c "localedef -c -i ja_JP -f UTF-8 '${locales}/ja_JP.UTF-8' || test -f '${locales}/ja_JP.UTF-8/LC_CTYPE'"
      COMMENT "Making the locale ja_JP.UTF-8 for the code page 932 tests"
      VERBATIM)
    add_custom_target(zw_test_locale DEPENDS ${locales}/ja_JP.UTF-8/LC_CTYPE)
  endif()
  add_dependencies(${executable} zw_test_locale)
  add_test(NAME ${name} COMMAND ${executable} ${ARGN} WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "LOCPATH=${locales};LC_ALL=ja_JP.UTF-8")
  zw_foreign_locale_test(${name})
endfunction()
