# Sourced by the other scripts: build folders and ccache settings.
QEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QEL_BUILD="${QEL_BUILD:-$QEL_ROOT/build}"
export CCACHE_BASEDIR="$QEL_ROOT"
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
QEL_JOBS="${QEL_JOBS:-$(nproc)}"

qel_configure() { # build-dir [cmake args...]
  local dir="$1"; shift
  cmake -S "$QEL_ROOT" -B "$dir" -G Ninja \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
}
