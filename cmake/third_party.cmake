# SPDX-License-Identifier: MIT
# The output-format libraries for a Windows build, compiled from pinned
# upstream source archives: Debian ships libxlsxwriter and ReadStat for Linux
# only. QUENTRA_THIRD_PARTY_DIR names the folder that holds the archives; each
# is checked against its SHA-256 before it is unpacked into the build tree and
# built static, exactly as released. zlib is MinGW-w64's static libz.a
# (Debian's libz-mingw-w64-dev), so the programs need no zlib1.dll.
#
# Defines the targets xlsxwriter and quentra_readstat.

set(QUENTRA_XLSXWRITER_ARCHIVE libxlsxwriter-1.1.4.tar.gz)
set(QUENTRA_XLSXWRITER_SHA256 fc70f8e2003545b090aff1b7a3dce0e80d6af96b1d58173d17dc69f3f9f97807)
set(QUENTRA_READSTAT_ARCHIVE ReadStat-1.1.8.tar.gz)
set(QUENTRA_READSTAT_SHA256 72baa0d4d9f5e30e856250e2e955a26923ea42ef1efcc791218ff47875cd9de1)

set(QUENTRA_THIRD_PARTY_BUILD ${CMAKE_BINARY_DIR}/third_party)

# Unpacks ARCHIVE from QUENTRA_THIRD_PARTY_DIR into the build tree once its
# checksum is right; a folder unpacked from the same archive before is kept.
# Sets OUT_DIR to the folder the archive holds.
function(quentra_unpack archive sha256 folder out_dir)
  set(path ${QUENTRA_THIRD_PARTY_DIR}/${archive})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} not found: QUENTRA_THIRD_PARTY_DIR must name the folder of the "
                        "pinned source archives (see docs/cross-building.md, \"Every format on Windows\")")
  endif()
  file(SHA256 ${path} actual)
  if(NOT actual STREQUAL sha256)
    message(FATAL_ERROR "${path}: SHA-256 ${actual}, expected ${sha256}: not the pinned archive")
  endif()
  set(stamp ${QUENTRA_THIRD_PARTY_BUILD}/${folder}.sha256)
  set(unpacked "")
  if(EXISTS ${stamp})
    file(READ ${stamp} unpacked)
  endif()
  if(NOT unpacked STREQUAL sha256 OR NOT IS_DIRECTORY ${QUENTRA_THIRD_PARTY_BUILD}/${folder})
    file(REMOVE_RECURSE ${QUENTRA_THIRD_PARTY_BUILD}/${folder})
    file(MAKE_DIRECTORY ${QUENTRA_THIRD_PARTY_BUILD})
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf ${path}
                    WORKING_DIRECTORY ${QUENTRA_THIRD_PARTY_BUILD} RESULT_VARIABLE failed)
    if(failed OR NOT IS_DIRECTORY ${QUENTRA_THIRD_PARTY_BUILD}/${folder})
      message(FATAL_ERROR "${path} did not unpack into ${folder}")
    endif()
    file(WRITE ${stamp} ${sha256})
  endif()
  message(STATUS "${archive}: checksum right, unpacked in ${QUENTRA_THIRD_PARTY_BUILD}/${folder}")
  set(${out_dir} ${QUENTRA_THIRD_PARTY_BUILD}/${folder} PARENT_SCOPE)
endfunction()

enable_language(C)

# zlib, static: CMake's own search would take the import library libz.dll.a.
find_library(QUENTRA_ZLIB_STATIC NAMES libz.a)
find_path(QUENTRA_ZLIB_INCLUDE zlib.h)
if(NOT QUENTRA_ZLIB_STATIC OR NOT QUENTRA_ZLIB_INCLUDE)
  message(FATAL_ERROR "MinGW-w64's static zlib not found (Debian package libz-mingw-w64-dev)")
endif()
set(ZLIB_LIBRARY ${QUENTRA_ZLIB_STATIC} CACHE FILEPATH "zlib for libxlsxwriter: static" FORCE)
set(ZLIB_INCLUDE_DIR ${QUENTRA_ZLIB_INCLUDE} CACHE PATH "zlib's headers" FORCE)

# libxlsxwriter with its own build, its defaults (bundled minizip, md5 and
# tmpfileplus), static. Left out of "all" and of the install: only what
# links it is built, and nothing of it is installed.
quentra_unpack(${QUENTRA_XLSXWRITER_ARCHIVE} ${QUENTRA_XLSXWRITER_SHA256} libxlsxwriter-1.1.4 xlsxwriter_dir)
set(BUILD_SHARED_LIBS OFF)
add_subdirectory(${xlsxwriter_dir} ${QUENTRA_THIRD_PARTY_BUILD}/libxlsxwriter-build EXCLUDE_FROM_ALL)
# Its warnings are upstream's business, not this project's.
target_compile_options(xlsxwriter PRIVATE -w)

# ReadStat has no CMake build: its Stata and SPSS writers and what they use.
# Built as Debian builds it, with zlib (SPSS's compressed variant).
quentra_unpack(${QUENTRA_READSTAT_ARCHIVE} ${QUENTRA_READSTAT_SHA256} ReadStat-1.1.8 readstat_dir)
set(readstat_src ${readstat_dir}/src)
set(readstat_sources
  ${readstat_src}/CKHashTable.c
  ${readstat_src}/readstat_bits.c
  ${readstat_src}/readstat_convert.c
  ${readstat_src}/readstat_error.c
  ${readstat_src}/readstat_malloc.c
  ${readstat_src}/readstat_value.c
  ${readstat_src}/readstat_variable.c
  ${readstat_src}/readstat_writer.c
  ${readstat_src}/spss/readstat_sav_compress.c
  ${readstat_src}/spss/readstat_sav_write.c
  ${readstat_src}/spss/readstat_spss.c
  ${readstat_src}/spss/readstat_spss_parse.c
  ${readstat_src}/spss/readstat_zsav_compress.c
  ${readstat_src}/spss/readstat_zsav_write.c
  ${readstat_src}/stata/readstat_dta.c
  ${readstat_src}/stata/readstat_dta_write.c
)
add_library(quentra_readstat STATIC ${readstat_sources} ${CMAKE_CURRENT_LIST_DIR}/iconv_stub/iconv.c)
# <iconv.h> is our stub: the writers never convert text (MinGW-w64 has no
# iconv), and a conversion asked for is refused.
target_include_directories(quentra_readstat
  PUBLIC ${readstat_src}
  PRIVATE ${CMAKE_CURRENT_LIST_DIR}/iconv_stub ${QUENTRA_ZLIB_INCLUDE})
target_compile_definitions(quentra_readstat PRIVATE HAVE_ZLIB=1)
target_link_libraries(quentra_readstat PRIVATE ${QUENTRA_ZLIB_STATIC})
set_source_files_properties(${readstat_sources} PROPERTIES COMPILE_OPTIONS -w)
