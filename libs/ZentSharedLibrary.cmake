# SPDX-License-Identifier: MIT
# What the three Zent libraries share as shared libraries: an export header, hidden
# symbols, public headers in include/<BaseName>/ (included as <BaseName/…>), private
# sources under src/, the project's warnings, and their installation.
include(GenerateExportHeader)
include(GNUInstallDirs)

# zent_shared_library_setup(<target> BASE_NAME <BaseName> VERSION <v> SOVERSION <s>
#                           PUBLIC_HEADERS <header>...)
# The export header is <BaseName>/<basename>_export.h and defines <BASENAME>_EXPORT.
function(zent_shared_library_setup target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "BASE_NAME;VERSION;SOVERSION" "PUBLIC_HEADERS")
    string(TOLOWER "${arg_BASE_NAME}" lower_name)
    set(export_header
        "${CMAKE_CURRENT_BINARY_DIR}/include/${arg_BASE_NAME}/${lower_name}_export.h")

    generate_export_header(${target}
        BASE_NAME ${arg_BASE_NAME}
        EXPORT_FILE_NAME "${export_header}")

    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        VERSION ${arg_VERSION}
        SOVERSION ${arg_SOVERSION})

    target_include_directories(${target}
        PUBLIC
            "$<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>"
            "$<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/include>"
            "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>"
        PRIVATE
            "${CMAKE_CURRENT_SOURCE_DIR}/src")

    notes_set_warnings(${target})

    install(TARGETS ${target}
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    install(FILES ${arg_PUBLIC_HEADERS} "${export_header}"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${arg_BASE_NAME}")
endfunction()
