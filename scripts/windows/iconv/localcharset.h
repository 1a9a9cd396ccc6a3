/* locale_charset for the Windows build: the ANSI code page, as "CPnnn". */
#ifndef LEXMORA_LOCALCHARSET_H
#define LEXMORA_LOCALCHARSET_H

#ifdef __cplusplus
extern "C" {
#endif

const char *locale_charset(void);

#ifdef __cplusplus
}
#endif

#endif
