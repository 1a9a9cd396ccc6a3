#!/usr/bin/python3
"""Runs Unix tools for Windows programs under Wine (see unix_bridge.c).

Listens on 127.0.0.1, prints its port on the first line. Each connection
names a tool by the stand-in's file name (python3.exe -> /usr/bin/python3),
its arguments and working folder; arguments that are Windows paths
("C:/users/...", "Z:\\work\\...", also after "name=") become the Unix paths
that Wine maps them to. The tool's output, error and exit code go back; if
the stand-in goes away first (killed), so does the tool.

  unix_bridge_server.py WINEPREFIX [LOG]
"""

import json
import os
import re
import shutil
import signal
import socketserver
import struct
import subprocess
import sys
import threading

PREFIX = sys.argv[1]
LOG = open(sys.argv[2], "a", encoding="utf-8") if len(sys.argv) > 2 else None
TOOL_PATH = "/usr/bin:/bin:/usr/sbin:/sbin"
DRIVE_PATH = re.compile(r"^([A-Za-z]):[\\/]")


def unix_path(path):
    """The Unix path of a Windows path on one of the prefix's drives."""
    drive = os.path.realpath(os.path.join(PREFIX, "dosdevices", path[0].lower() + ":"))
    parts = [p for p in re.split(r"[\\/]+", path[3:]) if p]
    here = drive
    for part in parts:
        step = os.path.join(here, part)
        if not os.path.exists(step) and os.path.isdir(here):
            # Windows names are case-insensitive; Wine finds them that way too.
            for entry in os.listdir(here):
                if entry.lower() == part.lower():
                    step = os.path.join(here, entry)
                    break
        here = step
    return here


def translate(arg):
    if DRIVE_PATH.match(arg):
        return unix_path(arg)
    name, eq, value = arg.partition("=")
    if eq and DRIVE_PATH.match(value):
        return name + "=" + unix_path(value)
    return arg


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_frame(sock):
    head = read_exact(sock, 5)
    if head is None:
        return None, None
    channel, n = head[:1], struct.unpack("<I", head[1:])[0]
    data = read_exact(sock, n) if n else b""
    return (channel, data) if data is not None else (None, None)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        channel, data = read_frame(sock)
        if channel != b"h":
            return
        header = json.loads(data.decode("utf-8"))
        lock = threading.Lock()

        def send(channel, data):
            with lock:
                try:
                    sock.sendall(channel + struct.pack("<I", len(data)) + data)
                except OSError:
                    pass

        name = re.split(r"[\\/]", header["program"])[-1]
        if name.lower().endswith(".exe"):
            name = name[:-4]
        program = shutil.which(name, path=TOOL_PATH)
        argv = [translate(a) for a in header["argv"]]
        cwd = translate(header["cwd"])
        if LOG:
            print(json.dumps({"run": [program or name] + argv, "cwd": cwd}, ensure_ascii=False),
                  file=LOG, flush=True)
        if program is None:
            send(b"e", ("unix-bridge: no tool %s in %s\n" % (name, TOOL_PATH)).encode())
            send(b"x", struct.pack("<I", 127))
            return
        try:
            child = subprocess.Popen([program] + argv, cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     start_new_session=True)
        except OSError as e:
            send(b"e", ("unix-bridge: %s: %s\n" % (program, e)).encode())
            send(b"x", struct.pack("<I", 126))
            return

        def relay_output(stream, channel):
            for chunk in iter(lambda: stream.read1(65536), b""):
                send(channel, chunk)

        def relay_input():
            while True:
                channel, data = read_frame(sock)
                if channel is None:
                    # The stand-in is gone: end the tool too.
                    if child.poll() is None:
                        os.killpg(child.pid, signal.SIGKILL)
                    return
                if channel == b"i" and data:
                    try:
                        child.stdin.write(data)
                        child.stdin.flush()
                    except OSError:
                        pass
                elif channel == b"i":
                    child.stdin.close()

        outputs = [threading.Thread(target=relay_output, args=(child.stdout, b"o")),
                   threading.Thread(target=relay_output, args=(child.stderr, b"e"))]
        for t in outputs:
            t.start()
        threading.Thread(target=relay_input, daemon=True).start()
        for t in outputs:
            t.join()
        code = child.wait()
        send(b"x", struct.pack("<I", code if code >= 0 else 128 - code))


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
