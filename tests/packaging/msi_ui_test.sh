#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The MSI's installer window under Wine, driven with mouse clicks as a user
# would: welcome, licence (Next stays disabled until it is accepted), folder
# (another folder typed, the PATH box cleared), progress, finish; then, run
# again, Remove on its maintenance page. The result is checked on disk and in
# the registry, and each page's screenshot is kept in WORK_DIR. Installed
# and removed with /qn, it shows no window at all.
#   msi_ui_test.sh PACKAGE.msi WORK_DIR
set -euo pipefail
# A failure says where: most steps print nothing of their own when they fail.
trap 'echo "$(basename "$0"):$LINENO: failed: $BASH_COMMAND" >&2' ERR
msi=$(realpath "$1") work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"; mkdir -p "$work"

# The pages are there as tables.
tables=$(msiinfo tables "$msi")
for table in Dialog Control ControlEvent ControlCondition EventMapping TextStyle; do
  grep -qx "$table" <<<"$tables" || fail "the MSI has no $table table"
done
dialogs=$(msiinfo export "$msi" Dialog | tail -n +4 | cut -f1 | sort | tr '\n' ' ')
[ "$dialogs" = "ExitDialog FatalError InstallDirDlg LicenseDlg MaintenanceDlg ProgressDlg UserExit WelcomeDlg " ] ||
  fail "dialogs: $dialogs"

session=$work/wine
trap 'bash "$here/../win32/wine_session.sh" stop "$session" >/dev/null 2>&1 || true' EXIT
bash "$here/../win32/wine_session.sh" start "$session" >/dev/null
source "$session/env"
wine_path() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }
c=$WINEPREFIX/drive_c
uninstall='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
installed() { "$WINE" reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | grep -q 'DisplayName *REG_SZ *xordecode$'; }
system_path() { "$WINE" reg query "$environment" /v Path | tr -d '\r' | sed -n 's/^ *Path *REG_[A-Z_]* *//p'; }

screen() { import -display "$DISPLAY" -window root "$work/screen.png" && md5sum < "$work/screen.png" | cut -d' ' -f1; }
# settle: waits until the screen has changed from BEFORE (if given) and then
# holds still; prints its hash.
settle() {
  local before=${1:-} now last="" deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    now=$(screen)
    if [ "$now" != "$before" ] && [ "$now" = "$last" ]; then echo "$now"; return; fi
    last=$now
    sleep 0.3
  done
  fail "the screen did not settle"
}
shot() { cp "$work/screen.png" "$work/$1.png"; }
window=
find_window() {
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^xordecode .* Setup$' 2>/dev/null | head -1) || true
  [ -n "$window" ] || fail "no installer window"
}
# click X Y: a left click at installer units X, Y of the page shown (each
# page is a window of its own). Wine lays a page out at the dialog font's
# height / 12 pixels a unit, inside a 3-pixel border, the caption above.
click() {
  local X Y WIDTH HEIGHT SCREEN
  find_window
  eval "$(xdotool getwindowgeometry --shell "$window")"
  read -r px py < <(awk -v x="$1" -v y="$2" -v wx="$X" -v wy="$Y" -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
    k = (w - 6) / 370; printf "%d %d\n", wx + 3 + x * k + 0.5, wy + h - 3 - 270 * k + y * k + 0.5 }')
  xdotool mousemove "$px" "$py" click 1
}
# Where the buttons are (centres, installer units).
next=(264 251) accept=(26 205) folder=(100 69) add_to_path=(26 105) remove=(80 148)

path_before=$(system_path)
"$WINE" msiexec /i "$(wine_path "$msi")" > "$work/msiexec.log" 2>&1 & installer=$!
find_window
h=$(settle); shot 1-welcome
click "${next[@]}"; h=$(settle "$h"); shot 2-licence
# Not accepted yet: Next does nothing.
click "${next[@]}"; sleep 2
[ "$(screen)" = "$h" ] || { shot 2-licence-next; fail "Next left the licence page before it was accepted"; }
click "${accept[@]}"; h=$(settle "$h"); shot 3-licence-accepted
click "${next[@]}"; h=$(settle "$h"); shot 4-folder
click "${folder[@]}"; xdotool key ctrl+a; xdotool type --delay 20 'C:\xordecode test\'
click "${add_to_path[@]}"; h=$(settle "$h"); shot 5-folder-chosen
click "${next[@]}"
for _ in $(seq 300); do installed && break; sleep 0.2; done
installed || fail "the install did not finish"
h=$(settle "$h"); shot 6-finish
click "${next[@]}"
status=0; timeout 60 tail --pid="$installer" -f /dev/null || true; wait "$installer" || status=$?
[ $status -eq 0 ] || { cat "$work/msiexec.log"; fail "msiexec ended with $status"; }

dir="$c/xordecode test"
for f in xordecode.exe xordecode-cli.exe LICENSE.txt README.txt; do [ -f "$dir/$f" ] || fail "not installed in the chosen folder: $f"; done
[ ! -e "$c/Program Files/xordecode" ] || fail "installed in Program Files too"
[ "$(system_path)" = "$path_before" ] || fail "PATH changed though its box was cleared: $(system_path)"

# Run again: the maintenance page; Remove.
"$WINE" msiexec /i "$(wine_path "$msi")" > "$work/msiexec-remove.log" 2>&1 & installer=$!
find_window
h=$(settle); shot 7-maintenance
click "${remove[@]}"
for _ in $(seq 300); do installed || break; sleep 0.2; done
installed && fail "Remove did not uninstall"
h=$(settle "$h"); shot 8-removed
click "${next[@]}"
status=0; timeout 60 tail --pid="$installer" -f /dev/null || true; wait "$installer" || status=$?
[ $status -eq 0 ] || { cat "$work/msiexec-remove.log"; fail "msiexec (remove) ended with $status"; }
[ ! -e "$dir" ] || fail "left behind: $(find "$dir")"

# /qn: no window at any moment.
quiet() {  # quiet ARGS...: msiexec with ARGS, watched for windows while it runs
  "$WINE" msiexec "$@" /qn & local pid=$! seen=0
  while kill -0 "$pid" 2>/dev/null; do
    if xdotool search --onlyvisible --name '.' >/dev/null 2>&1; then seen=1; fi
    sleep 0.1
  done
  wait "$pid" || fail "msiexec $1 /qn"
  [ $seen -eq 0 ] || fail "msiexec $1 /qn showed a window"
}
quiet /i "$(wine_path "$msi")"
installed || fail "/qn did not install"
quiet /x "$(wine_path "$msi")"
installed && fail "/qn did not uninstall"
echo "msi ui: all good (screenshots in $work)"
