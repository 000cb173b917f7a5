# What `cmake --install` puts where, and the Debian package that `cpack -G DEB` makes of it.
include(GNUInstallDirs)
install(TARGETS rk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual page with the project's version in it.
configure_file(${PROJECT_SOURCE_DIR}/doc/rk.1 ${PROJECT_BINARY_DIR}/rk.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/rk.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME rekordant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Rekordant maintainers <rekordant@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "translate fixed-width text records into CSV")
set(CPACK_PACKAGE_DESCRIPTION
    "rk turns a file of fixed-width text records into comma-separated records, following a
layout file that gives each field's type, width and name.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The C++ runtime is linked into rk; what it needs of the C library is worked out from it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
