/* iconv for the Windows build, over the Win32 code page functions: Debian
 * packages no iconv for MinGW. Enough for FreeXL and poppler-cpp: UTF-8,
 * UTF-16LE/BE, ASCII, CPnnn and WINDOWS-nnn code pages, MacRoman. */
#ifndef LEXMORA_ICONV_H
#define LEXMORA_ICONV_H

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
