#!/usr/bin/env bash
# Installs the Debian packages that a job needs, only those that are absent, and says on one line
# what it is doing (checking, installing N packages).
#
#   bash tools/install-deps.sh [JOB]
#
#   build  building the library and its programs (tools/run.sh, tools/demo.sh and
#          tools/build-release.sh of the programs)
#   test   (the default) build, and what the tests use: GoogleTest, clang 14 with its sanitizer
#          runtime, the commands and Python packages the tests compare with, and the sample
#          shapefiles of Debian's r-cran-sf, downloaded and unpacked (never installed) into
#          ~/.cache/keraxon/samples (KX_SAMPLES_DIR) when the network allows and the folder can be
#          written (tools/test.sh)
#   bench  build, and Google Benchmark with the libraries and commands the benchmarks compare with
#          (tools/build-release.sh of a benchmark)
#   fuzz   build, and clang 14 with its libFuzzer and sanitizer runtimes (tools/fuzz.sh)
#
# Packages are installed with apt-get (through sudo when not run as root).
set -euo pipefail
us() {
  echo "usage: bash tools/install-deps.sh [build|test|bench|fuzz]" >&2
  exit 2
}
case ${1:-test} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
  build | test | bench | fuzz) job=${1:-test} ;;
  *) us ;;
esac
# One job at most.
[ $# -le 1 ] || us
source "$(dirname "$0")/progress.sh"

build=(
  cmake ninja-build g++ pkg-config ccache mold
  zlib1g-dev libminizip-dev libjpeg62-turbo-dev libpng-dev libshp-dev
  libxml2-dev libxslt1-dev unixodbc-dev libcurl4-openssl-dev libssl-dev
)
# The commands, libraries and Python packages that tests and benchmarks compare with.
eines=(
  python3 python3-numpy python3-scipy python3-pil python3-dbf python3-dbfread python3-pyftpdlib
  python3-webcolors python3-shapely python3-isodate python3-pyshp python3-tifffile
  unixodbc libsqliteodbc odbcinst sqlite3 libxml2-utils xsltproc
  unzip zip shapelib locales openssl proj-bin geographiclib-tools liblnk-utils gdal-bin
  imagemagick netpbm libtiff-tools geotiff-bin libimage-exiftool-perl libjpeg-turbo-progs
  giflib-tools gifsicle pngcheck libopenjp2-7-dev libopenjp2-tools
)
case $job in
  build) want=("${build[@]}") ;;
  test) want=("${build[@]}" libgtest-dev libgmock-dev "${eines[@]}") ;;
  bench) want=("${build[@]}" libbenchmark-dev libdeflate-dev libproj-dev libgeos-dev lld libgtest-dev "${eines[@]}") ;;
  fuzz) want=("${build[@]}") ;;
esac

# The packages of the list given that are not installed, asked of dpkg at once.
absents() {
  local installats
  # dpkg-query fails when one of them is unknown to it, as a package never installed here is.
  installats=$({ dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null || true; } |
    awk '/ install ok installed$/ {print $1}')
  local p
  for p in "$@"; do
    grep -qxF "$p" <<<"$installats" || echo "$p"
  done
}
installa() {
  progres_fase "Installing $# packages: $*"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
}

progres_fase "Checking packages ($job)"
mapfile -t missing < <(absents "${want[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  installa "${missing[@]}"
fi

case $job in
  test)
    # The compiler of the sanitized test build, clang 14 with its sanitizer runtime and symbolizer.
    # Without them the tests are built by GCC (tools/test.sh), so a failed installation is only told.
    mapfile -t clang < <(absents clang-14 libclang-rt-14-dev llvm-14)
    if [ ${#clang[@]} -gt 0 ]; then
      installa "${clang[@]}" || echo "Could not install ${clang[*]}: the tests will be built by GCC." >&2
    fi
    ;;
  fuzz)
    mapfile -t clang < <(absents clang-14 libclang-rt-14-dev llvm-14)
    if [ ${#clang[@]} -gt 0 ]; then
      installa "${clang[@]}"
    fi
    ;;
esac

if [ "$job" = test ]; then
  # Sample shapefiles for the vector tests: the shape folder of Debian's r-cran-sf, fetched and
  # unpacked (never installed) into a cache that the tests look in. Without a network, or without
  # a folder that can hold them (HOME unset or read-only), the tests that need them say so and are
  # skipped.
  cache=${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}}
  samples=${KX_SAMPLES_DIR:-${cache:+$cache/keraxon/samples}}
  if [ -d "$samples/r-cran-sf/usr/lib/R/site-library/sf/shape" ]; then
    :
  elif [ -z "$samples" ] || ! mkdir -p "$samples" 2>/dev/null || [ ! -w "$samples" ]; then
    [ -t 2 ] && printf '\r\033[K' >&2
    if [ -z "$samples" ]; then
      echo "No folder for the sample shapefiles of r-cran-sf (HOME is unset): the tests on them will be" \
        "skipped; KX_SAMPLES_DIR=FOLDER gives them one." >&2
    else
      echo "Cannot write the sample shapefiles of r-cran-sf into $samples: the tests on them will be" \
        "skipped; KX_SAMPLES_DIR=FOLDER gives them another folder." >&2
    fi
  else
    progres_fase "Downloading the sample shapefiles of r-cran-sf into $samples"
    work=$(mktemp -d)
    if (cd "$work" && apt-get download -qq r-cran-sf >/dev/null 2>&1); then
      rm -rf "$samples/r-cran-sf"
      dpkg-deb -x "$work"/r-cran-sf_*.deb "$samples/r-cran-sf"
    else
      echo "Could not download r-cran-sf: the tests on its sample shapefiles will be skipped" >&2
    fi
    rm -rf "$work"
  fi
fi
