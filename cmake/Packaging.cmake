# SPDX-License-Identifier: MIT
# Windows releases: `cmake --build BUILD --target package` makes, in BUILD,
# quentra-VERSION-windows-x64.msi (wixl from Debian's msitools),
# quentra-VERSION-windows-x64-setup.exe (makensis from Debian's nsis,
# packaging/windows/setup.nsi) and quentra-VERSION-windows-x64.zip, all
# three from the files CPack staged, by its External generator running
# packaging/windows/packages.cmake. The Debian package is built from debian/
# with dpkg-buildpackage. The version is the project() line's.
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME quentra)
set(CPACK_PACKAGE_VENDOR "the Quentra developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert EpiData notes files into tables for spreadsheets and statistics")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The texts beside the programs, with CR LF line ends: the user guide as
  # README.txt (plain text for Notepad; README.md is Markdown for the
  # source's readers), the licence, the converter's manual as plain text,
  # and the notices of the libraries linked into the programs. The sources
  # keep LF, as every text in git does; the manual is rendered in UTF-8,
  # without hyphenation.
  set(texts ${PROJECT_BINARY_DIR}/package-texts)
  set(crlf ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake)
  find_program(QUENTRA_GROFF groff REQUIRED)
  configure_file(${PROJECT_SOURCE_DIR}/cli/quentra-convert.1 ${texts}/quentra-convert.1 @ONLY)
  add_custom_command(OUTPUT ${texts}/quentra-convert.plain
    COMMAND ${QUENTRA_GROFF} -man -rHY=0 -Tutf8 -P-cbou ${texts}/quentra-convert.1 > ${texts}/quentra-convert.plain
    DEPENDS ${texts}/quentra-convert.1)
  set(windows_texts)
  foreach(pair IN ITEMS "${PROJECT_SOURCE_DIR}/docs/user-guide.txt|README.txt"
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

  set(CPACK_GENERATOR External)
  set(CPACK_SYSTEM_NAME windows-x64)
  set(CPACK_PACKAGE_FILE_NAME quentra-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/windows/packages.cmake)
  # For packaging/windows/packages.cmake: the installers' sources, their
  # icon, publisher and help link.
  set(CPACK_QUENTRA_WXS ${PROJECT_SOURCE_DIR}/packaging/windows/quentra.wxs.in)
  set(CPACK_QUENTRA_ICON ${PROJECT_SOURCE_DIR}/win32/quentra.ico)
  set(CPACK_QUENTRA_PUBLISHER "${CPACK_PACKAGE_VENDOR}")
  set(CPACK_QUENTRA_HOMEPAGE "${QUENTRA_HOMEPAGE}")
  set(CPACK_QUENTRA_NSI ${PROJECT_SOURCE_DIR}/packaging/windows/setup.nsi)
  include(CPack)
endif()
