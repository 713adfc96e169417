# `cpack -G DEB` in the build folder: a Debian package of the same install, its runtime
# dependencies read from the programs by dpkg-shlibdeps (dpkg-dev).
set(CPACK_PACKAGE_NAME lumatra)
set(CPACK_PACKAGE_VENDOR "The Lumatra developers")
set(CPACK_PACKAGE_CONTACT "The Lumatra developers <lumatra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_PACKAGE_DESCRIPTION "Lumatra opens BMP, JPEG, JPP and JPEG 2000 images, each in its own window, \
and writes the open image again in any of these formats with Save As. JPEG goes through its own \
baseline codec, OrvoJpegLib, or the IJG library; JPEG 2000 through the Velquin transcoder on \
OpenJPEG. lumatra-cli converts files and batches the same way.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(LUMATRA_GUI)
  # Without a CJK font the Chinese texts of the window show as boxes.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei")
endif()
include(CPack)
