#!/usr/bin/env bash
# Runs the Windows build (scripts/windows.sh) under Wine in a Chinese locale
# (zh_CN.UTF-8, ANSI code page 936) and checks it against the Linux build:
#   bash scripts/windows-check.sh [locale] [iconv] [console] [charsets] [cli] [screens] [suites]
# (all of them when none is named). Ends with "N passed, N failed".
#
#   locale   the Wine prefix's ANSI code page is 936
#   iconv    the iconv of the Windows build (scripts/windows/iconv)
#   console  lexmora-cli's Chinese messages on a console (a pty) and in a pipe
#   charsets every charset name the detection can give decodes probe bytes
#            the same on both builds (tests/formats/charset_listing.cpp)
#   cli      every lexmora-cli verb, in a folder with Chinese and Korean names,
#            against the loopback mock services; outputs compared with the
#            Linux build's (log timestamps and the timestamps in file names
#            aside; workbooks whose zip headers carry the time are compared
#            through tests/corpus/xlsx_dump.py, Anki packages through
#            tests/deck/apkg_dump.py with the times of writing relative)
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
# Wine keeps the Unix side's QT_* variables from its programs (they would
# configure a Windows Qt for the Linux desktop) and passes WINEQT_* as QT_*.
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
  # The two charsets that Qt has no codec for, which Lexmora brings its own for.
  printf '我們今天去學校上課，老師講了很多有趣的故事。這個城市的天氣很好，人們都喜歡在公園裡散步。\r\n%.0s' 1 2 3 |
    iconv -f UTF-8 -t EUC-TW >"$f/transcode/英语文章语料/繁體 EUC-TW.txt"
  printf 'Tiếng Việt là ngôn ngữ chính thức của Việt Nam. Người Việt sử dụng chữ Quốc ngữ để viết tiếng Việt hằng ngày.\n%.0s' 1 2 |
    iconv -f UTF-8 -t VISCII >"$f/transcode/电影字幕语料/tiếng việt.ass"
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
      # An Anki package holds the time of writing, in milliseconds (its
      # note and card numbers start from it) and in seconds: shown relative
      # to it, since the two sides seldom write in the same second.
      zip:*.apkg) digest=$("$PY" "$ROOT/tests/deck/apkg_dump.py" --relative-times "$f" |
          sha256sum | cut -c1-16)" (apkg_dump, times relative)" ;;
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
  both deck deck --examples --download '文章 글.txt'
  port=$(start_server "$CHECK/cli/search.port" "$PY" "$ROOT/scripts/windows/search_server.py")
  export LEXMORA_SEARCH_URL="http://127.0.0.1:$port/search" LEXMORA_SEARCH_APPKEY=AppKey12Abcd \
    LEXMORA_SEARCH_OPENID=OpenId16AbcdEfgh
  both search search -- '-英语 教程'
}

# --- decoding ---------------------------------------------------------------

# Every charset the detection can give, decoded on both builds: probe bytes
# through text_decoding (tests/formats/charset_listing.cpp), line by line.
check_charsets() {
  local d=$CHECK/charsets
  rm -rf "$d"; mkdir -p "$d"
  build_windows_tests
  cmake --build "$LINUX" -j4 --target charset_listing >/dev/null
  "$LINUX/bin/charset_listing" "$d/linux.txt"
  (cd "$LEX/bin" && wine charset_listing.exe "$(winepath -w "$d/windows.txt")")
  local lines missing
  lines=$(grep -c '^[0-9a-f]' "$d/linux.txt")
  missing=$(grep ': no codec$' "$d/linux.txt" | cut -d: -f1 | tr '\n' ' ' || true)
  if cmp -s "$d/linux.txt" "$d/windows.txt"; then
    ok "charsets: $(grep -c '^[A-Z]' "$d/linux.txt") charsets, $lines probes decoded alike (no codec on either: ${missing:-none})"
  else
    bad "charsets: the builds decode differently"
    diff -u "$d/linux.txt" "$d/windows.txt" | head -20 || true
  fi
}

# --- the window -----------------------------------------------------------------

# The style sheet asks for SimSun first, which every Chinese Windows has and
# Wine has not: without it Wine takes WenQuanYi Zen Hei, whose lines are
# taller, and the fit checks would measure a font no user has. The prefix
# gets a stand-in with SimSun's metrics (scripts/windows/fonts).
prefix_fonts() {
  local fonts=$WINEPREFIX/drive_c/windows/Fonts
  [ -f "$fonts/simsun.ttf" ] && return 0
  mkdir -p "$fonts"
  "$PY" "$ROOT/scripts/windows/fonts/simsun_standin.py" \
    /usr/share/fonts/truetype/wqy/wqy-zenhei.ttc "$fonts/simsun.ttf"
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' \
    /v 'SimSun (TrueType)' /t REG_SZ /d simsun.ttf /f >/dev/null 2>&1
}

check_screens() {
  local d=$CHECK/screens
  rm -rf "$d"; mkdir -p "$d"
  prefix_fonts
  local rc=0
  (cd "$LEX/bin" && WINEQT_PLUGIN_PATH="Z:$PREFIX/qt/plugins" \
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
  [common_tst_large_buffer]="checks the Linux huge-page mapping of large buffers"
  [app_smoke_start]="a shell script around the Linux program under Xvfb (the screens step starts the Windows window)"
  [app_tab_screens]="run by the screens step, under Xvfb"
  [tools_build_data]="Python tests of the data generators in tools/, which run on the build machine"
  [tools_build_big_dict]="Python tests of the data generators in tools/, which run on the build machine"
  [tools_measure_coverage]="Python tests of the data generators in tools/, which run on the build machine"
  [tools_shipped_data]="Python checks of the committed data/ files, the same on every platform"
  [tools_data_coverage]="Python check of the committed dictionary's coverage, the same on every platform"
)

# Test functions (or FUNCTION:ROW) left out, with the reason. Separated by "|".
declare -A LEFT_OUT_FUNCTIONS=(
  [common_tst_common]="fullDiskKeepsOldFile"
  [corpus_tst_example_workbook]="failed_save_leaves_nothing|full_disk_gives_the_reason"
  [audio_tst_compilation]="full_disk_gives_the_reason"
  [deck_tst_deck_package]="failures_leave_no_file:a full disk|failures_leave_no_file:room for the package only"
  [corpus_tst_transcode]="small_file_on_full_disk_leaves_old_file|walk_reaches_every_depth_and_only_text_files"
  [stats_tst_count_overlap]="full_disk_on_the_worker"
  [cli_tst_cli]="count_on_full_disk_fails_and_leaves_nothing"
  [corpus_tst_example_search]="list_files_in_listing_order|open_cases:unreadable corpus file"
  [stats_tst_count_preparation]="stop_while_cutting_leaves_no_thread"
  [stats_tst_count_bytes]="same_rows_as_deciding_on_texts:edited CSV, lemmatized"
  [app_tst_window_look]="textsFitTheirWidgets|buttonsKeepClearOfTabFrame"
  [compare_tst_compare]="failedSaveWritesNothing"
  [modules_tst_modules]="programs_do_not_link|unusable_module_is_refused|cli_reports_a_missing_module|cli_without_modules_runs_other_jobs"
  [app_tst_audio_window]="compilation_without_the_audio_module"
  [formats_tst_zip_writer]="full_disk"
  [stats_tst_count_real_size]="full_disk"
  [app_tst_profile_dialog]="mark_known_on_a_full_disk"
)
declare -A LEFT_OUT_WHY=(
  [fullDiskKeepsOldFile]="a full disk is a 64 KiB tmpfs mounted in a Linux mount namespace (tests/small_filesystem.h)"
  [small_file_on_full_disk_leaves_old_file]="the same Linux tmpfs full disk"
  [full_disk_on_the_worker]="the same Linux tmpfs full disk"
  [full_disk_gives_the_reason]="the same Linux tmpfs full disk"
  [full_disk]="the same Linux tmpfs full disk"
  [mark_known_on_a_full_disk]="the same Linux tmpfs full disk"
  ["failures_leave_no_file:a full disk"]="the same Linux tmpfs full disk"
  ["failures_leave_no_file:room for the package only"]="the same Linux tmpfs full disk"
  [count_on_full_disk_fails_and_leaves_nothing]="the same Linux tmpfs full disk"
  [walk_reaches_every_depth_and_only_text_files]="its links are made with QFile::link, which makes a shell shortcut (a file) on Windows, not a symbolic link"
  [list_files_in_listing_order]="its reference order is os.listdir's, which runs on the Linux side; Wine lists folders in its own order (on Windows both are the file system's)"
  ["open_cases:unreadable corpus file"]="a file is made unreadable with Unix permissions; Windows has no unreadable mode bit"
  [failed_save_leaves_nothing]="removes the current folder, which Windows refuses while a process works in it"
  [stop_while_cutting_leaves_no_thread]="counts the process's threads in /proc/self/task"
  ["same_rows_as_deciding_on_texts:edited CSV, lemmatized"]="its stop-word list, read in the system code page, holds U+1F600, which code page 936 cannot hold"
  [textsFitTheirWidgets]="needs an exposed window: the Windows Qt's offscreen platform has no fonts and Wine's windows under Xvfb are never reported exposed; the screens step makes the same checks on the real window"
  [buttonsKeepClearOfTabFrame]="needs an exposed window, as above"
  [failedSaveWritesNothing]="removes the current folder, which Windows refuses while a process works in it"
  [cli_reports_a_missing_module]="copies the program by its Linux name (no .exe) and links the data folder with QFile::link (a shortcut file on Windows)"
  [cli_without_modules_runs_other_jobs]="the same copy of the program by its Linux name"
  [compilation_without_the_audio_module]="puts an unusable stand-in module beside the program and expects the Linux loader's reason"
)
# The loaded-module suites: what a program needs at start is asked of the
# Linux dynamic loader (LD_TRACE_LOADED_OBJECTS), and the reasons for an
# unusable stand-in are the Linux loader's, with the folder in '/' form
# (QLibrary's Windows text says "不是有效的 Win32 应用程序" and uses '\\').
for f in programs_do_not_link; do
  LEFT_OUT_WHY[$f]="asks the Linux dynamic loader what the program needs at start (LD_TRACE_LOADED_OBJECTS)"
done
for f in unusable_module_is_refused; do
  LEFT_OUT_WHY[$f]="expects the Linux loader's reasons and the folder in '/' form; on Windows QLibrary gives Windows' reason and '\\'"
done

# The Unix tools the suites start for their fixtures and checks. Under Wine
# a Unix program started from a Windows one gets a process handle that never
# signals (formats_tst_document_reading waited for ever on python3) and
# Windows paths it cannot read; a stand-in of the same name
# (scripts/windows/unix-bridge) runs the tool on the Linux side instead,
# with the paths translated, and relays its input, output and exit code.
UNIX_TOOLS=(python3 iconv espeak-ng lame ffmpeg ffprobe sox sh node)

# Suites start from a folder on C:, so that the absolute /usr/bin/python3
# they name is C:\usr\bin\python3.exe, the stand-in (on Z: it is the Unix
# program itself), and "/work/..." is the source tree through C:\work.
SUITE_HOME=$WINEPREFIX/drive_c/lexmora-suites

start_unix_bridge() {
  local d=$CHECK/unix-bridge t
  mkdir -p "$d" "$WINEPREFIX/drive_c/usr/bin" "$WINEPREFIX/drive_c/unix-tools" "$SUITE_HOME"
  $HOST-gcc-posix -O2 -Wall -Wextra -Werror -municode -o "$d/unix_bridge.exe" \
    "$ROOT/scripts/windows/unix-bridge/unix_bridge.c" -lws2_32
  cp "$d/unix_bridge.exe" "$WINEPREFIX/drive_c/usr/bin/python3.exe"
  for t in "${UNIX_TOOLS[@]}"; do cp "$d/unix_bridge.exe" "$WINEPREFIX/drive_c/unix-tools/$t.exe"; done
  export WINEPATH="$WINEPATH;C:\\unix-tools"
  # Not a job of this shell, whose "wait" is for the suites.
  rm -f "$d/port"
  ("$PY" "$ROOT/scripts/windows/unix-bridge/unix_bridge_server.py" "$WINEPREFIX" "$d/runs.log" \
    >"$d/port" 2>"$d/server.err" & echo $! >"$d/pid")
  BRIDGE_PID=$(cat "$d/pid")
  local i
  for i in $(seq 50); do [ -s "$d/port" ] && break; sleep 0.1; done
  export LEXMORA_UNIX_BRIDGE=$(head -1 "$d/port")
  [ -n "$LEXMORA_UNIX_BRIDGE" ] || { bad "unix bridge: no port ($(cat "$d/server.err"))"; return 1; }
}

# The test functions (or FUNCTION:ROW) of a suite to run: all but those left
# out. A left-out name that the suite no longer has goes to $2, so that the
# list cannot quietly outlive what it names.
suite_args() {
  local name=$1 stale=$2 skip="|${LEFT_OUT_FUNCTIONS[$1]:-}|" f tag s
  : >"$stale"
  [ "$skip" != "||" ] || return 0
  # "-datatags" prints "Class function [row]" for every row of every function.
  local tags
  tags=$(wine "$LEX/bin/$name.exe" -datatags | tr -d '\r')
  local -a skips
  IFS='|' read -r -a skips <<<"${LEFT_OUT_FUNCTIONS[$name]}"
  for s in "${skips[@]}"; do
    grep -q -x -F -e "$s" <(printf '%s\n' "$tags" | while read -r _ f tag; do
      printf '%s\n%s:%s\n' "$f" "$f" "$tag"; done) || echo "$s" >>"$stale"
  done
  printf '%s\n' "$tags" | while read -r _ f tag; do
    [ -n "$f" ] || continue
    [[ $skip == *"|$f|"* || $skip == *"|$f:$tag|"* ]] && continue
    if [[ $skip == *"|$f:"* ]]; then printf '%s:%s\n' "$f" "$tag"; else printf '%s\n' "$f"; fi
  done | awk '!seen[$0]++'
}

# Each suite gets this long (seconds); one that takes longer is ended and failed.
SUITE_TIMEOUT=${LEXMORA_SUITE_TIMEOUT:-900}
# Suites run side by side, each its own Wine process.
SUITE_JOBS=${LEXMORA_SUITE_JOBS:-4}

# QtTest's report holds each message's bytes as the suite gave them: the
# code page's (qPrintable) or UTF-8. Each line as UTF-8.
as_utf8() {
  "$PY" -c 'import sys
for line in sys.stdin.buffer:
    try:
        text = line.decode("utf-8")
    except UnicodeDecodeError:
        text = line.decode("gbk", "replace")
    sys.stdout.write(text)'
}

# run_suite NAME: runs one suite; its verdict line in $d/NAME.result.
run_suite() {
  local name=$1 d=$CHECK/suites rc=0 t0=$SECONDS args=()
  mapfile -t args < <(suite_args "$name" "$d/$name.stale")
  if [ -s "$d/$name.stale" ]; then
    printf 'FAIL  suite %s: left out by names it does not have: %s\n' "$name" \
      "$(tr '\n' '|' <"$d/$name.stale")" >"$d/$name.result"
    return 0
  fi
  # -o: the report in UTF-8 whatever the console code page.
  (cd "$SUITE_HOME" && WINEQT_QPA_PLATFORM=offscreen WINEQT_PLUGIN_PATH="Z:$PREFIX/qt/plugins" \
    LEXMORA_PYTHON=/usr/bin/python3 timeout -k 10 "$SUITE_TIMEOUT" wine "$LEX/bin/$name.exe" \
      -o "$d/$name.txt,txt" "${args[@]}" >"$d/$name.console" 2>&1) || rc=$?
  local took=$((SECONDS - t0)) totals
  # A suite that ends before its totals (a crash) still gets its verdict.
  totals=$(grep -a '^Totals' "$d/$name.txt" 2>/dev/null | tr -d '\r' || true)
  if [ "$rc" -eq 0 ]; then
    printf 'PASS  suite %s: %s (%d s)\n' "$name" "$totals" "$took" >"$d/$name.result"
  elif [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    printf 'FAIL  suite %s: timed out after %d s, in %s\n' "$name" "$SUITE_TIMEOUT" \
      "$(grep -a -o 'INFO   : [^ ]* entering' "$d/$name.txt" 2>/dev/null | tail -1)" >"$d/$name.result"
  else
    printf 'FAIL  suite %s: status %d: %s %s\n' "$name" "$rc" "$totals" \
      "$(grep -a -m5 '^FAIL' "$d/$name.txt" 2>/dev/null | tr -d '\r' | as_utf8 | tr '\n' ' ')" >"$d/$name.result"
  fi
}

# The cross-built test programs beside the Windows programs (windows.sh
# builds only the programs); once per run.
build_windows_tests() {
  [ -z "${WINDOWS_TESTS_BUILT:-}" ] || return 0
  log "building the Windows test programs"
  bash "$ROOT/scripts/windows.sh" build all
  WINDOWS_TESTS_BUILT=1
}

check_suites() {
  local d=$CHECK/suites names name
  rm -rf "$d"; mkdir -p "$d"
  # What earlier runs left in Windows' temporary folder (a folder that was a
  # finished child's working folder is sometimes still held when its
  # QTemporaryDir goes, under Wine).
  rm -rf "$WINEPREFIX"/drive_c/users/*/Temp/*
  build_windows_tests
  BRIDGE_PID=""
  trap '[ -z "$BRIDGE_PID" ] || kill "$BRIDGE_PID" 2>/dev/null || true' RETURN
  start_unix_bridge || return 0
  mapfile -t names < <(ctest --test-dir "$LEX" -N | sed -n 's/^ *Test *#[0-9]*: //p')
  # LEXMORA_SUITES (a regular expression) picks some suites only.
  local only=${LEXMORA_SUITES:-.} run=() left=0
  for name in "${names[@]}"; do
    [[ $name =~ $only ]] || continue
    if [ -n "${LEFT_OUT[$name]:-}" ]; then
      printf 'LEFT OUT  %s: %s\n' "$name" "${LEFT_OUT[$name]}"
      left=$((left + 1))
      continue
    fi
    local f fs
    IFS='|' read -r -a fs <<<"${LEFT_OUT_FUNCTIONS[$name]:-}"
    for f in "${fs[@]}"; do
      if [ -z "${LEFT_OUT_WHY[$f]:-}" ]; then bad "suite $name: $f left out without a reason"; continue; fi
      printf 'LEFT OUT  %s %s: %s\n' "$name" "$f" "${LEFT_OUT_WHY[$f]}"
    done
    run+=("$name")
  done
  for name in "${run[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$SUITE_JOBS" ]; do wait -n || true; done
    run_suite "$name" &
  done
  wait || true
  local pass=0 line
  for name in "${run[@]}"; do
    line=$(cat "$d/$name.result" 2>/dev/null || echo "FAIL  suite $name: no result")
    case $line in
      PASS*) pass=$((pass + 1)); ok "${line#PASS  }" ;;
      *) bad "${line#FAIL  }" ;;
    esac
  done
  log "suites: ${#run[@]} run, $pass passed, $left left out"
}

main() {
  local steps=("$@")
  [ ${#steps[@]} -gt 0 ] || steps=(locale iconv console charsets cli screens suites)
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
