#!/usr/bin/python3
"""A stand-in resource search service on 127.0.0.1 for scripts/windows-check.sh:
every request gets the same JSON reply as the CLI suite's search hits case
(tests/cli/tst_cli_search.cpp). Prints the port on the first line."""

import http.server
import sys

REPLY = ('{"data":{"result":[{"title":"<em>英语</em>教程 &amp; 练习.pdf",'
         '"url":"https://pan.example/s/1"},{"title":"b"},'
         '{"title":"c","url":"u3"}]}}').encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        if length:
            self.rfile.read(length)
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(REPLY)))
        self.end_headers()
        self.wfile.write(REPLY)

    do_GET = answer
    do_POST = answer


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.timeout = 1
# Stops by itself after ten minutes.
import time
end = time.monotonic() + 600
while time.monotonic() < end:
    server.handle_request()
