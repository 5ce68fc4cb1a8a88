# Install rules and the Debian package: the programs, the examples, the user documentation, the
# desktop entry with its icon, the .kvr file type and the manual pages.
include(GNUInstallDirs)

set(_kavra_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_kavra_docdir ${CMAKE_INSTALL_DATADIR}/doc/kavra)

install(TARGETS kavra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kavrabench)
  install(TARGETS kavrabench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${_kavra_pkg}/kavra.1 ${_kavra_pkg}/kavrabench.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${_kavra_docdir}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${_kavra_docdir})
if(EXISTS ${PROJECT_SOURCE_DIR}/manual)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/manual/ DESTINATION ${_kavra_docdir}/manual)
endif()

if(TARGET kavradesk)
  install(TARGETS kavradesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${_kavra_pkg}/kavradesk.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${_kavra_pkg}/kavradesk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_kavra_pkg}/kavra-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME kavra.xml)
  install(FILES ${_kavra_pkg}/kavradesk.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${_kavra_pkg}/kavradesk.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes
          RENAME application-x-kavra-document.svg)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${_kavra_pkg}/icons/kavradesk-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kavradesk.png)
  endforeach()
endif()

# cpack -G DEB: the dependencies are those of the libraries the programs link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME kavra)
set(CPACK_PACKAGE_VENDOR "Kavra developers")
set(CPACK_PACKAGE_CONTACT "Kavra developers <kavra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "thermal-history modelling: fission tracks, (U-Th)/He and vitrinite reflectance")
set(CPACK_PACKAGE_DESCRIPTION
    "Kavra relates a rock sample's time-temperature history to apatite fission-track lengths and ages, (U-Th)/He ages and vitrinite reflectance, and searches for histories that fit all data by Monte Carlo inverse modelling. It has a desktop program (kavradesk), a console front end for scripts and batch jobs (kavra) and an annealing index-temperature tool (kavrabench).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
