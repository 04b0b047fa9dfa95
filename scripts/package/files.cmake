# Run by CPack once the product directory is staged: adds what a Debian package carries
# outside it. The manual pages go where man looks, the copyright file (from LICENSE) and the
# changelog into /usr/share/doc/trevanti, and the overrides of what lintian would say about
# an add-on package under /opt.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(source "${CPACK_TREVANTI_SOURCE_DIR}")
set(doc "${root}/usr/share/doc/${CPACK_PACKAGE_NAME}")

# gzip -9n, as Debian wants manual pages and changelogs: no name or time inside, so the same
# text always gives the same bytes.
function(package_gzip from to)
    get_filename_component(dir "${to}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    execute_process(COMMAND gzip -9nc "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE zipped)
    if(NOT zipped EQUAL 0)
        message(FATAL_ERROR "gzip could not compress ${from}")
    endif()
endfunction()

foreach(page ${CPACK_TREVANTI_MAN_PAGES})
    get_filename_component(name "${page}" NAME)
    package_gzip("${page}" "${root}/usr/share/man/man1/${name}.gz")
endforeach()

# The copyright file in Debian's machine-readable form, its licence text taken from LICENSE.
file(STRINGS "${source}/LICENSE" licence)
list(FIND licence "Permission is hereby granted, free of charge, to any person obtaining a copy"
     first)
if(first LESS 0)
    message(FATAL_ERROR "LICENSE does not hold the MIT licence's text")
endif()
list(SUBLIST licence ${first} -1 licence)
set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Trevanti
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: 2026 The Trevanti developers
License: Expat

License: Expat
")
foreach(line IN LISTS licence)
    if(line STREQUAL "")
        string(APPEND copyright " .\n")
    else()
        string(APPEND copyright " ${line}\n")
    endif()
endforeach()
file(WRITE "${doc}/copyright" "${copyright}")

# The changelog, signed by whoever maintains this build of the package.
file(READ "${source}/scripts/package/changelog" changelog)
string(REPLACE "@MAINTAINER@" "${CPACK_PACKAGE_CONTACT}" changelog "${changelog}")
file(WRITE "${CPACK_TOPLEVEL_DIRECTORY}/changelog" "${changelog}")
package_gzip("${CPACK_TOPLEVEL_DIRECTORY}/changelog" "${doc}/changelog.gz")

file(MAKE_DIRECTORY "${root}/usr/share/lintian/overrides")
file(COPY_FILE "${source}/scripts/package/lintian-overrides"
     "${root}/usr/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
