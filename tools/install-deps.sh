#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those that are absent.
set -euo pipefail
want=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev libjpeg62-turbo-dev libpng-dev libshp-dev
  libxml2-dev libxslt1-dev libxml2-utils
  unixodbc unixodbc-dev libsqliteodbc odbcinst sqlite3
  libcurl4-openssl-dev
  python3 python3-numpy unzip zip shapelib locales python3-dbf python3-dbfread python3-pyftpdlib openssl proj-bin xsltproc python3-webcolors liblnk-utils python3-shapely libgeos-dev libdeflate-dev libproj-dev python3-isodate gdal-bin imagemagick netpbm python3-pil
)
missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
