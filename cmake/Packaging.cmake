# The Debian package (cpack -G DEB, or scripts/package.sh). Its dependencies
# come from the binaries themselves (dpkg-shlibdeps), and it has no maintainer
# scripts: Debian's triggers refresh the MIME, desktop and icon caches when
# files land in their folders.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelqa)
set(CPACK_PACKAGE_VENDOR "The ZELQA developers")
set(CPACK_PACKAGE_CONTACT "The ZELQA developers <zelqa@example.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "workbench for learning relational databases")
set(CPACK_PACKAGE_DESCRIPTION
    "ZELQA is a desktop workbench for learning relational databases. A project
is one encrypted SQLite file (.rap). Students and teachers browse its schema,
write queries in a relational-algebra language that ZELQA checks line by
line, translates to SQL and runs, and write plain SQL with the query plan
shown.
.
The package holds the desktop program zelqa and the command line zelqa-cli,
which runs, compares and grades queries in scripts, and a sample project.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZELQA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
include(CPack)
