#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A Wine session for the tests that run Windows programs: a virtual display,
# a prefix readied for them and a wineserver kept alive, so that each program
# starts in well under a second instead of 2-20 s.
#   wine_session.sh start DIR   makes it (the prefix is kept in DIR for reuse)
#   wine_session.sh stop DIR    ends the wineserver and the display
#   wine_session.sh start DIR i686   the same for 32-bit programs, run by a
#                                    32-bit Wine under qemu (wine32_root.sh)
# DIR/env holds the variables a test sources to use the session.
set -euo pipefail
action=$1
dir=$(realpath -m "$2")
arch=${3:-x86_64}

# Debian's wine64 package: the plain loader, since the `wine` wrapper insists on
# 32-bit support, which this kind of machine lacks.
find_first() { for c in "$@"; do [ -n "$c" ] && [ -x "$c" ] && { echo "$c"; return; }; done; }
wine=$(find_first /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)")
wineserver=$(find_first /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver "$(command -v wineserver || true)")
if [ -z "$wine" ] || [ -z "$wineserver" ]; then
  echo "wine_session: Wine not found (install wine64)" >&2
  exit 1
fi
if [ "$action" = start ] && [ "$arch" = i686 ]; then
  # The 64-bit wineserver serves 32-bit clients too.
  wine="$(bash "$(dirname "$0")/wine32_root.sh")/usr/lib/wine/wine"
  # Told before the prefix exists, else the 64-bit server makes one for 64-bit
  # Windows and takes every 32-bit process for a WoW64 one.
  prefix_arch="WINEARCH=win32"
fi

case $action in
  start)
    mkdir -p "$dir"
    # A display of its own: Xvfb picks a free number and tells it on fd 3.
    rm -f "$dir/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 500); do [ -s "$dir/display" ] && break; sleep 0.02; done
    if [ ! -s "$dir/display" ]; then
      echo "wine_session: Xvfb did not start" >&2
      cat "$dir/xvfb.log" >&2
      exit 1
    fi
    # With LANG=C, Wine garbles non-ASCII arguments. No winemenubuilder: an
    # installer's shortcuts and file types would become menu entries and
    # associations in the user's ~/.local and ~/.config.
    cat >"$dir/env" <<ENV
export WINE='$wine' WINESERVER='$wineserver' WINEPREFIX='$dir/prefix'
export DISPLAY=':$(head -n1 "$dir/display")' LANG=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' ${prefix_arch:-}
ENV
    source "$dir/env"
    mkdir -p "$WINEPREFIX"
    # Kept alive until stop; everything started from here on must not hold the
    # caller's output open, or whoever reads it would wait for the session.
    "$wineserver" -p </dev/null >/dev/null 2>&1
    if [ ! -f "$WINEPREFIX/.xordecode-ready" ]; then
      "$wine" wineboot --init >/dev/null 2>&1
      # Unmanaged windows: closing one costs no window-manager round trip on a bare X server.
      "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      # Wine's own "MS Sans Serif"; without it another face with other metrics stands in.
      cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
      touch "$WINEPREFIX/.xordecode-ready"
    else
      # The prefix's services, started here rather than by the first test.
      "$wine" wineboot >/dev/null 2>&1
    fi
    ;;
  stop)
    if [ -f "$dir/env" ]; then
      source "$dir/env"
      "$wineserver" -k 2>/dev/null || true
    fi
    if [ -f "$dir/xvfb.pid" ]; then
      kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
      rm -f "$dir/xvfb.pid"
    fi
    ;;
  *)
    echo "usage: wine_session.sh start|stop DIR" >&2
    exit 2
    ;;
esac
