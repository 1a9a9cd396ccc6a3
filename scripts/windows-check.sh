#!/usr/bin/env bash
# Runs the Windows build (scripts/windows.sh) under Wine in a Chinese locale
# (zh_CN.UTF-8, ANSI code page 936) and checks it against the Linux build:
#   bash scripts/windows-check.sh [locale] [iconv] [console] [cli] [screens] [suites]
# (all of them when none is named). Ends with "N passed, N failed".
#
#   locale   the Wine prefix's ANSI code page is 936
#   iconv    the iconv of the Windows build (scripts/windows/iconv)
#   console  lexmora-cli's Chinese messages on a console (a pty) and in a pipe
#   cli      every lexmora-cli verb, in a folder with Chinese and Korean names,
#            against the loopback mock services; outputs compared with the
#            Linux build's (log timestamps and the timestamps in file names
#            aside; workbooks whose zip headers carry the time are compared
#            through tests/corpus/xlsx_dump.py)
#   screens  a screenshot of each tab of the window (tests/app/tab_screens.cpp)
#   suites   the engine's QtTest suites, cross-built, under Wine
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WIN=${LEXMORA_WINDOWS_DIR:-$ROOT/build-windows}
PREFIX=$WIN/prefix
LEX=$WIN/lexmora
DIST=$WIN/dist/lexmora-windows-x86_64
LINUX=$ROOT/build
CHECK=$WIN/check
HOST=x86_64-w64-mingw32
PY=/usr/bin/python3

export WINEPREFIX=$WIN/wine WINEDEBUG=-all LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
unset DISPLAY

passed=0 failed=0
ok() { passed=$((passed + 1)); printf 'PASS  %s\n' "$*"; }
bad() { failed=$((failed + 1)); printf 'FAIL  %s\n' "$*"; }
log() { printf '== %s\n' "$*" >&2; }

# DLLs of the build tree's programs: the prefix and the MinGW runtime.
gcc_dir=$(dirname "$($HOST-gcc-posix -print-libgcc-file-name)")
export WINEPATH="Z:$PREFIX/qt/bin;Z:$PREFIX/bin;Z:$PREFIX/lib;Z:$gcc_dir;Z:/usr/$HOST/lib"

prepare() {
  if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$'; then
    log "generating the zh_CN.UTF-8 locale"
    sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    locale-gen >/dev/null
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    log "making the Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  # Test programs carry the source folder as a Unix path ("/work/..."),
  # which Windows reads on the current drive: the same path on C: too.
  local top=${ROOT#/}; top=${top%%/*}
  [ -e "$WINEPREFIX/drive_c/$top" ] || ln -s "/$top" "$WINEPREFIX/drive_c/$top"
  mkdir -p "$CHECK"
  # The Linux build to compare with.
  if [ ! -x "$LINUX/bin/lexmora-cli" ]; then
    cmake -S "$ROOT" -B "$LINUX" -G Ninja -DLEXMORA_WERROR=ON >/dev/null
    cmake --build "$LINUX" -j4 --target lexmora-cli >/dev/null
  fi
}

check_locale() {
  local d=$CHECK/locale
  mkdir -p "$d"
  printf '%s\n' '#include <windows.h>' '#include <stdio.h>' \
    'int main(void) { printf("%u %u\n", GetACP(), GetOEMCP()); return 0; }' >"$d/acp.c"
  $HOST-gcc-posix -o "$d/acp.exe" "$d/acp.c"
  local got
  got=$(wine "$d/acp.exe" | tr -d '\r')
  if [ "$got" = "936 936" ]; then ok "locale: ANSI and OEM code pages 936"; else bad "locale: code pages '$got'"; fi
}

check_iconv() {
  local d=$CHECK/iconv
  mkdir -p "$d"
  cp "$PREFIX/tests/test_iconv.exe" "$PREFIX/bin/libiconv-2.dll" "$d/"
  local out
  if out=$(wine "$d/test_iconv.exe" | tr -d '\r'); then ok "iconv: ${out##*$'\n'}"; else bad "iconv: $out"; fi
}

# A Chinese message on a console (Wine turns a pty into one) must arrive as
# the text itself, and standard error into a file as UTF-8 with line feeds.
check_console() {
  local d=$CHECK/console/空文件夹
  rm -rf "$CHECK/console"; mkdir -p "$d"
  local want='找不到单词文件 ./words.txt'
  (cd "$d" && script -qec "wine '$DIST/lexmora-cli.exe' examples --subtitles" /dev/null >tty.txt 2>&1) || true
  if grep -q "$want" "$d/tty.txt"; then ok "console: Chinese message readable on a console"
  else bad "console: message garbled on a console: $(head -c 200 "$d/tty.txt" | cat -v)"; fi
  (cd "$d" && wine "$DIST/lexmora-cli.exe" examples --subtitles >out.txt 2>err.txt) || true
  if grep -q "$want" "$d/err.txt" && ! grep -q $'\r' "$d/err.txt" "$d/out.txt"; then
    ok "console: UTF-8 with line feeds into files"
  else bad "console: file output $(od -c "$d/err.txt" | tail -3)"; fi
}

# --- lexmora-cli verbs ----------------------------------------------------------

# Fixtures, made on the Linux side by tools we did not write.
make_cli_fixtures() {
  local f=$CHECK/cli/fixtures
  rm -rf "$f"; mkdir -p "$f"
  "$PY" - "$f" <<'PYEOF'
import os, sys, random
import docx, xlwt
f = sys.argv[1]
random.seed(7)
words = ("the cat was running and apples were falling children ran to "
         "their houses while a teacher explained the difficult lesson").split()
paras = [" ".join(random.choice(words) for _ in range(40)) + "." for _ in range(300)]
with open(os.path.join(f, "文章 글.txt"), "w", encoding="utf-8") as out:
    out.write("\n".join(paras) + "\n")
with open(os.path.join(f, "另一篇.txt"), "w", encoding="utf-8") as out:
    out.write("\n".join(paras[::3]) + "\nA completely different ending with oranges.\n")
d = docx.Document()
for p in paras[:50]:
    d.add_paragraph(p)
d.save(os.path.join(f, "文档 문서.docx"))
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("词")
for i, w in enumerate(["apple", "pear", "orange", "banana"]):
    sheet.write(i, 0, w)
book.save(os.path.join(f, "单词 단어.xls"))
import openpyxl
wb = openpyxl.Workbook()
for i, w in enumerate(["apple", "pear", "orange"]):
    wb.active.cell(row=i + 1, column=1, value=w)
wb.save(os.path.join(f, "单词表.xlsx"))
with open(os.path.join(f, "words.txt"), "w", encoding="utf-8") as out:
    out.write("apple\nrun\nchild\n")
os.makedirs(os.path.join(f, "电影字幕语料", "第一部"))
with open(os.path.join(f, "电影字幕语料", "第一部", "字幕 자막.ass"), "w", encoding="utf-8") as out:
    out.write("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,The children ran home.\r\n")
    out.write("Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,An apple a day.\r\n")
os.makedirs(os.path.join(f, "英语文章语料"))
with open(os.path.join(f, "英语文章语料", "文章.txt"), "w", encoding="utf-8") as out:
    out.write("He likes to run. The child ate an apple. Nothing else here.\n")
PYEOF
  # GBK and ASCII-only files for the transcoding.
  mkdir -p "$f/transcode/电影字幕语料" "$f/transcode/英语文章语料"
  printf '苹果 apple\r\n梨 pear\r\n' | iconv -f UTF-8 -t GBK >"$f/transcode/英语文章语料/中文 GBK.txt"
  printf 'Dialogue: plain ASCII line\r\n' >"$f/transcode/电影字幕语料/ascii.ssa"
  printf 'caf\xe9 na\xefve\n' >"$f/transcode/电影字幕语料/latin1.txt"
  # Spoken words for the pronunciation service.
  mkdir -p "$f/voices"
  local w hex
  rm -rf "$CHECK/cli/linux" "$CHECK/cli/windows"
  for w in apple pear orange banana; do
    hex=$(printf '%s' "$w" | od -An -tx1 | tr -d ' \n')
    espeak-ng -w "$f/voices/$w.wav" "$w"
    lame --quiet "$f/voices/$w.wav" "$f/voices/$hex.mp3"
    rm "$f/voices/$w.wav"
  done
}

# The working folder's last part: Korean (outside code page 936) first, then
# Chinese only, which the system code page holds.
SUB=한국어

# A copy of the fixtures for one side, in a folder with Chinese and Korean names.
cli_folder() {
  local side=$1
  local d=$CHECK/cli/$side/工作目录/$SUB
  mkdir -p "$d"
  cp -r "$CHECK/cli/fixtures/." "$d/"
  printf '%s' "$d"
}

# run_side SIDE NAME ARGS...: lexmora-cli in SIDE's folder; output in NAME.{out,err,status}.
run_side() {
  local side=$1 name=$2
  shift 2
  local d=$CHECK/cli/$side/工作目录/$SUB rc=0
  touch "$d/../$name.mark"
  if [ "$side" = linux ]; then
    (cd "$d" && "$LINUX/bin/lexmora-cli" "$@" >"../$name.out" 2>"../$name.err") || rc=$?
  else
    (cd "$d" && wine "$DIST/lexmora-cli.exe" "$@" >"../$name.out" 2>"../$name.err") || rc=$?
  fi
  echo "$rc" >"$d/../$name.status"
  # The log's time stamps and the timestamp suffix of file names differ by run.
  sed -i -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:/TIME:/;
    s/[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}_[0-9]{2}_[0-9]{2}/TIMESTAMP/g' "$d/../$name.out" "$d/../$name.err"
}

# Lists a side's files (timestamps in names replaced) with a digest of each;
# workbooks whose bytes hold the time of writing are digested through a reader.
side_files() {
  local d=$CHECK/cli/$1/工作目录/$SUB
  (cd "$d" && find . -type f -newer "../$2.mark" ! -name example.log | LC_ALL=C sort |
    while read -r f; do
    local name digest
    name=$(printf '%s' "$f" | sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}_[0-9]{2}_[0-9]{2}/TIMESTAMP/g')
    # libxlsxwriter's workbooks (some named .xls) are zip files.
    [ "$(head -c 2 "$f")" = PK ] && f_kind=zip || f_kind=other
    case $f_kind:$f in
      zip:*) digest=$("$PY" "$ROOT/tests/corpus/xlsx_dump.py" "$f" | sha256sum | cut -c1-16)" (xlsx_dump)" ;;
      # The comparison workbook's headers name the lists by absolute path.
      *:*对比结果*.xls) digest=$("$PY" "$ROOT/tests/formats/xls_dump.py" "$f" |
          "$PY" -c 'import json, sys; print(json.dumps(json.load(sys.stdin), ensure_ascii=False))' |
          sed -e "s#Z:$d#FOLDER#g" -e "s#$d#FOLDER#g" | sha256sum | cut -c1-16)" (xls_dump, folder named)" ;;
      *:*) digest=$(sha256sum <"$f" | cut -c1-16) ;;
    esac
    printf '%s %s\n' "$name" "$digest"
  done)
}

compare_verb() {
  local name=$1 l=$CHECK/cli/linux/工作目录 w=$CHECK/cli/windows/工作目录 what=""
  cmp -s "$l/$name.status" "$w/$name.status" || what+=" status($(cat "$l/$name.status")/$(cat "$w/$name.status"))"
  cmp -s "$l/$name.out" "$w/$name.out" || what+=" stdout"
  cmp -s "$l/$name.err" "$w/$name.err" || what+=" stderr"
  side_files linux "$name" >"$l/$name.files"
  side_files windows "$name" >"$w/$name.files"
  cmp -s "$l/$name.files" "$w/$name.files" || what+=" files"
  if [ -z "$what" ]; then
    ok "cli $SUB $name: same status, output and files ($(wc -l <"$l/$name.out") lines out, $(wc -l <"$l/$name.files") files)"
  else
    bad "cli $SUB $name: differs in$what"
    diff -u "$l/$name.out" "$w/$name.out" | head -20 || true
    diff -u "$l/$name.err" "$w/$name.err" | head -20 || true
    diff -u "$l/$name.files" "$w/$name.files" | head -20 || true
  fi
}

both() { local name=$1; shift; run_side linux "$name" "$@"; run_side windows "$name" "$@"; compare_verb "$name"; }

start_server() {
  # start_server LOGFILE COMMAND...: prints the port the server announces.
  local logf=$1; shift
  "$@" >"$logf" 2>&1 &
  local pid=$! i
  for i in $(seq 50); do
    [ -s "$logf" ] && break
    sleep 0.1
  done
  SERVER_PIDS+=("$pid")
  head -1 "$logf"
}

check_cli() {
  SERVER_PIDS=()
  trap 'for p in "${SERVER_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done' RETURN
  make_cli_fixtures
  for SUB in 한국어 中文; do
    cli_verbs
  done
}

cli_verbs() {
  rm -rf "$CHECK/cli/linux/工作目录/$SUB" "$CHECK/cli/windows/工作目录/$SUB"
  cli_folder linux >/dev/null
  cli_folder windows >/dev/null
  both count count '文章 글.txt'
  both count-docx count --no-lemmatize '文档 문서.docx'
  both text text '文档 문서.docx'
  both compare compare --docs '文章 글.txt' '另一篇.txt'
  both examples-subtitles examples --subtitles
  both examples-articles examples --articles --limit 2
  both profile profile '文章 글.txt'
  local side
  for side in linux windows; do
    cp -r "$CHECK/cli/fixtures/transcode/." "$CHECK/cli/$side/工作目录/$SUB/"
  done
  both transcode transcode
  local port
  port=$(start_server "$CHECK/cli/voice.port" "$PY" "$ROOT/tests/audio/voice_server.py" \
    --voices "$CHECK/cli/fixtures/voices" --log "$CHECK/cli/voice.log")
  export LEXMORA_VOICE_URL="http://127.0.0.1:$port/"
  both download download --interval 0 '单词 단어.xls'
  both download-xlsx download --interval 0 '单词表.xlsx'
  both compile compile --pause 1 --repeat 2
  port=$(start_server "$CHECK/cli/search.port" "$PY" "$ROOT/scripts/windows/search_server.py")
  export LEXMORA_SEARCH_URL="http://127.0.0.1:$port/search" LEXMORA_SEARCH_APPKEY=AppKey12Abcd \
    LEXMORA_SEARCH_OPENID=OpenId16AbcdEfgh
  both search search -- '-英语 教程'
}

# --- the window -----------------------------------------------------------------

check_screens() {
  local d=$CHECK/screens
  rm -rf "$d"; mkdir -p "$d"
  local rc=0
  (cd "$LEX/bin" && QT_PLUGIN_PATH="Z:$PREFIX/qt/plugins" \
    xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" wine app_tab_screens.exe "$d" \
      >"$d/run.log" 2>&1) || rc=$?
  local n
  n=$(find "$d" -name '*.png' | wc -l)
  if [ "$rc" -eq 0 ] && [ "$n" -gt 0 ]; then ok "screens: $n screenshots in $d"
  else bad "screens: status $rc, $n screenshots ($(tail -3 "$d/run.log"))"; fi
}

# --- suites -------------------------------------------------------------------

# Suites left out of the Wine run, each with the reason. Their premise
# exists only on Linux, or they need what the Windows build leaves out.
declare -A LEFT_OUT=(
  [common_tst_heap]="checks the glibc heap tuning, which exists only on Linux"
  [common_tst_large_buffer]="checks the Linux huge-page mapping of large buffers"
  [app_smoke_start]="a shell script around the Linux program under Xvfb (the screens step starts the Windows window)"
  [app_tab_screens]="run by the screens step, under Xvfb"
)

# Test functions left out (suite, then function names), with the reason.
declare -A LEFT_OUT_FUNCTIONS=(
  # A full disk is made by mounting a small tmpfs in a Linux user namespace.
  [common_tst_common]="fullDiskKeepsOldFile"
)

# The test functions of a suite to run: all but those left out.
suite_args() {
  local name=$1 skip=" ${LEFT_OUT_FUNCTIONS[$1]:-} " f
  [ "$skip" != "  " ] || return 0
  printf 'LEFT OUT  %s:%s\n' "$name" "${LEFT_OUT_FUNCTIONS[$name]}" >&2
  wine "$LEX/bin/$name.exe" -functions | tr -d '\r' | sed 's/()$//' | while read -r f; do
    [[ $skip == *" $f "* ]] || printf '%s\n' "$f"
  done
}

check_suites() {
  local d=$CHECK/suites names name rc
  rm -rf "$d"; mkdir -p "$d"
  mapfile -t names < <(ctest --test-dir "$LEX" -N | sed -n 's/^ *Test *#[0-9]*: //p')
  local run=0 pass=0
  for name in "${names[@]}"; do
    if [ -n "${LEFT_OUT[$name]:-}" ]; then
      printf 'LEFT OUT  %s: %s\n' "$name" "${LEFT_OUT[$name]}"
      continue
    fi
    run=$((run + 1))
    rc=0
    local args=()
    mapfile -t args < <(suite_args "$name")
    # -o: the report in UTF-8 whatever the console code page.
    (cd "$LEX/bin" && QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="Z:$PREFIX/qt/plugins" \
      LEXMORA_PYTHON=/usr/bin/python3 timeout 900 wine "$name.exe" -o "$d/$name.txt,txt" "${args[@]}" \
      >"$d/$name.console" 2>&1) || rc=$?
    if [ "$rc" -eq 0 ]; then
      pass=$((pass + 1)); ok "suite $name: $(grep -a '^Totals' "$d/$name.txt" | tr -d '\r')"
    else
      bad "suite $name: status $rc: $(grep -a -m3 '^FAIL' "$d/$name.txt" | tr -d '\r' | tr '\n' ' ')"
    fi
  done
  log "suites: $run run, $pass passed, ${#LEFT_OUT[@]} left out"
}

main() {
  local steps=("$@")
  [ ${#steps[@]} -gt 0 ] || steps=(locale iconv console cli screens suites)
  prepare
  local s
  for s in "${steps[@]}"; do
    log "$s"
    "check_$s"
  done
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# One compound command: the whole file is parsed before anything runs.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then main "$@"; exit $?; fi
