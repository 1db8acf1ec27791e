/* SPDX-License-Identifier: MIT */
/* The part of <iconv.h> that ReadStat's sources name, for a system without
   iconv (MinGW-w64). Only ReadStat's readers convert text, and this project
   uses its writers alone, so every conversion is refused: iconv_open fails
   with EINVAL, as for a pair of encodings it does not know. */
#ifndef QUENTRA_ICONV_STUB_H
#define QUENTRA_ICONV_STUB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *iconv_t;

iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
