# SPDX-License-Identifier: MIT
# Sourced by the tests that run Windows programs. Joins the Wine session that
# XORDECODE_WINE_SESSION names (see wine_session.sh; a test run starts one for
# all its tests), or starts a private one that wine_env_cleanup ends. With
# XORDECODE_WINE_ARCH=i686, the 32-bit one that XORDECODE_WINE32_SESSION names.
# Resolved now: a test may change directory before its cleanup runs.
wine_env_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine_env_arch=${XORDECODE_WINE_ARCH:-x86_64}
if [ "$wine_env_arch" = i686 ]; then
  wine_env_session=${XORDECODE_WINE32_SESSION:-}
else
  wine_env_session=${XORDECODE_WINE_SESSION:-}
fi
wine_env_private=
if [ -z "$wine_env_session" ] || [ ! -f "$wine_env_session/env" ]; then
  wine_env_private=$(mktemp -d)
  wine_env_session=$wine_env_private
  bash "$wine_env_dir/wine_session.sh" start "$wine_env_session" "$wine_env_arch" || exit 1
fi
source "$wine_env_session/env"

wine_env_cleanup() {
  if [ -n "$wine_env_private" ]; then
    bash "$wine_env_dir/wine_session.sh" stop "$wine_env_private"
    rm -rf "$wine_env_private"
  fi
}

# A Linux path as Wine sees it (its Z: drive is the root).
wine_path() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }
