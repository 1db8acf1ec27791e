# SPDX-License-Identifier: MIT
# Runs at install time, after the desktop files are in place; quentra_datadir
# is the data folder below the install prefix.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
foreach(update IN ITEMS "update-mime-database;mime" "update-desktop-database;applications")
  list(GET update 0 tool)
  list(GET update 1 folder)
  unset(quentra_update_tool)
  find_program(quentra_update_tool ${tool} NO_CACHE)
  if(quentra_update_tool)
    message(STATUS "Updating: ${CMAKE_INSTALL_PREFIX}/${quentra_datadir}/${folder}")
    execute_process(COMMAND ${quentra_update_tool} "${CMAKE_INSTALL_PREFIX}/${quentra_datadir}/${folder}")
  endif()
endforeach()
