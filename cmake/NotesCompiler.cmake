# SPDX-License-Identifier: MIT
# Compiler settings for the targets built from our own sources.

# NOTES_SANITIZE names the sanitizers the whole tree is built with, as -fsanitize= takes
# them, such as "address,undefined" for memory errors, leaks and undefined behaviour; empty
# (the default) for none. Every finding ends the process, so that a test that meets one
# fails. Qt and the system's libraries stay as they are, uninstrumented.
set(NOTES_SANITIZE "" CACHE STRING
    "Sanitizers to build with, as -fsanitize= names them (such as address,undefined); empty for none")
if(NOTES_SANITIZE)
    add_compile_options(-fsanitize=${NOTES_SANITIZE} -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${NOTES_SANITIZE})
endif()

# notes_without_sanitizers(<target>)
# Builds one target without the sanitizers, whatever NOTES_SANITIZE says: a library
# preloaded into processes that are not ours (zip, unzip) cannot need a sanitizer's runtime.
function(notes_without_sanitizers target)
    if(NOTES_SANITIZE)
        target_compile_options(${target} PRIVATE -fno-sanitize=all)
        target_link_options(${target} PRIVATE -fno-sanitize=all)
    endif()
endfunction()

# notes_set_warnings(<target>)
# Turns the warnings on for one of our targets, and makes them errors when
# NOTES_WARNINGS_AS_ERRORS is on. Qt's headers come in as system headers, so
# their warnings never fail the build. It also gives the target its headers
# (notes_expose_headers), except to the shared libraries, which publish theirs
# from include/ themselves.
function(notes_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    # Qt's logging macros (qCWarning(category) << ...) pass no argument to their "...":
    # allowed from C++20 on, and a pedantic warning with clang before.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${target} PRIVATE -Wno-gnu-zero-variadic-macro-arguments)
    endif()
    if(NOTES_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
        # GCC's sanitizers change what its optimizer sees, and its flow-based warnings then
        # report accesses that a check before them rules out (an array bound of an empty
        # QByteArray past a size check): they stay warnings there. The plain build and
        # clang's hold them as errors.
        if(NOTES_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-error=array-bounds
                -Wno-error=stringop-overflow -Wno-error=maybe-uninitialized)
        endif()
    endif()
    target_compile_definitions(${target} PRIVATE
        QT_NO_URL_CAST_FROM_STRING
        QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "SHARED_LIBRARY")
        notes_expose_headers(${target})
    endif()
endfunction()

# notes_expose_headers(<target>)
# Our includes name a header by its path from the source root
# ("storage/noterepository.h"), yet the source root is on no include path: a target sees
# the headers among its own sources and those of the libraries it links, and no others,
# so an include of a library it does not link fails to compile, in quotes or in angle
# brackets alike. The target's headers are linked into a folder of the build tree at
# their paths from the source root (include/<target>/storage/noterepository.h), and that
# folder is the target's include path: public for a library (a header-only one names its
# headers as its sources), private for a program. It is made once the folder's
# CMakeLists.txt has been read, so headers that target_sources() adds later count too.
function(notes_expose_headers target)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _notes_expose_headers_now [[${target}]])")
endfunction()

function(_notes_expose_headers_now target)
    set(exposed "${PROJECT_BINARY_DIR}/include/${target}")
    file(REMOVE_RECURSE "${exposed}")
    file(MAKE_DIRECTORY "${exposed}")
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.h$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE
            OUTPUT_VARIABLE header)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${header}" NORMALIZE in_tree)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${header}" NORMALIZE generated)
        if(NOT in_tree OR generated)
            continue()
        endif()
        cmake_path(RELATIVE_PATH header BASE_DIRECTORY "${PROJECT_SOURCE_DIR}"
            OUTPUT_VARIABLE relative)
        cmake_path(GET relative PARENT_PATH folder)
        file(MAKE_DIRECTORY "${exposed}/${folder}")
        file(CREATE_LINK "${header}" "${exposed}/${relative}" SYMBOLIC)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_include_directories(${target} PRIVATE "${exposed}")
    elseif(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE "${exposed}")
    else()
        target_include_directories(${target} PUBLIC "${exposed}")
    endif()
endfunction()

# notes_add_static_library(<target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One subsystem of the program: a static library that `notes` and the tests link.
function(notes_add_static_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    notes_set_warnings(${target})
endfunction()
