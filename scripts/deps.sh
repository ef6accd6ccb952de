#!/usr/bin/env bash
# Installs everything the build and the tests need. Idempotent: a second run
# with everything present only checks and returns within seconds.
#   scripts/deps.sh            native build + Windows cross build + Wine tests
#   DEPS_NATIVE_ONLY=1 scripts/deps.sh   only what the native build needs
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="${QUELVAR_DEPS:-$ROOT/.deps}"
mkdir -p "$CACHE"

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

NATIVE_PKGS=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libstb-dev chromium python3 libfreetype-dev
  fonts-inter fonts-wqy-microhei fonts-nanum fonts-noto-color-emoji libharfbuzz-dev libfribidi-dev
  fonts-dejavu-core fonts-lohit-deva fonts-lohit-beng-bengali fonts-tlwg-garuda-ttf)
WINDOWS_PKGS=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev tcl
  wine wine64 xvfb xdotool imagemagick x11-utils fonts-inter
  fonts-material-design-icons-iconfont dpkg-dev xz-utils python3 nsis libharfbuzz-bin
  fonts-dejavu-core fonts-lohit-deva fonts-lohit-beng-bengali fonts-tlwg-garuda-ttf)
# The fonts of the complex scripts (the smallest Debian packages that cover
# them): DejaVu Sans for Arabic and Hebrew, Lohit for Devanagari and Bengali,
# Garuda for Thai. The tests draw with them and compare against hb-view.

want=("${NATIVE_PKGS[@]}")
if [ -z "${DEPS_NATIVE_ONLY:-}" ]; then want+=("${WINDOWS_PKGS[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[ -n "${DEPS_NATIVE_ONLY:-}" ] && exit 0

# --- Debian source packages for the Windows build ---
# apt is called with a list folder of its own, so the machine's binary lists
# are never touched. The archive's address is the machine's own: the URIs of
# its Debian entry (deb822 .sources or one-line .list), so a mirror works too.
SRCDIR="$CACHE/apt-src"
debian_uri() {
  local uri="" f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk 'BEGIN{RS="";FS="\n"} /Types:[^\n]*deb/ && /Suites:[^\n]*(bookworm|trixie|sid|stable)/ {
            for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { sub(/^URIs:[ \t]*/, "", $i); split($i, u, " ");
              if (u[1] !~ /security/) { print u[1]; exit } } }' "$f")
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ]; then
    uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
          awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { if ($i !~ /security/ && $(i+1) !~ /security/) { print $i; exit } break } }')
  fi
  [ -n "$uri" ] || { echo "deps: no Debian entry in the machine's apt sources" >&2; exit 1; }
  echo "$uri"
}
apt_src_opts() {   # $1 = suite; prints nothing, sets SRC_OPTS
  local suite="$1" dir="$SRCDIR/$1"
  mkdir -p "$dir/sources.list.d" "$dir/lists/partial"
  cat > "$dir/sources.list.d/src.sources" <<SRC
Types: deb-src
URIs: $(debian_uri)
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  SRC_OPTS=(-o "Dir::Etc::SourceParts=$dir/sources.list.d" -o Dir::Etc::SourceList=/dev/null
            -o "Dir::State::Lists=$dir/lists" -o DPkg::Lock::Timeout=600)
  if [ ! -f "$dir/.updated" ]; then
    $SUDO apt-get "${SRC_OPTS[@]}" update -qq >&2
    touch "$dir/.updated"
  fi
}
fetch_source() {   # $1 = source package, $2 = suite, $3 = version prefix; prints the unpacked folder
  local pkg="$1" suite="$2" want="${3:-}" dir
  dir=$(ls -d "$CACHE/src/$pkg-$want"[0-9]*/ "$CACHE/src/$pkg-$want"*/ 2>/dev/null | head -n1 || true)
  [ -z "$want" ] && dir=$(ls -d "$CACHE/src/$pkg"-[0-9]*/ 2>/dev/null | head -n1 || true)
  if [ -n "$dir" ]; then echo "${dir%/}"; return; fi
  apt_src_opts "$suite"
  mkdir -p "$CACHE/src"
  (cd "$CACHE/src" && $SUDO apt-get "${SRC_OPTS[@]}" source -qq "$pkg/$suite" >&2)
  dir=$(ls -d "$CACHE/src/$pkg-$want"*/ 2>/dev/null | head -n1 || true)
  [ -n "$dir" ] || { echo "deps: $pkg $want* not found in $suite" >&2; exit 1; }
  echo "${dir%/}"
}

# SQLite amalgamation with FTS5.
if [ ! -f "$CACHE/sqlite/sqlite3.c" ]; then
  src=$(fetch_source sqlite3 bookworm)
  echo "deps: building the SQLite amalgamation from $src"
  rm -rf "$CACHE/sqlite-build" && mkdir -p "$CACHE/sqlite-build" "$CACHE/sqlite"
  (cd "$CACHE/sqlite-build" && "$src/configure" --enable-fts5 >/dev/null && make -s sqlite3.c >/dev/null)
  cp "$CACHE/sqlite-build/sqlite3.c" "$CACHE/sqlite-build/sqlite3.h" "$CACHE/sqlite/"
  rm -rf "$CACHE/sqlite-build"
fi

# Dear ImGui 1.92 (dynamic fonts) with its Win32 and DX11 backends and its
# FreeType font loader, from the unstable suite (stable has 1.86 only).
IMGUI_VERSION=1.92.2b
IMGUI_DIR="$CACHE/imgui-$IMGUI_VERSION"
if [ ! -f "$IMGUI_DIR/imconfig.h" ]; then
  src=$(fetch_source imgui unstable "$IMGUI_VERSION")
  grep -q "IMGUI_VERSION *\"$IMGUI_VERSION\"" "$src/imgui.h" ||
    { echo "deps: $src is not Dear ImGui $IMGUI_VERSION" >&2; exit 1; }
  rm -rf "$IMGUI_DIR.tmp" && mkdir -p "$IMGUI_DIR.tmp/backends" "$IMGUI_DIR.tmp/misc/freetype"
  cp "$src"/imgui*.cpp "$src"/imgui*.h "$src"/imconfig.h "$src"/imstb_*.h "$IMGUI_DIR.tmp/"
  cp "$src"/backends/imgui_impl_win32.* "$src"/backends/imgui_impl_dx11.* "$IMGUI_DIR.tmp/backends/"
  cp "$src"/misc/freetype/imgui_freetype.* "$IMGUI_DIR.tmp/misc/freetype/"
  mv "$IMGUI_DIR.tmp" "$IMGUI_DIR"
fi

# Microsoft's WebView2 loader is vendored in third_party/webview2 (nothing to fetch).

# FreeType for the Windows build, cross-built from Debian's sources with PNG
# support (colour emoji fonts keep their glyphs as PNG images) over libpng
# (Debian's source, cross-built too) and Debian's MinGW zlib. Installed as
# static libraries into a version-keyed folder.
FREETYPE_VERSION=2.12.1
LIBPNG_VERSION=1.6.39
FT_PREFIX="$CACHE/freetype-$FREETYPE_VERSION-png-$LIBPNG_VERSION-mingw"
if [ ! -f "$FT_PREFIX/lib/libfreetype.a" ]; then
  ft_src=$(fetch_source freetype bookworm "$FREETYPE_VERSION")
  png_src=$(fetch_source libpng1.6 bookworm "$LIBPNG_VERSION")
  echo "deps: cross-building libpng $LIBPNG_VERSION and FreeType $FREETYPE_VERSION for Windows"
  toolchain="$ROOT/cmake/mingw-w64-x86_64.cmake"
  zlib=(-DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include)
  work="$CACHE/freetype-build" && rm -rf "$work" "$FT_PREFIX.tmp" && mkdir -p "$work"
  cmake -S "$png_src" -B "$work/png" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$FT_PREFIX.tmp" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF "${zlib[@]}" >/dev/null
  cmake --build "$work/png" -j2 >/dev/null && cmake --install "$work/png" >/dev/null
  cmake -S "$ft_src" -B "$work/ft" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$FT_PREFIX.tmp" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DPNG_LIBRARY="$FT_PREFIX.tmp/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$FT_PREFIX.tmp/include" "${zlib[@]}" >/dev/null
  cmake --build "$work/ft" -j2 >/dev/null && cmake --install "$work/ft" >/dev/null
  [ -f "$FT_PREFIX.tmp/lib/libfreetype.a" ] || { echo "deps: the FreeType cross build failed" >&2; exit 1; }
  rm -rf "$work" && mv "$FT_PREFIX.tmp" "$FT_PREFIX"
fi

# HarfBuzz (shaping) and FriBidi (the Unicode Bidirectional Algorithm) for the
# Windows build: Debian's sources, compiled by third_party/CMakeLists.txt
# (HarfBuzz as its one-unit amalgamation over our FreeType; FriBidi's C files
# with the Unicode tables its release ships). Natively Debian's libraries.
source_parts() {   # source_parts DEST PACKAGE VERSION PART...: parts of Debian's source (bookworm) into DEST.tmp
  local dest="$1" pkg="$2" version="$3" src part
  shift 3
  src=$(fetch_source "$pkg" bookworm "$version")
  rm -rf "$dest.tmp" && mkdir -p "$dest.tmp"
  for part in "$@"; do cp -r "$src/$part" "$dest.tmp/"; done
}
HARFBUZZ_VERSION=6.0.0
HB_DIR="$CACHE/harfbuzz-$HARFBUZZ_VERSION"
if [ ! -f "$HB_DIR/src/harfbuzz.cc" ]; then
  source_parts "$HB_DIR" harfbuzz "$HARFBUZZ_VERSION" src COPYING
  mv "$HB_DIR.tmp" "$HB_DIR"
fi
FRIBIDI_VERSION=1.0.8
FB_DIR="$CACHE/fribidi-$FRIBIDI_VERSION"
if [ ! -f "$FB_DIR/lib/fribidi-config.h" ]; then
  source_parts "$FB_DIR" fribidi "$FRIBIDI_VERSION" lib COPYING
  sed -e 's/@PACKAGE@/fribidi/; s/@PACKAGE_NAME@/GNU FriBidi/; s/@PACKAGE_BUGREPORT@//' \
      -e "s/@FRIBIDI_VERSION@/$FRIBIDI_VERSION/; s/@FRIBIDI_MAJOR_VERSION@/1/; s/@FRIBIDI_MINOR_VERSION@/0/" \
      -e 's/@FRIBIDI_MICRO_VERSION@/8/; s/@FRIBIDI_INTERFACE_VERSION@/4/g; s/@SIZEOF_INT@/4/' \
      -e 's/@FRIBIDI_MSVC_BUILD_PLACEHOLDER@//' "$FB_DIR.tmp/lib/fribidi-config.h.in" >"$FB_DIR.tmp/lib/fribidi-config.h"
  mv "$FB_DIR.tmp" "$FB_DIR"
fi

# nlohmann/json alone, so that the MinGW build never sees /usr/include.
mkdir -p "$CACHE/include"
[ -e "$CACHE/include/nlohmann" ] || ln -s /usr/include/nlohmann "$CACHE/include/nlohmann"
[ -e "$CACHE/include/stb" ] || ln -s /usr/include/stb "$CACHE/include/stb"
echo "deps: ready"
