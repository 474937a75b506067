# The Debian package: `cpack -G DEB` in the build folder makes
# velmora_<version>_amd64.deb from exactly what `cmake --install` installs,
# under /usr, with the dependencies dpkg-shlibdeps finds for the binary.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <developers@velmora.example>"
    CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships binaries stripped; the debug information stays in the build.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELMORA_HOMEPAGE})
# Qt finds its platform plugin at run time; shlibdeps cannot see that need.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tamil word processor for a US keyboard")
# The extended description; CPack indents it and marks the empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmora is a word processor for Tamil. With Tamil typing on, each letter
typed on an ordinary US keyboard is replaced by the glyphs of the Tamil
display font Kelvani when its key is released, and a vowel typed after a
consonant is joined with it into the written form of the syllable.

Text is formatted from a toolbar, a font dialog and a ruler with indent
markers; documents are saved as RTF and can be printed.")

include(CPack)
