# SPDX-License-Identifier: MIT
# The version lives in the project() line only. Every program includes
# quentra_version.h, made here from it; the Windows resources, the manual
# pages and the AppStream file are made from it the same way.
configure_file(${CMAKE_CURRENT_LIST_DIR}/quentra_version.h.in
  ${PROJECT_BINARY_DIR}/generated/quentra_version.h @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
# The day of the release, for the manual pages and the AppStream file.
set(QUENTRA_RELEASE_DATE 2026-12-15)
configure_file(${CMAKE_CURRENT_LIST_DIR}/quentra_convert_version.h.in
  ${PROJECT_BINARY_DIR}/generated/quentra_convert_version.h @ONLY)

# Windows: the resource of a program (its icon, version and manifest), made
# from win32/quentra.rc.in and win32/quentra.manifest.in; the file's name is
# left in the variable named by OUT.
function(quentra_windows_resource OUT program assembly description)
  set(QUENTRA_RC_PROGRAM ${program})
  set(QUENTRA_RC_ASSEMBLY ${assembly})
  set(QUENTRA_RC_DESCRIPTION ${description})
  set(QUENTRA_RC_ICON ${PROJECT_SOURCE_DIR}/win32/quentra.ico)
  set(QUENTRA_RC_MANIFEST ${PROJECT_BINARY_DIR}/generated/${program}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/win32/quentra.manifest.in ${QUENTRA_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/win32/quentra.rc.in ${PROJECT_BINARY_DIR}/generated/${program}.rc @ONLY)
  set_source_files_properties(${PROJECT_BINARY_DIR}/generated/${program}.rc PROPERTIES
    OBJECT_DEPENDS "${QUENTRA_RC_ICON};${QUENTRA_RC_MANIFEST}")
  set(${OUT} ${PROJECT_BINARY_DIR}/generated/${program}.rc PARENT_SCOPE)
endfunction()

# A manual page: its .TH line names the version and the day of the
# release; installed compressed, as Debian wants it.
function(quentra_manual_page page)
  set(made ${PROJECT_BINARY_DIR}/generated/man/${page})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${page} ${made} @ONLY)
  add_custom_command(OUTPUT ${made}.gz
    COMMAND gzip -9nc ${made} > ${made}.gz
    DEPENDS ${made} VERBATIM)
  add_custom_target(manual-${page} ALL DEPENDS ${made}.gz)
  install(FILES ${made}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
