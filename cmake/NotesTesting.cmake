# SPDX-License-Identifier: MIT
# Test boilerplate: every test is a Qt Test executable run by CTest, headless.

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
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false"
        LABELS "${ARG_LABELS}")
endfunction()
