# What `cmake --install` and the Debian package put into the product directory: the
# programs at its top (the node's door batch starts TREVNTI from there), the docs under
# docs/ and the sample BBS under sample/. Nothing is installed under the names of a sysop's
# own files (TR*.CNF, CATEGORY.DAT, door files), so installing, upgrading and removing never
# touch them.

foreach(program TREVNTI TRConfig trshell trhostfiles trdos)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION .)
    endif()
endforeach()
# The DOS runner's driver, its wait and its configuration of DOSBox, in dos/ beside it.
if(TARGET trdos)
    install(FILES ${CMAKE_BINARY_DIR}/bin/dos/TRFOSSIL.COM ${CMAKE_BINARY_DIR}/bin/dos/TRWAIT.COM
                  ${CMAKE_BINARY_DIR}/bin/dos/trdos.conf DESTINATION dos)
endif()
# install is linked under another name (install/CMakeLists.txt).
if(TARGET install_program)
    install(PROGRAMS $<TARGET_FILE:install_program> DESTINATION . RENAME install)
    # A renamed copy is no target, so a stripping install (and the package) strips it here.
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/install\"
                            RESULT_VARIABLE stripped)
            if(NOT stripped EQUAL 0)
                message(FATAL_ERROR \"install could not be stripped\")
            endif()
        endif()
    ")
endif()

install(FILES README.md LICENSE DESTINATION docs)
install(DIRECTORY docs/ DESTINATION docs)
# The manual pages, for `man -M <product directory>/man TREVNTI`; the package puts them
# where man looks as well (scripts/package/files.cmake).
file(GLOB TREVANTI_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${TREVANTI_MAN_PAGES} DESTINATION man/man1)

# The sample BBS is built when installing, so its caller has just logged on.
install(CODE "
    set(sample \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/sample\")
    file(REMOVE_RECURSE \"\${sample}\")
    execute_process(COMMAND \"$<TARGET_FILE:sample_bbs>\" \"\${sample}\" local
                    RESULT_VARIABLE built)
    if(NOT built EQUAL 0)
        message(FATAL_ERROR \"sample_bbs could not build \${sample}\")
    endif()
    # Beside it, Trevanti as a door of a board that hands callers over with a drop file.
    execute_process(COMMAND \"$<TARGET_FILE:sample_bbs>\" \"\${sample}/DROPFILE\" dropfile
                    RESULT_VARIABLE built)
    if(NOT built EQUAL 0)
        message(FATAL_ERROR \"sample_bbs could not build \${sample}/DROPFILE\")
    endif()
    message(STATUS \"Sample BBS: \${sample}\")
")
# Its caller's time runs from when the sample was built (the package's build, for a package):
# the builder comes along, so a sysop can make a fresh copy to visit at any time.
install(TARGETS sample_bbs RUNTIME DESTINATION sample)

# Whoever builds the package maintains it; the default is an address lintian accepts.
set(TREVANTI_MAINTAINER "The Trevanti developers <trevanti@example.org>" CACHE STRING
    "The Debian package's maintainer: name and mail address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trevanti)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Trevanti developers")
set(CPACK_PACKAGE_CONTACT "${TREVANTI_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Door menu for multi-node PCBoard bulletin board systems")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "A caller on a BBS node picks a category, then a door; the menu checks the
caller's security level, writes the run-door batch and the door information
file, and hands the node back to its batch loop. With the configuration
editor, the installer of the nodes, the node's command processor, the docs
and a sample BBS, all in /opt/trevanti.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")
# DOS doors run under the distribution's DOSBox.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dosbox")
set(CPACK_STRIP_FILES ON)
# What the package alone puts outside the product directory: the manual pages, the
# copyright file, the changelog and the lintian overrides.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/scripts/package/files.cmake)
set(CPACK_TREVANTI_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TREVANTI_MAN_PAGES ${TREVANTI_MAN_PAGES})
include(CPack)
