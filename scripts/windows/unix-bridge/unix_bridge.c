/* A Windows stand-in for a Unix tool, for the engine suites under Wine.
 *
 * The suites make their fixtures and check their files with Unix tools
 * (/usr/bin/python3, iconv, espeak-ng, lame, ffmpeg...). Wine starts a Unix
 * program from a Windows one, but gives it a process handle that never
 * signals and no exit code, and passes Windows paths through unchanged, so a
 * suite waits for ever. A copy of this program, named as the tool
 * (python3.exe, iconv.exe...), asks unix_bridge_server.py, which runs on the
 * Linux side, to run the tool with its arguments in its working folder, and
 * relays standard input, output, error and the exit code.
 *
 * The server's port is in LEXMORA_UNIX_BRIDGE. Frames both ways:
 * one byte channel, four bytes length (little-endian), the bytes.
 *   to the server:   'h' header (JSON: program, argv, cwd), 'i' input
 *                    (empty: end of input)
 *   from the server: 'o' output, 'e' error, 'x' exit code (four bytes)
 */
#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static SOCKET bridge = INVALID_SOCKET;

static void fail(const char *what)
{
    fprintf(stderr, "unix-bridge: %s\n", what);
    ExitProcess(125);
}

static int send_all(const char *data, int n)
{
    while (n > 0) {
        int sent = send(bridge, data, n, 0);
        if (sent <= 0)
            return 0;
        data += sent;
        n -= sent;
    }
    return 1;
}

static int send_frame(char channel, const char *data, unsigned n)
{
    char head[5] = {channel, (char)(n & 0xff), (char)((n >> 8) & 0xff), (char)((n >> 16) & 0xff),
                    (char)((n >> 24) & 0xff)};
    return send_all(head, 5) && (n == 0 || send_all(data, (int)n));
}

static int recv_all(char *data, int n)
{
    while (n > 0) {
        int got = recv(bridge, data, n, 0);
        if (got <= 0)
            return 0;
        data += got;
        n -= got;
    }
    return 1;
}

/* A growing byte buffer for the JSON header. */
struct buffer {
    char *data;
    size_t size, capacity;
};

static void put(struct buffer *b, const char *s, size_t n)
{
    if (b->size + n + 1 > b->capacity) {
        b->capacity = (b->size + n + 1) * 2;
        b->data = realloc(b->data, b->capacity);
        if (!b->data)
            fail("out of memory");
    }
    memcpy(b->data + b->size, s, n);
    b->size += n;
    b->data[b->size] = 0;
}

/* A wide string as a JSON string in UTF-8. */
static void put_json_string(struct buffer *b, const wchar_t *w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, NULL, 0, NULL, NULL);
    char *utf8 = malloc(n > 0 ? n : 1);
    if (!utf8)
        fail("out of memory");
    WideCharToMultiByte(CP_UTF8, 0, w, -1, utf8, n, NULL, NULL);
    put(b, "\"", 1);
    for (const unsigned char *p = (const unsigned char *)utf8; *p; ++p) {
        char esc[8];
        if (*p == '"' || *p == '\\') {
            esc[0] = '\\';
            esc[1] = (char)*p;
            put(b, esc, 2);
        } else if (*p < 0x20) {
            snprintf(esc, sizeof esc, "\\u%04x", *p);
            put(b, esc, 6);
        } else {
            put(b, (const char *)p, 1);
        }
    }
    put(b, "\"", 1);
    free(utf8);
}

/* Standard input to the server until it ends. */
static DWORD WINAPI relay_input(LPVOID unused)
{
    (void)unused;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char block[65536];
    DWORD got;
    while (in != NULL && in != INVALID_HANDLE_VALUE && ReadFile(in, block, sizeof block, &got, NULL) &&
           got > 0) {
        if (!send_frame('i', block, got))
            return 0;
    }
    send_frame('i', NULL, 0);
    return 0;
}

static void write_out(DWORD which, const char *data, DWORD n)
{
    HANDLE h = GetStdHandle(which);
    DWORD written;
    while (n > 0 && h != NULL && h != INVALID_HANDLE_VALUE && WriteFile(h, data, n, &written, NULL)) {
        data += written;
        n -= written;
    }
}

int wmain(int argc, wchar_t **argv)
{
    char port_text[16];
    DWORD len = GetEnvironmentVariableA("LEXMORA_UNIX_BRIDGE", port_text, sizeof port_text);
    if (len == 0 || len >= sizeof port_text)
        fail("LEXMORA_UNIX_BRIDGE (the bridge server's port) is not set");

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        fail("no Winsock");
    bridge = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    struct sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons((unsigned short)atoi(port_text));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bridge == INVALID_SOCKET || connect(bridge, (struct sockaddr *)&to, sizeof to) != 0)
        fail("cannot reach the bridge server");

    wchar_t self[32768], cwd[32768];
    GetModuleFileNameW(NULL, self, 32768);
    GetCurrentDirectoryW(32768, cwd);
    struct buffer header = {0};
    put(&header, "{\"program\":", 11);
    put_json_string(&header, self);
    put(&header, ",\"cwd\":", 7);
    put_json_string(&header, cwd);
    put(&header, ",\"argv\":[", 9);
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            put(&header, ",", 1);
        put_json_string(&header, argv[i]);
    }
    put(&header, "]}", 2);
    if (!send_frame('h', header.data, (unsigned)header.size))
        fail("the bridge server closed the connection");

    if (!CreateThread(NULL, 0, relay_input, NULL, 0, NULL))
        fail("cannot start the input thread");

    for (;;) {
        unsigned char head[5];
        if (!recv_all((char *)head, 5))
            fail("the bridge server closed the connection");
        unsigned n = head[1] | head[2] << 8 | head[3] << 16 | (unsigned)head[4] << 24;
        char *data = malloc(n ? n : 1);
        if (!data || !recv_all(data, (int)n))
            fail("the bridge server closed the connection");
        if (head[0] == 'o') {
            write_out(STD_OUTPUT_HANDLE, data, n);
        } else if (head[0] == 'e') {
            write_out(STD_ERROR_HANDLE, data, n);
        } else if (head[0] == 'x' && n == 4) {
            unsigned code = (unsigned char)data[0] | (unsigned char)data[1] << 8 |
                            (unsigned char)data[2] << 16 | (unsigned)(unsigned char)data[3] << 24;
            ExitProcess(code);
        }
        free(data);
    }
}
