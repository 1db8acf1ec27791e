# SPDX-License-Identifier: MIT
# Run by CPack's External generator once the files are staged: fills in
# quentra.wxs.in and builds the installer with wixl, beside the zip.
find_program(WIXL wixl REQUIRED)
# wixl takes the files' names relative to the .wxs file's folder.
file(RELATIVE_PATH STAGING "${CPACK_TOPLEVEL_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}")
if(STAGING STREQUAL "")
  set(STAGING .)
endif()
foreach(file quentra.exe quentra-convert.exe README.txt LICENSE.txt quentra-convert.txt THIRD-PARTY-NOTICES.txt)
  if(NOT EXISTS "${CPACK_TEMPORARY_DIRECTORY}/${file}")
    message(FATAL_ERROR "${file} is not among the staged files in ${CPACK_TEMPORARY_DIRECTORY}")
  endif()
endforeach()
file(COPY "${CPACK_QUENTRA_ICON}" DESTINATION "${CPACK_TOPLEVEL_DIRECTORY}")
get_filename_component(ICON "${CPACK_QUENTRA_ICON}" NAME)
set(wxs "${CPACK_TOPLEVEL_DIRECTORY}/quentra.wxs")
configure_file("${CPACK_QUENTRA_WXS}" "${wxs}" @ONLY)
set(msi "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi")
execute_process(COMMAND "${WIXL}" --arch x64 -o "${msi}" "${wxs}"
  WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "wixl could not build ${msi}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${msi}")
