/* iconv over MultiByteToWideChar/WideCharToMultiByte, one character at a
 * time so that E2BIG, EILSEQ and EINVAL stop exactly before the character
 * that caused them, as POSIX asks. */
#include "iconv.h"
#include "localcharset.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum kind { K_UTF8, K_UTF16LE, K_UTF16BE, K_ASCII, K_CODEPAGE };

struct side {
    enum kind kind;
    UINT cp;
};

struct converter {
    struct side from, to;
};

static int parse_name(const char *name, struct side *s)
{
    char n[64];
    size_t i;
    for (i = 0; name[i] && name[i] != '/' && i + 1 < sizeof n; i++)
        n[i] = (char)(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
    n[i] = 0;
    s->cp = 0;
    if (!strcmp(n, "UTF-8") || !strcmp(n, "UTF8")) {
        s->kind = K_UTF8;
    } else if (!strcmp(n, "UTF-16LE") || !strcmp(n, "UCS-2LE")) {
        s->kind = K_UTF16LE;
    } else if (!strcmp(n, "UTF-16BE") || !strcmp(n, "UCS-2BE")) {
        s->kind = K_UTF16BE;
    } else if (!strcmp(n, "ASCII") || !strcmp(n, "US-ASCII")) {
        s->kind = K_ASCII;
    } else if (!strcmp(n, "MACROMAN") || !strcmp(n, "MACINTOSH")) {
        s->kind = K_CODEPAGE;
        s->cp = 10000;
    } else if (!strcmp(n, "ISO-8859-1") || !strcmp(n, "LATIN1")) {
        s->kind = K_CODEPAGE;
        s->cp = 28591;
    } else {
        const char *digits = NULL;
        char *end;
        unsigned long cp;
        if (!strncmp(n, "CP", 2))
            digits = n + 2;
        else if (!strncmp(n, "WINDOWS-", 8))
            digits = n + 8;
        if (!digits || !*digits)
            return 0;
        cp = strtoul(digits, &end, 10);
        if (*end || cp == 0 || cp > 65535 || !IsValidCodePage((UINT)cp))
            return 0;
        s->kind = K_CODEPAGE;
        s->cp = (UINT)cp;
    }
    return 1;
}

iconv_t iconv_open(const char *tocode, const char *fromcode)
{
    struct converter c;
    struct converter *p;
    if (!parse_name(tocode, &c.to) || !parse_name(fromcode, &c.from)) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    p = (struct converter *)malloc(sizeof *p);
    if (!p) {
        errno = ENOMEM;
        return (iconv_t)-1;
    }
    *p = c;
    return p;
}

int iconv_close(iconv_t cd)
{
    free(cd);
    return 0;
}

/* Reads one character: returns the bytes used, 0 when the input ends inside
 * a character (EINVAL), -1 for an invalid sequence (EILSEQ). */
static int decode(const struct side *s, const unsigned char *in, size_t left, unsigned *out)
{
    switch (s->kind) {
    case K_ASCII:
        if (in[0] >= 0x80)
            return -1;
        *out = in[0];
        return 1;
    case K_UTF8: {
        unsigned c = in[0], min;
        int n, i;
        if (c < 0x80) { *out = c; return 1; }
        if (c >= 0xC2 && c <= 0xDF) { n = 2; c &= 0x1F; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { n = 3; c &= 0x0F; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { n = 4; c &= 0x07; min = 0x10000; }
        else return -1;
        for (i = 1; i < n; i++) {
            if ((size_t)i >= left)
                return 0;
            if ((in[i] & 0xC0) != 0x80)
                return -1;
            c = (c << 6) | (in[i] & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return -1;
        *out = c;
        return n;
    }
    case K_UTF16LE:
    case K_UTF16BE: {
        unsigned u, v;
        int le = s->kind == K_UTF16LE;
        if (left < 2)
            return 0;
        u = le ? (unsigned)(in[0] | in[1] << 8) : (unsigned)(in[0] << 8 | in[1]);
        if (u < 0xD800 || u > 0xDFFF) { *out = u; return 2; }
        if (u >= 0xDC00)
            return -1;
        if (left < 4)
            return 0;
        v = le ? (unsigned)(in[2] | in[3] << 8) : (unsigned)(in[2] << 8 | in[3]);
        if (v < 0xDC00 || v > 0xDFFF)
            return -1;
        *out = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
        return 4;
    }
    case K_CODEPAGE: {
        WCHAR w[2];
        int n = IsDBCSLeadByteEx(s->cp, in[0]) ? 2 : 1, got;
        if ((size_t)n > left)
            return 0;
        got = MultiByteToWideChar(s->cp, MB_ERR_INVALID_CHARS, (LPCCH)in, n, w, 2);
        if (got == 1) {
            *out = w[0];
        } else if (got == 2 && w[0] >= 0xD800 && w[0] < 0xDC00) {
            *out = 0x10000 + ((w[0] - 0xD800u) << 10) + (w[1] - 0xDC00u);
        } else {
            return -1;
        }
        return n;
    }
    }
    return -1;
}

/* Writes one character into buf (at least 8 bytes): returns its length, or
 * -1 when the target cannot hold it. */
static int encode(const struct side *s, unsigned c, unsigned char *buf)
{
    switch (s->kind) {
    case K_ASCII:
        if (c >= 0x80)
            return -1;
        buf[0] = (unsigned char)c;
        return 1;
    case K_UTF8:
        if (c < 0x80) { buf[0] = (unsigned char)c; return 1; }
        if (c < 0x800) {
            buf[0] = (unsigned char)(0xC0 | c >> 6);
            buf[1] = (unsigned char)(0x80 | (c & 0x3F));
            return 2;
        }
        if (c < 0x10000) {
            buf[0] = (unsigned char)(0xE0 | c >> 12);
            buf[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
            buf[2] = (unsigned char)(0x80 | (c & 0x3F));
            return 3;
        }
        buf[0] = (unsigned char)(0xF0 | c >> 18);
        buf[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
        buf[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        buf[3] = (unsigned char)(0x80 | (c & 0x3F));
        return 4;
    case K_UTF16LE:
    case K_UTF16BE: {
        unsigned units[2];
        int n = 1, i;
        if (c >= 0x10000) {
            units[0] = 0xD800 + ((c - 0x10000) >> 10);
            units[1] = 0xDC00 + ((c - 0x10000) & 0x3FF);
            n = 2;
        } else {
            units[0] = c;
        }
        for (i = 0; i < n; i++) {
            unsigned char lo = (unsigned char)(units[i] & 0xFF), hi = (unsigned char)(units[i] >> 8);
            buf[2 * i] = s->kind == K_UTF16LE ? lo : hi;
            buf[2 * i + 1] = s->kind == K_UTF16LE ? hi : lo;
        }
        return 2 * n;
    }
    case K_CODEPAGE: {
        WCHAR w[2];
        int n = 1, got;
        BOOL lossy = FALSE;
        if (c >= 0x10000) {
            w[0] = (WCHAR)(0xD800 + ((c - 0x10000) >> 10));
            w[1] = (WCHAR)(0xDC00 + ((c - 0x10000) & 0x3FF));
            n = 2;
        } else {
            w[0] = (WCHAR)c;
        }
        got = WideCharToMultiByte(s->cp, WC_NO_BEST_FIT_CHARS, w, n, (LPSTR)buf, 8, NULL, &lossy);
        if (got <= 0 || lossy)
            return -1;
        return got;
    }
    }
    return -1;
}

size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft)
{
    const struct converter *c = (const struct converter *)cd;
    if (!inbuf || !*inbuf)
        return 0; /* stateless: nothing to reset or flush */
    while (*inbytesleft > 0) {
        unsigned code = 0;
        unsigned char tmp[8];
        int used = decode(&c->from, (const unsigned char *)*inbuf, *inbytesleft, &code), len;
        if (used == 0) {
            errno = EINVAL;
            return (size_t)-1;
        }
        if (used < 0) {
            errno = EILSEQ;
            return (size_t)-1;
        }
        len = encode(&c->to, code, tmp);
        if (len < 0) {
            errno = EILSEQ;
            return (size_t)-1;
        }
        if ((size_t)len > *outbytesleft) {
            errno = E2BIG;
            return (size_t)-1;
        }
        memcpy(*outbuf, tmp, (size_t)len);
        *outbuf += len;
        *outbytesleft -= (size_t)len;
        *inbuf += used;
        *inbytesleft -= (size_t)used;
    }
    return 0;
}

const char *locale_charset(void)
{
    static char name[16];
    snprintf(name, sizeof name, "CP%u", GetACP());
    return name;
}
