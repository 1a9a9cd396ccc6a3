#!/usr/bin/python3
"""A stand-in pronunciation service on 127.0.0.1 for the audio tests.

GET /dictvoice?type=2&audio=WORD answers with the file VOICES/<hex of the
UTF-8 word>.mp3, or VOICES/default.mp3 when there is none. Every request is
logged as one JSON line in LOG (raw path, headers, monotonic time). Every
reply sets a cookie, so a client that keeps cookies shows it in the log.

The plan file (JSON) changes what request number N (1-based) gets:
  {"status": {"N": 404}, "hang": [N], "redirect": true}
redirect: every /dictvoice request is first sent to /final/... with 302
(the 302 carries a short body of its own).
and what every request for a word gets, however often it is sent again:
  {"words": {"WORD": {"mode": MODE, ...}}}
  broken:    Content-Length 3 MiB, then 1 MiB, then the connection closes
  oversized: a chunked body of "bytes" bytes
  declared:  Content-Length "length", then "bytes" bytes, then the connection closes
  trickle:   Content-Length "length", one byte every "interval" seconds
  redirect:  302 to "location" ("self": the same address again)
Prints the port on the first line of standard output.
"""

import argparse
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--voices", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--plan", default="")
    args = parser.parse_args()
    plan = {}
    if args.plan:
        with open(args.plan, encoding="utf-8") as f:
            plan = json.load(f)
    statuses = {int(k): v for k, v in plan.get("status", {}).items()}
    hang = set(plan.get("hang", []))
    redirect = plan.get("redirect", False)
    words = plan.get("words", {})
    lock = threading.Lock()
    counter = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def handle(self):
            # The client may give up in the middle of a reply: that is what
            # several plans are for, and no reason for a traceback.
            try:
                super().handle()
            except (BrokenPipeError, ConnectionResetError):
                pass

        def do_GET(self):
            parsed = urllib.parse.urlsplit(self.path)
            if redirect and parsed.path == "/dictvoice":
                self.log_request_line(counted=False)
                self.send_response(302)
                self.send_header("Location", "/final" + self.path)
                self.send_header("Set-Cookie", "hop=1; Path=/")
                self.send_header("Content-Length", "5")
                self.end_headers()
                self.wfile.write(b"moved")
                return
            n = self.log_request_line(counted=True)
            if n in hang:
                time.sleep(30)
                return
            status = statuses.get(n, 200)
            query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
            word = query.get("audio", [""])[0]
            special = words.get(word)
            if special:
                self.special(special)
                return
            path = os.path.join(args.voices, word.encode("utf-8").hex() + ".mp3")
            if not os.path.exists(path):
                path = os.path.join(args.voices, "default.mp3")
            with open(path, "rb") as f:
                body = f.read() if status == 200 else b"not found"
            self.send_response(status)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("Set-Cookie", "session=%d; Path=/" % n)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def special(self, how):
            mode = how["mode"]
            if mode == "redirect":
                location = self.path if how["location"] == "self" else how["location"]
                self.send_response(302)
                self.send_header("Location", location)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            piece = b"\xff" * 65536
            if mode == "oversized":
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                left = how["bytes"]
                while left > 0:
                    chunk = piece[: min(left, len(piece))]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                    left -= len(chunk)
                self.wfile.write(b"0\r\n\r\n")
                return
            if mode == "trickle":
                self.send_header("Content-Length", str(how["length"]))
                self.end_headers()
                for _ in range(how["length"]):
                    self.wfile.write(b"\xff")
                    self.wfile.flush()
                    time.sleep(how["interval"])
                return
            # broken and declared: fewer bytes than announced, then the end.
            length = how.get("length", 3 << 20)
            sent = how.get("bytes", 1 << 20)
            self.send_header("Content-Length", str(length))
            self.end_headers()
            self.wfile.write(b"\xff" * sent)
            self.wfile.flush()
            self.close_connection = True

        def log_request_line(self, counted):
            with lock:
                if counted:
                    counter[0] += 1
                entry = {"n": counter[0] if counted else 0, "path": self.path,
                         "headers": {k: v for k, v in self.headers.items()},
                         "time": time.monotonic()}
                with open(args.log, "a", encoding="utf-8") as f:
                    f.write(json.dumps(entry, ensure_ascii=False) + "\n")
                return counter[0]

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
