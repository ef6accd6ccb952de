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
  libsqlite3-dev sqlite3 nlohmann-json3-dev libstb-dev)
WINDOWS_PKGS=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 tcl
  wine wine64 xvfb xdotool imagemagick x11-utils fonts-inter
  fonts-material-design-icons-iconfont dpkg-dev xz-utils python3)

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

# --- Debian source packages for the Windows build (SQLite amalgamation, Dear ImGui) ---
SRCDIR="$CACHE/apt-src"
fetch_source() {   # $1 = source package name; prints the unpacked folder
  local pkg="$1" dir
  dir=$(ls -d "$CACHE/src/$pkg"-[0-9]*/ 2>/dev/null | head -n1 || true)
  if [ -n "$dir" ]; then echo "${dir%/}"; return; fi
  mkdir -p "$SRCDIR/sources.list.d" "$SRCDIR/lists/partial" "$CACHE/src"
  cat > "$SRCDIR/sources.list.d/bookworm-src.sources" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  local opts=(-o "Dir::Etc::SourceParts=$SRCDIR/sources.list.d" -o Dir::Etc::SourceList=/dev/null
              -o "Dir::State::Lists=$SRCDIR/lists")
  if [ ! -f "$SRCDIR/.updated" ]; then
    $SUDO apt-get "${opts[@]}" update -qq >&2
    touch "$SRCDIR/.updated"
  fi
  (cd "$CACHE/src" && $SUDO apt-get "${opts[@]}" source -qq "$pkg" >&2)
  dir=$(ls -d "$CACHE/src/$pkg"-[0-9]*/ | head -n1)
  echo "${dir%/}"
}

# SQLite amalgamation with FTS5.
if [ ! -f "$CACHE/sqlite/sqlite3.c" ]; then
  src=$(fetch_source sqlite3)
  echo "deps: building the SQLite amalgamation from $src"
  rm -rf "$CACHE/sqlite-build" && mkdir -p "$CACHE/sqlite-build" "$CACHE/sqlite"
  (cd "$CACHE/sqlite-build" && "$src/configure" --enable-fts5 >/dev/null && make -s sqlite3.c >/dev/null)
  cp "$CACHE/sqlite-build/sqlite3.c" "$CACHE/sqlite-build/sqlite3.h" "$CACHE/sqlite/"
  rm -rf "$CACHE/sqlite-build"
fi

# Dear ImGui 1.86 with its Win32 and DX11 backends.
if [ ! -f "$CACHE/imgui/imconfig.h" ]; then
  src=$(fetch_source imgui)
  grep -q 'IMGUI_VERSION *"1.86' "$src/imgui.h" || { echo "deps: unexpected imgui version in $src" >&2; exit 1; }
  rm -rf "$CACHE/imgui" && mkdir -p "$CACHE/imgui/backends"
  cp "$src"/imgui*.cpp "$src"/imgui*.h "$src"/imconfig.h "$src"/imstb_*.h "$CACHE/imgui/"
  cp "$src"/backends/imgui_impl_win32.* "$src"/backends/imgui_impl_dx11.* "$CACHE/imgui/backends/"
fi

# nlohmann/json alone, so that the MinGW build never sees /usr/include.
mkdir -p "$CACHE/include"
[ -e "$CACHE/include/nlohmann" ] || ln -s /usr/include/nlohmann "$CACHE/include/nlohmann"
[ -e "$CACHE/include/stb" ] || ln -s /usr/include/stb "$CACHE/include/stb"
echo "deps: ready"
