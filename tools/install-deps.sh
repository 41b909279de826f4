#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those that are absent.
set -euo pipefail
want=(
  cmake ninja-build g++ pkg-config ccache mold lld
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev libjpeg62-turbo-dev libpng-dev libshp-dev
  libxml2-dev libxslt1-dev libxml2-utils
  unixodbc unixodbc-dev libsqliteodbc odbcinst sqlite3
  libcurl4-openssl-dev
  python3
  python3-numpy
  python3-scipy
  python3-pil
  unzip
  zip
  shapelib
  locales
  python3-dbf
  python3-dbfread
  python3-pyftpdlib
  openssl
  proj-bin
  geographiclib-tools
  xsltproc
  python3-webcolors
  liblnk-utils
  python3-shapely
  libgeos-dev
  libdeflate-dev
  libproj-dev
  python3-isodate
  gdal-bin
  python3-pyshp
  imagemagick
  netpbm
  libtiff-tools
  geotiff-bin
  libimage-exiftool-perl
  python3-tifffile
  libjpeg-turbo-progs
  giflib-tools
  gifsicle
  pngcheck
  libssl-dev
  libopenjp2-7-dev
  libopenjp2-tools
)
# The packages of the list given that are not installed.
absents() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
installa() {
  echo "Installing: $*"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
}
mapfile -t missing < <(absents "${want[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  installa "${missing[@]}"
fi

# The compiler of the sanitized test build, clang 14 with its sanitizer runtime and symbolizer.
# Without them the tests are built by GCC (tools/test.sh), so a failed installation is only told.
mapfile -t clang < <(absents clang-14 libclang-rt-14-dev llvm-14)
if [ ${#clang[@]} -gt 0 ]; then
  installa "${clang[@]}" || echo "Could not install ${clang[*]}: the tests will be built by GCC." >&2
fi

# Sample shapefiles for the vector tests: the shape folder of Debian's r-cran-sf, fetched and
# unpacked (never installed) into a cache that the tests look in. Without a network the tests
# that need them say so and are skipped.
samples=${KX_SAMPLES_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/keraxon/samples}
if [ ! -d "$samples/r-cran-sf/usr/lib/R/site-library/sf/shape" ]; then
  mkdir -p "$samples"
  work=$(mktemp -d)
  if (cd "$work" && apt-get download -qq r-cran-sf >/dev/null 2>&1); then
    rm -rf "$samples/r-cran-sf"
    dpkg-deb -x "$work"/r-cran-sf_*.deb "$samples/r-cran-sf"
  else
    echo "Could not download r-cran-sf: the tests on its sample shapefiles will be skipped" >&2
  fi
  rm -rf "$work"
fi
