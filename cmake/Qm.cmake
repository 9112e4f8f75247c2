# Shared helpers for the modules' CMakeLists.

# qm_add_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>] [LABELS <labels...>])
# One GoogleTest executable in build/tests, its cases registered one by one with CTest
# as "<name>.<Suite>.<Case>", so `ctest -R '^<name>\.'` runs one module's tests.
# Every test runs with private TMPDIR/XDG folders under the build tree so that
# tests never touch the user's real caches, settings or session bus. The cases of one binary share
# that sandbox and `make test` runs cases in parallel, so a case that writes files
# makes its own sub-folder (named after the case) inside it.
function(qm_add_test name)
  if(NOT QM_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # qm_test_build_fallbacks (tests/support): where the engine and the vector-PDF
  # module were built, which test executables need and the program never has.
  target_link_libraries(${name} PRIVATE ${T_LIBS} qm_test_build_fallbacks GTest::gtest GTest::gtest_main)
  set(sandbox ${CMAKE_BINARY_DIR}/test-home/${name})
  set(env
    "TMPDIR=${sandbox}/tmp"
    "XDG_CACHE_HOME=${sandbox}/cache"
    "XDG_STATE_HOME=${sandbox}/state"
    "XDG_DATA_HOME=${sandbox}/data"
    "XDG_CONFIG_HOME=${sandbox}/config"
    "QT_QPA_PLATFORM=offscreen"
    "QM_BUILD_DIR=${CMAKE_BINARY_DIR}"
    # No session bus: the user's own is not the tests' to talk to, and with none
    # named libdbus forks to start one, a child that under the address sanitizer
    # can hang for good in its allocator before it runs anything.
    "DBUS_SESSION_BUS_ADDRESS=unix:path=${sandbox}/no-session-bus"
    ${T_ENV})
  if(QM_SANITIZE)
    # A leak or undefined behaviour fails the case. What the toolkit and the
    # system libraries keep for the process's life is listed, with reasons, in
    # the suppression file; ASAN_OPTIONS stays the caller's.
    list(APPEND env
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  file(MAKE_DIRECTORY ${sandbox}/tmp ${sandbox}/cache ${sandbox}/state ${sandbox}/data ${sandbox}/config)
  include(GoogleTest)
  # gtest_discover_tests passes a list-valued ENVIRONMENT on as separate words, so the
  # sandbox is set by running every case (and the discovery) through `cmake -E env`.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env}")
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    WORKING_DIRECTORY ${sandbox}
    PROPERTIES LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Where the development tree keeps things: the program finds the sample document as
# "../assets/sample/Townhouse_design_set.pdf" next to its application folder
# QM_DEV_APP_DIR; test-only fallbacks use QM_BUILD_DIR. Link qm_build_paths to get both.
add_library(qm_build_paths INTERFACE)
target_compile_definitions(qm_build_paths INTERFACE
  QM_DEV_APP_DIR="${CMAKE_BINARY_DIR}/app"
  QM_BUILD_DIR="${CMAKE_BINARY_DIR}")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/app)
