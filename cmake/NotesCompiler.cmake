# SPDX-License-Identifier: MIT
# Compiler settings for the targets built from our own sources.

# notes_set_warnings(<target>)
# Turns the warnings on for one of our targets, and makes them errors when
# NOTES_WARNINGS_AS_ERRORS is on. Qt's headers come in as system headers, so
# their warnings never fail the build.
function(notes_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(NOTES_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    # Our includes name their folder from the source root: "storage/noterepository.h".
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_compile_definitions(${target} PRIVATE
        QT_NO_URL_CAST_FROM_STRING
        QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# notes_add_static_library(<target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One subsystem of the program: a static library that `notes` and the tests link.
function(notes_add_static_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    notes_set_warnings(${target})
endfunction()
