# The compiler cache for the scripts that build (sourced): ccache, which the build runs when it is
# installed, needs a folder it can write, CCACHE_DIR or else below XDG_CACHE_HOME or HOME. Where it
# has none (HOME unset or read-only), the build goes on without it (CCACHE_DISABLE=1, which the
# build's commands inherit) and a line says so and how to give it one.
#
#   cau_compilador

cau_compilador() {
  command -v ccache >/dev/null || return 0
  [ -z "${CCACHE_DISABLE:-}" ] || return 0
  local carpeta lloc
  carpeta=$(ccache -k cache_dir 2>/dev/null) || carpeta=
  # The folder, or the nearest folder above it that exists, is one where it can write.
  lloc=$carpeta
  while [ -n "$lloc" ] && [ ! -e "$lloc" ]; do
    lloc=${lloc%/*}
    lloc=${lloc:-/}
  done
  if [ -n "$lloc" ] && [ -d "$lloc" ] && [ -w "$lloc" ]; then
    return 0
  fi
  [ -t 2 ] && printf '\r\033[K' >&2
  echo "== The compiler cache cannot be written (${carpeta:-no folder}): building without it;" \
    "CCACHE_DIR=FOLDER gives it a folder." >&2
  export CCACHE_DISABLE=1
}
