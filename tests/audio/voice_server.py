#!/usr/bin/python3
"""A stand-in pronunciation service on 127.0.0.1 for the audio tests.

GET /dictvoice?type=2&audio=WORD answers with the file VOICES/<hex of the
UTF-8 word>.mp3, or VOICES/default.mp3 when there is none. Every request is
logged as one JSON line in LOG (raw path, headers, monotonic time). Every
reply sets a cookie, so a client that keeps cookies shows it in the log.

The plan file (JSON) changes what request number N (1-based) gets:
  {"status": {"N": 404}, "broken": [N], "hang": [N], "redirect": true}
redirect: every /dictvoice request is first sent to /final/... with 302.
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
    broken = set(plan.get("broken", []))
    hang = set(plan.get("hang", []))
    redirect = plan.get("redirect", False)
    lock = threading.Lock()
    counter = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def do_GET(self):
            parsed = urllib.parse.urlsplit(self.path)
            if redirect and parsed.path == "/dictvoice":
                self.log_request_line(counted=False)
                self.send_response(302)
                self.send_header("Location", "/final" + self.path)
                self.send_header("Set-Cookie", "hop=1; Path=/")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            n = self.log_request_line(counted=True)
            if n in hang:
                time.sleep(30)
                return
            status = statuses.get(n, 200)
            query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
            word = query.get("audio", [""])[0]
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
            if n in broken:
                self.wfile.write(body[: len(body) // 3])
                self.wfile.flush()
                self.close_connection = True
                return
            self.wfile.write(body)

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
