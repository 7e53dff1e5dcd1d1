# SPDX-License-Identifier: MIT
# Test boilerplate: every test is a Qt Test executable run by CTest, headless.

# notes_set_test_environment(<test>)
# What every test program runs with: headless, without debug output. Under sanitizers
# (NOTES_SANITIZE) their settings come first, so that any given to ctest still count.
function(notes_set_test_environment test)
    set_tests_properties(${test} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false")
    if(NOTES_SANITIZE)
        # Where a test preloads a library of its own into a process of the program
        # (tests/support/storeopenwatch.h), GCC's address sanitizer would refuse to start
        # because its runtime no longer comes first. Leaks stay findings, but for those of
        # libraries outside the tree listed in tests/support/leaks.supp.
        set(suppressions "${PROJECT_SOURCE_DIR}/tests/support/leaks.supp")
        set_tests_properties(${test} PROPERTIES ENVIRONMENT_MODIFICATION
            "ASAN_OPTIONS=string_prepend:verify_asan_link_order=0:;LSAN_OPTIONS=string_prepend:suppressions=${suppressions}:print_suppressions=0:;UBSAN_OPTIONS=string_prepend:print_stacktrace=1:")
    endif()
endfunction()

# notes_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT seconds])
# Builds one test executable and registers it with CTest. Tests run on the
# offscreen platform; each test case makes its own data directory through
# NotesTest::TemporaryDataDir (tests/support).
function(notes_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE notes_testsupport Qt6::Test ${ARG_LIBS})
    notes_set_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    notes_set_test_environment(${name})
    notes_set_test_timeout(${name} ${ARG_TIMEOUT})
endfunction()

# notes_set_test_timeout(<test> <seconds>)
# The time CTest gives the test program. Qt Test ends a single test function on its own
# after 300 s (QTEST_FUNCTION_TIMEOUT): a function may take as long as the whole program.
function(notes_set_test_timeout test seconds)
    math(EXPR milliseconds "${seconds} * 1000")
    get_test_property(${test} ENVIRONMENT environment)
    if(NOT environment)
        set(environment "")
    endif()
    list(FILTER environment EXCLUDE REGEX "^QTEST_FUNCTION_TIMEOUT=")
    list(APPEND environment "QTEST_FUNCTION_TIMEOUT=${milliseconds}")
    set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds} ENVIRONMENT "${environment}")
endfunction()
