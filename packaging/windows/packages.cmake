# SPDX-License-Identifier: MIT
# Run by CPack's External generator once the files are staged: fills in
# quentra.wxs.in and builds the installer for administrators (per machine,
# silent) with wixl, builds the setup for users (per user, with pages) from
# setup.nsi with makensis, and zips the files in one folder, Quentra-VERSION
# (CPack's own ZIP generator names the top folder as the archive).
find_program(WIXL wixl REQUIRED)
find_program(MSIBUILD msibuild REQUIRED)
find_program(MAKENSIS makensis REQUIRED)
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
# Apps & Features' size: the staged files' bytes, in KiB, each rounded up.
set(SIZE_KIB 0)
file(GLOB staged "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
  file(SIZE "${file}" bytes)
  math(EXPR SIZE_KIB "${SIZE_KIB} + (${bytes} + 1023) / 1024")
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
# The folder's custom action runs at once (type 51, set a property), not
# in the script, where wixl puts every custom action (quentra.wxs.in).
execute_process(COMMAND "${MSIBUILD}" "${msi}" -q
    "UPDATE `CustomAction` SET `Type` = 51 WHERE `Action` = 'SetInstallLocation'"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "msibuild could not make SetInstallLocation immediate in ${msi}")
endif()

# The setup; makensis names the staged files from its own folder.
set(setup "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}-setup.exe")
execute_process(COMMAND "${MAKENSIS}" -V2 -NOCD
    "-DVERSION=${CPACK_PACKAGE_VERSION}" "-DSTAGING=${CPACK_TEMPORARY_DIRECTORY}"
    "-DICON=${CPACK_QUENTRA_ICON}" "-DPUBLISHER=${CPACK_QUENTRA_PUBLISHER}"
    "-DHOMEPAGE=${CPACK_QUENTRA_HOMEPAGE}" "-DOUTFILE=${setup}" "${CPACK_QUENTRA_NSI}"
  WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "makensis could not build ${setup}")
endif()

# The zip: the staged files in one folder, so that unpacking puts nothing
# loose beside the user's other files.
set(top "Quentra-${CPACK_PACKAGE_VERSION}")
set(zip "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip")
file(REMOVE_RECURSE "${CPACK_TOPLEVEL_DIRECTORY}/zip")
file(COPY "${CPACK_TEMPORARY_DIRECTORY}/" DESTINATION "${CPACK_TOPLEVEL_DIRECTORY}/zip/${top}")
file(REMOVE "${zip}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip "${top}"
  WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}/zip" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not zip ${zip}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${msi};${setup};${zip}")
