#!/usr/bin/python3
"""Writes the subtitle cases into the folder given as argument.

A two-hour SubRip file (multi-line cues, styling tags) written here, and
the same film as ASS and WebVTT written from it by FFmpeg; subtitles with
Windows line ends and a byte-order mark, in GBK and Big5 (iconv), and in
UTF-16. For every file, NAME.expected holds its lines (UTF-8, one a line).
"""
import os
import random
import subprocess
import sys

OUT = sys.argv[1]


def expect(name, lines):
    with open(os.path.join(OUT, name + ".expected"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def stamp(ms):
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)


def srt(cues, newline="\n"):
    blocks = []
    for i, (start, end, lines) in enumerate(cues):
        blocks.append(newline.join([str(i + 1), "%s --> %s" % (stamp(start), stamp(end))] + lines))
    return (newline * 2).join(blocks) + newline


# Two hours of dialogue: a cue every four seconds or so, a third of them on
# two lines, some in italics, bold or a coloured font.
rng = random.Random(23)
vocabulary = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
              for _ in range(3000)]
cues = []
expected = []
at = 1000
while at < 2 * 3600 * 1000:
    lines = []
    for _ in range(2 if rng.random() < 0.33 else 1):
        words = [rng.choice(vocabulary) for _ in range(rng.randint(3, 9))]
        plain = " ".join(words).capitalize() + rng.choice([".", "?", "!", ","])
        style = rng.random()
        if style < 0.1:
            marked = "<i>%s</i>" % plain
        elif style < 0.15:
            marked = "<b>%s</b>" % plain
        elif style < 0.2:
            marked = '<font color="#ffff00">%s</font>' % plain
        else:
            marked = plain
        lines.append(marked)
        expected.append(plain)
    length = rng.randint(1200, 3500)
    cues.append((at, at + length, lines))
    at += length + rng.randint(200, 1500)
write("two_hours.srt", srt(cues).encode("utf-8"))
for target in ("two_hours.ass", "two_hours.vtt"):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", os.path.join(OUT, "two_hours.srt"),
                    os.path.join(OUT, target)], check=True)
for name in ("two_hours.srt", "two_hours.ass", "two_hours.vtt"):
    expect(name, expected)

# Films with Chinese and English lines, long enough for the detector.
CHINESE = ["\u4f60\u597d\uff0c\u6731\u8fea\u3002", "\u6211\u4eec\u8d70\u5427\u3002",
           "\u4eca\u5929\u5929\u6c14\u5f88\u597d\u3002", "\u4f60\u5728\u5e72\u4ec0\u4e48\uff1f",
           "\u8fd9\u662f\u6211\u7684\u670b\u53cb\u3002", "\u6211\u4eec\u660e\u5929\u89c1\u3002",
           "\u8c22\u8c22\u4f60\u7684\u5e2e\u52a9\u3002", "\u522b\u62c5\u5fc3\uff0c\u4e00\u5207\u90fd\u4f1a\u597d\u7684\u3002"]
ENGLISH = ["Hello, Judy.", "Let's go.", "Nice weather today.", "What are you doing?",
           "This is my friend.", "See you tomorrow.", "Thanks for your help.",
           "Don't worry, it will be fine."]
BILINGUAL = []
BILINGUAL_LINES = []
for i in range(40):
    k = (i * 5) % len(CHINESE)
    english = ENGLISH[k] if i % 3 else "<i>%s</i>" % ENGLISH[k]
    BILINGUAL.append((1000 + 3000 * i, 3500 + 3000 * i, [CHINESE[k], english]))
    BILINGUAL_LINES += [CHINESE[k], ENGLISH[k]]


def iconv(text, code_page):
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", code_page], input=text.encode("utf-8"),
                          stdout=subprocess.PIPE, check=True).stdout


write("crlf_bom.srt", srt(BILINGUAL, "\r\n").encode("utf-8-sig"))
expect("crlf_bom.srt", BILINGUAL_LINES)
write("gbk.srt", iconv(srt(BILINGUAL, "\r\n"), "GBK"))
expect("gbk.srt", BILINGUAL_LINES)
# The same in traditional characters (those of the lines that differ).
TRADITIONAL = {"\u4eec": "\u5011", "\u8fd9": "\u9019", "\u89c1": "\u898b", "\u8c22": "\u8b1d",
               "\u5e2e": "\u5e6b", "\u522b": "\u5225", "\u62c5": "\u64d4", "\u4f1a": "\u6703",
               "\u6c14": "\u6c23", "\u4e48": "\u9ebc", "\u5e72": "\u5e79"}
traditional = [(a, b, ["".join(TRADITIONAL.get(c, c) for c in line) for line in lines])
               for a, b, lines in BILINGUAL]
write("big5.srt", iconv(srt(traditional), "BIG5"))
expect("big5.srt", ["".join(TRADITIONAL.get(c, c) for c in line) for line in BILINGUAL_LINES])
# Two lines of GBK, too short for the detector: the system code page tells.
write("gbk_short.srt", iconv(srt(BILINGUAL[:1]), "GBK"))
expect("gbk_short.srt", BILINGUAL_LINES[:2])
subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", os.path.join(OUT, "crlf_bom.srt"),
                os.path.join(OUT, "bilingual.ass")], check=True)
with open(os.path.join(OUT, "bilingual.ass"), "rb") as f:
    ass = f.read().decode("utf-8")
write("utf16.ass", ass.encode("utf-16"))
expect("utf16.ass", BILINGUAL_LINES)
write("utf16_nobom.ssa", ass.encode("utf-16-le"))
expect("utf16_nobom.ssa", BILINGUAL_LINES)
subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", os.path.join(OUT, "crlf_bom.srt"),
                os.path.join(OUT, "bilingual.vtt")], check=True)
expect("bilingual.vtt", BILINGUAL_LINES)
with open(os.path.join(OUT, "bilingual.vtt"), "rb") as f:
    write("gbk.vtt", iconv(f.read().decode("utf-8"), "GBK"))
expect("gbk.vtt", BILINGUAL_LINES)
os.remove(os.path.join(OUT, "bilingual.ass"))
