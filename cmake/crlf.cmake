# SPDX-License-Identifier: MIT
# cmake -DIN=FILE -DOUT=FILE -P crlf.cmake: copies a text file with CR LF
# line ends, for the Windows packages.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
