/* Checks the iconv of the Windows build under Wine; prints "N passed, N failed". */
#include "iconv.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

static int passed, failed;

static void check(int ok, const char *what)
{
    if (ok) {
        passed++;
    } else {
        failed++;
        printf("FAIL: %s\n", what);
    }
}

/* Converts `in` whole; returns the output length, or -errno. */
static long convert(const char *to, const char *from, const char *in, size_t inlen, char *out,
                    size_t outlen, size_t *consumed)
{
    iconv_t cd = iconv_open(to, from);
    char *ip = (char *)in, *op = out;
    size_t il = inlen, ol = outlen;
    size_t r;
    if (cd == (iconv_t)-1)
        return -1000;
    r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (consumed)
        *consumed = inlen - il;
    return r == (size_t)-1 ? -errno : (long)(op - out);
}

int main(void)
{
    char out[64];
    size_t used;
    long n;
    /* GBK "中文" and a two-byte character split at the end. */
    n = convert("UTF-8", "CP936", "\xd6\xd0\xce\xc4", 4, out, sizeof out, NULL);
    check(n == 6 && !memcmp(out, "\xe4\xb8\xad\xe6\x96\x87", 6), "CP936 to UTF-8");
    n = convert("UTF-8", "CP936", "a\xd6", 2, out, sizeof out, &used);
    check(n == -EINVAL && used == 1, "CP936 cut character is EINVAL after the whole ones");
    /* Windows-1252 0x80 is the euro sign; MacRoman 0x8E is e acute. */
    n = convert("UTF-8", "CP1252", "\x80", 1, out, sizeof out, NULL);
    check(n == 3 && !memcmp(out, "\xe2\x82\xac", 3), "CP1252 euro");
    n = convert("UTF-8", "MacRoman", "\x8e", 1, out, sizeof out, NULL);
    check(n == 2 && !memcmp(out, "\xc3\xa9", 2), "MacRoman e acute");
    /* UTF-16 both ways, with a surrogate pair (U+1F600). */
    n = convert("UTF-8", "UTF-16LE", "A\0\x3d\xd8\x00\xde", 6, out, sizeof out, NULL);
    check(n == 5 && !memcmp(out, "A\xf0\x9f\x98\x80", 5), "UTF-16LE pair to UTF-8");
    n = convert("UTF-16BE", "UTF-8", "A\xf0\x9f\x98\x80", 5, out, sizeof out, NULL);
    check(n == 6 && !memcmp(out, "\0A\xd8\x3d\xde\x00", 6), "UTF-8 to UTF-16BE pair");
    n = convert("UTF-8", "UTF-16LE", "\x00\xdc", 2, out, sizeof out, NULL);
    check(n == -EILSEQ, "lone low surrogate is EILSEQ");
    /* Errors stop before the character and report how far it got. */
    n = convert("UTF-8", "UTF-8", "ab\xc0\xafz", 5, out, sizeof out, &used);
    check(n == -EILSEQ && used == 2, "overlong UTF-8 is EILSEQ");
    n = convert("UTF-8", "CP936", "\xd6\xd0\xce\xc4", 4, out, 4, &used);
    check(n == -E2BIG && used == 2, "E2BIG keeps the characters that fitted");
    n = convert("CP936", "UTF-8", "\xc3\xa7", 2, out, sizeof out, NULL);
    check(n == -EILSEQ, "c cedilla has no GBK form");
    n = convert("ASCII", "UTF-8", "\xc3\xa7", 2, out, sizeof out, NULL);
    check(n == -EILSEQ, "ASCII holds no c cedilla");
    check(iconv_open("UTF-8", "NO-SUCH") == (iconv_t)-1 && errno == EINVAL, "unknown name refused");
    printf("%d passed, %d failed\n", passed, failed);
    return failed != 0;
}
