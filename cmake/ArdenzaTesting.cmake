# ardenza_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One Qt Test executable registered with CTest; every test runs headless.
# LABELS name what a test needs or costs, so that one kind can be run or left
# out (ctest -L postgres, ctest -LE slow):
#   window    the real window, offscreen or on an X server of its own (Xvfb)
#   browser   headless Chromium through WebDriver
#   postgres  a PostgreSQL server the test starts itself
#   root      mount namespaces, unshare or strace, which need privileges
#   slow      takes more than about 20 s
#   rig       boots Debian's kernel in QEMU (tests/rig)
function(ardenza_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ardenza_test_support ardenza_warnings ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 300
    LABELS "${ARG_LABELS}")
endfunction()
