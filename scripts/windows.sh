#!/usr/bin/env bash
# Makes the Windows build on Debian 12: MinGW-w64, the dependencies cross-built
# from Debian's source packages into a prefix of their own, Lexmora
# cross-compiled with cmake/mingw-w64-x86_64.cmake, and a folder that runs on
# Windows as it is, zipped as lexmora-windows-x86_64.zip.
#
#   bash scripts/windows.sh            everything (packages, dependencies, Lexmora, folder, zip)
#   bash scripts/windows.sh deps [NAME...]   only the dependencies (all, or the ones named)
#   bash scripts/windows.sh lexmora    only Lexmora, the folder and the zip (dependencies built)
#
# Everything goes under build-windows/ (override with LEXMORA_WINDOWS_DIR):
#   src/      unpacked Debian source packages
#   work/     dependency build trees
#   prefix/   the dependencies, kept between runs; prefix/stamps/NAME holds the
#             source version and a hash of the recipe it was built with, so a
#             dependency is rebuilt only when either changes
#   lexmora/  Lexmora's CMake build tree
#   dist/     the folder laid out for Windows, and the zip beside it
# Jobs: LEXMORA_WINDOWS_JOBS (default 6; the build machines are shared).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WIN=${LEXMORA_WINDOWS_DIR:-$ROOT/build-windows}
SRC=$WIN/src
WORK=$WIN/work
PREFIX=$WIN/prefix
STAMPS=$PREFIX/stamps
TOOLBIN=$WIN/toolbin
JOBS=${LEXMORA_WINDOWS_JOBS:-6}
HOST=x86_64-w64-mingw32
DIST_NAME=lexmora-windows-x86_64

log() { printf '== %s\n' "$*" >&2; }

# --- packages ---------------------------------------------------------------

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  libz-mingw-w64-dev nasm wine64 dpkg-dev cmake ninja-build pkg-config make
  autoconf automake libtool python3 perl zip unzip xz-utils
  qtbase5-dev-tools tcl python3-fonttools)

deb_src_file=/etc/apt/sources.list.d/lexmora-deb-src.sources

# A deb-src entry for the same archive and suites as the machine's own
# "deb" entries, in a file of its own.
add_deb_src() {
  local uri suites
  if [ -f "$deb_src_file" ]; then return 0; fi
  uri=""; suites=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources)
    suites=$(awk '/^Suites:/{$1=""; print; exit}' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    read -r uri suites < <(awk '$1=="deb" && $0 !~ /security/ {
        u=$2; if ($2 ~ /^\[/) u=$3; s=$(NF>3?3:3); print u, $3; exit}' /etc/apt/sources.list)
  fi
  if [ -z "$uri" ]; then
    uri=http://deb.debian.org/debian
    suites="$(. /etc/os-release; echo "$VERSION_CODENAME $VERSION_CODENAME-updates")"
  fi
  log "adding deb-src $uri $suites in $deb_src_file"
  $SUDO tee "$deb_src_file" >/dev/null <<EOF
Types: deb-src
URIs: $uri
Suites: $suites
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $SUDO apt-get update
}

install_packages() {
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  # The Linux build and its test tools too: the checks compare both builds.
  bash "$ROOT/scripts/setup.sh"
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing ${missing[*]}"
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
  fi
  add_deb_src
}

# The POSIX-thread variant of the cross compilers under their plain names,
# whatever the machine's alternatives say: std::thread needs it.
setup_toolbin() {
  mkdir -p "$TOOLBIN"
  local t
  for t in gcc g++ c++ cpp gcc-ar gcc-nm gcc-ranlib; do
    ln -sf "/usr/bin/$HOST-$t-posix" "$TOOLBIN/$HOST-$t"
  done
  export PATH=$TOOLBIN:$PATH
}

# --- sources and stamps -----------------------------------------------------

# The version apt would fetch for a source package.
src_version() {
  apt-get source --print-uris "$1" 2>/dev/null |
    awk -v p="$1" '$2 ~ /\.dsc$/ {sub("^" p "_", "", $2); sub(/\.dsc$/, "", $2); print $2; exit}'
}

# fetch PKG -> sets $S to the unpacked source tree (Debian patches applied).
fetch() {
  local pkg=$1 ver dir
  ver=$(src_version "$pkg")
  [ -n "$ver" ] || { echo "no Debian source package $pkg" >&2; exit 1; }
  dir=$SRC/$pkg-$ver
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$SRC/dl-$pkg"
    mkdir -p "$SRC/dl-$pkg"
    (cd "$SRC/dl-$pkg" && apt-get source --download-only "$pkg" >&2)
    dpkg-source --no-check -x "$SRC/dl-$pkg"/*.dsc "$dir" >&2
    rm -rf "$SRC/dl-$pkg"
    touch "$dir/.unpacked"
  fi
  S=$dir
}

# dep NAME SOURCE-PACKAGE: builds NAME with build_NAME unless its stamp says
# the same source version and recipe are in the prefix already.
dep() {
  local name=$1 pkg=$2 ver want
  if [ -n "$pkg" ]; then
    ver=$(src_version "$pkg")
  else
    ver=$(cat "$ROOT/scripts/windows/$name"/* | sha256sum | cut -c1-16)
  fi
  want="$pkg $ver $(declare -f "build_$name" | sha256sum | cut -c1-16)"
  if [ -f "$STAMPS/$name" ] && [ "$(cat "$STAMPS/$name")" = "$want" ]; then
    log "$name: up to date ($pkg $ver)"
    return 0
  fi
  log "$name: building $pkg $ver"
  local t0=$SECONDS
  if [ -n "$pkg" ]; then fetch "$pkg"; else S=$ROOT/scripts/windows/$name; fi
  rm -rf "${WORK:?}/$name"
  mkdir -p "$WORK/$name" "$STAMPS"
  (cd "$WORK/$name" && "build_$name")
  echo "$want" > "$STAMPS/$name"
  log "$name: done in $((SECONDS - t0)) s"
}

cross_env() {
  export CC=$HOST-gcc CXX=$HOST-g++ AR=$HOST-ar RANLIB=$HOST-ranlib
  export STRIP=$HOST-strip WINDRES=$HOST-windres RC=$HOST-windres
  export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig PKG_CONFIG_PATH=
  export PKG_CONFIG_SYSROOT_DIR=
  export CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib"
}

autotools_build() {
  # autotools_build [configure options...]  (in the current build folder)
  cross_env
  "$S/configure" --host=$HOST --prefix="$PREFIX" --enable-shared --disable-static "$@" >configure.log 2>&1 ||
    { tail -40 configure.log; exit 1; }
  make -j"$JOBS" >make.log 2>&1 || { tail -40 make.log; exit 1; }
  make install >install.log 2>&1 || { tail -20 install.log; exit 1; }
}

cmake_build() {
  # cmake_build SOURCE-DIR [cmake options...]
  local dir=$1; shift
  cross_env
  unset CC CXX
  cmake -S "$dir" -B . -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    "$@" >configure.log 2>&1 || { tail -40 configure.log; exit 1; }
  cmake --build . -j"$JOBS" >make.log 2>&1 || { tail -40 make.log; exit 1; }
  cmake --install . >install.log 2>&1 || { tail -20 install.log; exit 1; }
}

# --- dependencies -------------------------------------------------------------

# ICU, so that QTextCodec decodes on Windows exactly as Debian's ICU-backed Qt
# does on Linux (the same ICU release, its full data). Cross-building ICU
# needs a native build of its tools first.
build_icu() {
  mkdir native cross
  (cd native && CC=gcc CXX=g++ "$S/source/configure" --disable-tests --disable-samples \
      --disable-extras >configure.log 2>&1 && make -j"$JOBS" >make.log 2>&1) ||
    { tail -40 native/*.log; exit 1; }
  cd cross
  cross_env
  "$S/source/configure" --host=$HOST --prefix="$PREFIX" --with-cross-build="$WORK/icu/native" \
    --disable-tests --disable-samples --disable-extras --disable-tools --enable-shared \
    --disable-static >configure.log 2>&1 || { tail -40 configure.log; exit 1; }
  make -j"$JOBS" >make.log 2>&1 || { tail -40 make.log; exit 1; }
  make install >install.log 2>&1 || { tail -20 install.log; exit 1; }
}

build_qtbase() {
  # Windows links are case-insensitive, MinGW's import libraries are lower case.
  sed -i 's/"-lSecur32" "-lCrypt32"/"-lsecur32" "-lcrypt32"/' "$S/src/network/ssl/ssl.pri"
  # Debian's source drops the wintab headers, so no tablet events.
  "$S/configure" -xplatform win32-g++ -device-option CROSS_COMPILE=$HOST- \
    -platform linux-g++ -prefix "$PREFIX/qt" -opensource -confirm-license \
    -release -shared -nomake examples -nomake tests \
    -schannel -no-openssl -no-feature-tabletevent -no-dbus -no-opengl \
    -icu -I "$PREFIX/include" -L "$PREFIX/lib" \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre \
    -no-sql-sqlite -no-sql-odbc -no-sql-psql -no-sql-mysql -no-sql-ibase \
    >configure.log 2>&1 || { tail -60 configure.log; exit 1; }
  grep -E 'ICU|SChannel|Using system' config.summary >&2 || true
  make -j"$JOBS" >make.log 2>&1 || { tail -60 make.log; exit 1; }
  make install >install.log 2>&1 || { tail -20 install.log; exit 1; }
}

# No Debian source package builds an iconv for MinGW (glibc has its own):
# FreeXL and poppler-cpp get a small one over the Win32 code page functions,
# scripts/windows/iconv/, with a check that the Windows check runs.
build_iconv() {
  local d=$ROOT/scripts/windows/iconv
  $HOST-gcc -O2 -Wall -Wextra -shared -o libiconv-2.dll "$d/iconv.c" \
    -Wl,--out-implib,libiconv.dll.a
  $HOST-gcc -O2 -Wall -Wextra -I"$d" -o test_iconv.exe "$d/test_iconv.c" -L. -liconv
  install -D -m 644 "$d/iconv.h" "$PREFIX/include/iconv.h"
  install -D -m 644 "$d/localcharset.h" "$PREFIX/include/localcharset.h"
  install -D libiconv-2.dll "$PREFIX/bin/libiconv-2.dll"
  install -D -m 644 libiconv.dll.a "$PREFIX/lib/libiconv.dll.a"
  install -D test_iconv.exe "$PREFIX/tests/test_iconv.exe"
}

# The amalgamation is made on the build machine (it needs tclsh), then
# compiled into a DLL.
build_sqlite3() {
  (CC=gcc "$S/configure" --disable-tcl >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) ||
    { tail -40 configure.log make.log; exit 1; }
  local ver
  ver=$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' sqlite3.h)
  $HOST-gcc -O2 -shared -o libsqlite3-0.dll sqlite3.c -DSQLITE_API='__declspec(dllexport)' \
    -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_THREADSAFE=1 -Wl,--out-implib,libsqlite3.dll.a
  install -D libsqlite3-0.dll "$PREFIX/bin/libsqlite3-0.dll"
  install -D -m 644 libsqlite3.dll.a "$PREFIX/lib/libsqlite3.dll.a"
  install -D -m 644 sqlite3.h "$PREFIX/include/sqlite3.h"
  install -D -m 644 "$S/src/sqlite3ext.h" "$PREFIX/include/sqlite3ext.h"
  mkdir -p "$PREFIX/lib/pkgconfig"
  printf '%s\n' "prefix=$PREFIX" 'Name: SQLite' 'Description: SQL database engine' \
    "Version: $ver" 'Libs: -L${prefix}/lib -lsqlite3' 'Cflags: -I${prefix}/include' \
    >"$PREFIX/lib/pkgconfig/sqlite3.pc"
}

build_uchardet() {
  cmake_build "$S" -DBUILD_BINARY=OFF -DBUILD_STATIC=OFF -DBUILD_SHARED_LIBS=ON
}

build_freexl() {
  autotools_build LIBS=-liconv ac_cv_search_locale_charset=-liconv
}

build_libxlsxwriter() {
  # Its own minizip and MD5 (Debian's binary package links the system's);
  # the deflate underneath is the same zlib release.
  cmake_build "$S" -DBUILD_SHARED_LIBS=ON -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_TESTS=OFF \
    -DBUILD_EXAMPLES=OFF
}

build_libzip() {
  cmake_build "$S" -DBUILD_SHARED_LIBS=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF \
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_freetype() {
  cmake_build "$S" -DBUILD_SHARED_LIBS=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON
}

# Text extraction only: no rendering back ends, image decoders or colour
# management, which reading a PDF's text does not use.
build_poppler() {
  cmake_build "$S" -DBUILD_SHARED_LIBS=ON -DENABLE_CPP=ON -DENABLE_UTILS=OFF \
    -DENABLE_GLIB=OFF -DENABLE_GOBJECT_INTROSPECTION=OFF -DENABLE_QT5=OFF -DENABLE_QT6=OFF \
    -DENABLE_BOOST=OFF -DENABLE_LIBCURL=OFF -DENABLE_NSS3=OFF -DENABLE_GPGME=OFF \
    -DENABLE_LIBOPENJPEG=none -DENABLE_DCTDECODER=unmaintained -DENABLE_CMS=none \
    -DENABLE_LIBTIFF=OFF -DWITH_Cairo=OFF -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF \
    -DWITH_NSS3=OFF -DWITH_GLIB=OFF -DRUN_GPERF_IF_PRESENT=OFF \
    -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF -DBUILD_CPP_TESTS=OFF \
    -DBUILD_MANUAL_TESTS=OFF -DENABLE_ZLIB=ON
}

build_gumbo() {
  cp -a "$S" src && S=$PWD/src
  (cd src && autoreconf -fi >autoreconf.log 2>&1) || { tail -20 src/autoreconf.log; exit 1; }
  autotools_build
}

build_lame() {
  # The symbol list names a function the library no longer has; the
  # MinGW linker refuses an export it cannot find.
  cp -a "$S" src && S=$PWD/src
  sed -i '/^lame_init_old$/d' src/include/libmp3lame.sym
  autotools_build --disable-frontend --disable-gtktest
}

# Only what Lexmora uses: MP3 decoding (and WAV), the libmp3lame encoder,
# the mp3 muxer, the resampler; no programs, devices, filters or network.
build_ffmpeg() {
  cross_env
  "$S/configure" --enable-cross-compile --cross-prefix=$HOST- --target-os=mingw32 \
    --arch=x86_64 --prefix="$PREFIX" --enable-shared --disable-static \
    --disable-programs --disable-doc --disable-autodetect --disable-everything \
    --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc \
    --disable-network --enable-swresample --enable-w32threads \
    --enable-libmp3lame --enable-encoder=libmp3lame \
    --enable-decoder=mp3,mp3float,pcm_s16le,pcm_s24le,pcm_f32le \
    --enable-parser=mpegaudio --enable-demuxer=mp3,wav --enable-muxer=mp3 \
    --enable-protocol=file \
    --extra-cflags="-I$PREFIX/include" --extra-ldflags="-L$PREFIX/lib" \
    >configure.log 2>&1 || { tail -40 configure.log; exit 1; }
  make -j"$JOBS" >make.log 2>&1 || { tail -40 make.log; exit 1; }
  make install >install.log 2>&1 || { tail -20 install.log; exit 1; }
}

# Qwt draws the profile dialog's curve; qmake-built against the cross Qt.
build_qwt() {
  cp -a "$S" src && S=$PWD/src
  printf '%s\n' 'QWT_VER_MAJ = 6' 'QWT_VER_MIN = 1' 'QWT_VER_PAT = 4' 'QWT_VERSION = 6.1.4' \
    "QWT_INSTALL_PREFIX = $PREFIX" "QWT_INSTALL_DOCS = $PREFIX/share/doc/qwt" \
    "QWT_INSTALL_HEADERS = $PREFIX/include/qwt" "QWT_INSTALL_LIBS = $PREFIX/lib" \
    "QWT_INSTALL_PLUGINS = $PREFIX/plugins/designer" "QWT_INSTALL_FEATURES = $PREFIX/features" \
    'QWT_CONFIG += QwtDll QwtPlot QwtWidgets' >src/qwtconfig.pri
  (cd src && "$PREFIX/qt/bin/qmake" qwt.pro >../qmake.log 2>&1 && make -j"$JOBS" >../make.log 2>&1 &&
      make install >../install.log 2>&1) || { tail -40 qmake.log make.log; exit 1; }
}

DEPS=(icu qtbase iconv sqlite3 uchardet freexl libxlsxwriter libzip freetype poppler gumbo lame
  ffmpeg qwt)
# The Debian source package of each ("" for our own, under scripts/windows/NAME).
declare -A DEP_PKG=([icu]=icu [qtbase]=qtbase-opensource-src [iconv]=
  [sqlite3]=sqlite3 [uchardet]=uchardet [freexl]=freexl [libxlsxwriter]=libxlsxwriter
  [libzip]=libzip [freetype]=freetype [poppler]=poppler [gumbo]=gumbo-parser [lame]=lame
  [ffmpeg]=ffmpeg [qwt]=qwt)

build_deps() {
  local names=("$@") n
  [ ${#names[@]} -gt 0 ] || names=("${DEPS[@]}")
  for n in "${names[@]}"; do dep "$n" "${DEP_PKG[$n]}"; done
}

# --- Lexmora -------------------------------------------------------------------

LEX=$WIN/lexmora

# The prefix's headers are found the way /usr/include is on Linux: some
# targets (the tests' stand-in modules) include a library's header for its
# types without linking it.
configure_lexmora() {
  cross_env
  unset CC CXX
  cmake -S "$ROOT" -B "$LEX" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$PREFIX/qt;$PREFIX" \
    -DLEXMORA_WERROR=ON -DLEXMORA_GSF_REFERENCE=OFF \
    -DCMAKE_C_STANDARD_INCLUDE_DIRECTORIES="$PREFIX/include" \
    -DCMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES="$PREFIX/include" "$@" >"$WIN/lexmora-configure.log" 2>&1 ||
    { tail -40 "$WIN/lexmora-configure.log"; exit 1; }
}

# build_lexmora [TARGET...]: the two programs (and the modules they load) by default.
build_lexmora() {
  local targets=("$@")
  [ ${#targets[@]} -gt 0 ] || targets=(lexmora lexmora-cli)
  log "Lexmora: building ${targets[*]}"
  # Qt's Chinese dialog texts where the build tree's programs look for them
  # (the folder for Windows gets its own copy).
  install -D -m 644 /usr/share/qt5/translations/qtbase_zh_CN.qm "$PREFIX/qt/translations/qtbase_zh_CN.qm"
  configure_lexmora
  cmake --build "$LEX" -j"$JOBS" --target "${targets[@]}" >"$WIN/lexmora-build.log" 2>&1 ||
    { grep -E -m20 'error|warning' "$WIN/lexmora-build.log"; tail -20 "$WIN/lexmora-build.log"; exit 1; }
}

# Folders the DLLs a Windows program needs are looked up in, first match wins.
dll_dirs() {
  local gcc_dir
  gcc_dir=$(dirname "$($HOST-gcc -print-libgcc-file-name)")
  printf '%s\n' "$PREFIX/qt/bin" "$PREFIX/bin" "$PREFIX/lib" "$gcc_dir" \
    "/usr/$HOST/lib" "/usr/$HOST/bin"
}

# Copies into $1 every DLL that the files after it import, and theirs in
# turn, except those Windows itself provides.
copy_dll_closure() {
  local to=$1; shift
  local -a queue=("$@") dirs
  local f dll d found
  mapfile -t dirs < <(dll_dirs)
  declare -A seen=()
  while [ ${#queue[@]} -gt 0 ]; do
    f=${queue[0]}; queue=("${queue[@]:1}")
    while read -r dll; do
      [ -n "${seen[${dll,,}]:-}" ] && continue
      seen[${dll,,}]=1
      found=""
      for d in "${dirs[@]}"; do
        if [ -f "$d/$dll" ]; then found=$d/$dll; break; fi
      done
      # Not ours to ship: a system DLL (kernel32, ws2_32, the C runtime...).
      [ -n "$found" ] || continue
      cp "$found" "$to/"
      queue+=("$found")
    done < <($HOST-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p')
  done
}

make_dist() {
  local dist=$WIN/dist/$DIST_NAME bin=$LEX/bin
  log "laying out $dist"
  rm -rf "$dist" "$WIN/dist/$DIST_NAME.zip"
  mkdir -p "$dist/platforms" "$dist/styles" "$dist/imageformats" "$dist/translations"
  cp "$bin/lexmora.exe" "$bin/lexmora-cli.exe" "$dist/"
  cp "$bin"/lexmora_*.dll "$dist/"
  cp -r "$bin/data" "$dist/"
  cp "$PREFIX/qt/plugins/platforms/qwindows.dll" "$dist/platforms/"
  cp "$PREFIX/qt/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
  local f
  for f in qico qjpeg qgif; do
    cp "$PREFIX/qt/plugins/imageformats/$f.dll" "$dist/imageformats/"
  done
  # Qt's own Chinese texts (standard dialogs, buttons): the .qm files are
  # the same on every platform.
  cp /usr/share/qt5/translations/qtbase_zh_CN.qm "$dist/translations/"
  # Plugins and translations found beside the program.
  printf '%s\r\n' '[Paths]' 'Prefix = .' 'Plugins = .' 'Translations = translations' >"$dist/qt.conf"
  copy_dll_closure "$dist" "$dist"/*.exe "$dist"/*.dll "$dist"/platforms/*.dll \
    "$dist"/styles/*.dll "$dist"/imageformats/*.dll
  # Debug information stays in the build tree.
  # (data/ holds files named .dll that are no programs: the dictionary, the style sheet.)
  find "$dist" -path "$dist/data" -prune -o \( -name '*.exe' -o -name '*.dll' \) -print |
    xargs $HOST-strip --strip-unneeded
  (cd "$WIN/dist" && zip -qr9 "$DIST_NAME.zip" "$DIST_NAME")
  log "$WIN/dist/$DIST_NAME.zip: $(du -h "$WIN/dist/$DIST_NAME.zip" | cut -f1)"
}

# --- main -------------------------------------------------------------------

main() {
  local what=${1:-all}
  [ $# -gt 0 ] && shift
  local t0=$SECONDS
  mkdir -p "$SRC" "$WORK" "$PREFIX"
  case $what in
    all) install_packages; setup_toolbin; build_deps; build_lexmora; make_dist ;;
    deps) setup_toolbin; build_deps "$@" ;;
    lexmora) setup_toolbin; build_lexmora; make_dist ;;
    build) setup_toolbin; build_lexmora "$@" ;;
    *) echo "usage: $0 [all|deps [NAME...]|lexmora|build TARGET...]" >&2; exit 2 ;;
  esac
  log "done in $((SECONDS - t0)) s"
}

# One compound command: the whole file is parsed before anything runs.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then main "$@"; exit $?; fi
