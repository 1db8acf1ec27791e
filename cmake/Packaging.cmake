# SPDX-License-Identifier: MIT
# Releases: `cmake --build BUILD --target package` makes, in BUILD,
#   on Linux    quentra_VERSION_amd64.deb (CPack's DEB generator);
#   on Windows  quentra-VERSION-windows-x64.msi (wixl from Debian's msitools,
#               run by CPack's External generator, packaging/windows/msi.cmake)
#               and quentra-VERSION-windows-x64.zip (CPack's ZIP generator).
# The version is the project() line's.
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME quentra)
set(CPACK_PACKAGE_VENDOR "the Quentra developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert EpiData notes files into tables for spreadsheets and statistics")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
# The maintainer named in the Debian package and the publisher of the
# Windows installer.
set(QUENTRA_PACKAGE_MAINTAINER "the Quentra developers <quentra@example.org>" CACHE STRING
  "Maintainer of the Debian package: name <address>")

if(WIN32)
  # The texts beside the programs, with CR LF line ends: the README, the
  # licence, the converter's manual as plain text, and the notices of the
  # libraries linked into the programs. The manual is rendered in UTF-8,
  # as README.txt is, without hyphenation.
  set(texts ${PROJECT_BINARY_DIR}/package-texts)
  set(crlf ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake)
  find_program(QUENTRA_GROFF groff REQUIRED)
  configure_file(${PROJECT_SOURCE_DIR}/cli/quentra-convert.1 ${texts}/quentra-convert.1 @ONLY)
  add_custom_command(OUTPUT ${texts}/quentra-convert.plain
    COMMAND ${QUENTRA_GROFF} -man -rHY=0 -Tutf8 -P-cbou ${texts}/quentra-convert.1 > ${texts}/quentra-convert.plain
    DEPENDS ${texts}/quentra-convert.1)
  set(windows_texts)
  foreach(pair IN ITEMS "${PROJECT_SOURCE_DIR}/README.md|README.txt"
                        "${PROJECT_SOURCE_DIR}/LICENSE|LICENSE.txt"
                        "${texts}/quentra-convert.plain|quentra-convert.txt"
                        "${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY-NOTICES.txt|THIRD-PARTY-NOTICES.txt")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    add_custom_command(OUTPUT ${texts}/${to}
      COMMAND ${CMAKE_COMMAND} -DIN=${from} -DOUT=${texts}/${to} -P ${crlf}
      DEPENDS ${from} ${crlf})
    list(APPEND windows_texts ${texts}/${to})
  endforeach()
  add_custom_target(package-texts ALL DEPENDS ${windows_texts})
  install(FILES ${windows_texts} DESTINATION .)

  set(CPACK_GENERATOR "ZIP;External")
  set(CPACK_SYSTEM_NAME windows-x64)
  set(CPACK_PACKAGE_FILE_NAME quentra-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/windows/msi.cmake)
  # For packaging/windows/msi.cmake: the installer's source and its icon.
  set(CPACK_QUENTRA_WXS ${PROJECT_SOURCE_DIR}/packaging/windows/quentra.wxs.in)
  set(CPACK_QUENTRA_ICON ${PROJECT_SOURCE_DIR}/win32/quentra.ico)
  set(CPACK_QUENTRA_PUBLISHER "${CPACK_PACKAGE_VENDOR}")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUENTRA_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The window's layout is made for MS Sans Serif and Courier New; the
  # Liberation fonts have their widths.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation2)
  set(CPACK_PACKAGE_DESCRIPTION "Quentra converts the notes file of the EpiData data-entry program
(a .not file) into a tab-delimited text file, an Excel workbook, a CSV
file, or a Stata or SPSS dataset, with one row per note, and shows a
summary: the number of notes, the first and last note time, the number of
cases, and the lowest and highest record number or key value. In the
tab-delimited text every byte of every note arrives unchanged.

The package holds the desktop program quentra and the command-line
converter quentra-convert, which writes the same formats.")
  # The copyright file and the change log where Debian keeps them; a
  # package whose version has no Debian revision keeps a change log in
  # Debian's format, made for the version (the changes themselves are in
  # CHANGELOG.md).
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/quentra)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${doc})
  execute_process(COMMAND date -R -u -d "${QUENTRA_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE QUENTRA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(changelog ${PROJECT_BINARY_DIR}/generated/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND gzip -9nc ${changelog} > ${changelog}.gz
    DEPENDS ${changelog})
  add_custom_target(changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${doc})
endif()
include(CPack)
