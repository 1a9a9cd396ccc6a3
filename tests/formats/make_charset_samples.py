#!/usr/bin/python3
"""Writes each sample of tests/formats/detector_charsets.h in its charset,
with a Python codec or glibc's iconv (encoders we did not write).

  make_charset_samples.py FOLDER < samples.json
  samples.json: [{"name": "KOI8-R", "encoder": "python:koi8_r", "sample": "..."}, ...]
Writes FOLDER/NAME.txt for each.
"""

import json
import os
import subprocess
import sys

folder = sys.argv[1]
for case in json.load(sys.stdin):
    kind, _, codec = case["encoder"].partition(":")
    if kind == "python":
        data = case["sample"].encode(codec)
    else:
        data = subprocess.run(["iconv", "-f", "UTF-8", "-t", codec],
                              input=case["sample"].encode("utf-8"),
                              stdout=subprocess.PIPE, check=True).stdout
    with open(os.path.join(folder, case["name"] + ".txt"), "wb") as out:
        out.write(data)
