#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The MSI under Wine, in a prefix of its own: a silent per-machine install,
# the installed tool decodes, the installed window starts, the Start-menu
# shortcut and the "Open with" registration exist; an MSI of a higher version
# replaces it; the uninstall leaves nothing of it.
#   msi_test.sh FIRST.msi NEWER.msi NEWER_VERSION WORK_DIR
set -euo pipefail
msi1=$(realpath "$1") msi2=$(realpath "$2") version2=$3 work=$(realpath -m "$4")
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"; mkdir -p "$work"
# The user's menus and file types are not Wine's to change.
home_files() { find "$HOME/.local" "$HOME/.config" 2>/dev/null | sort; }
home_before=$(home_files)
home_unchanged() { [ "$(home_files)" = "$home_before" ] || fail "$1 changed ~/.local or ~/.config: $(diff <(echo "$home_before") <(home_files) | grep '^[<>]' | head -5)"; }
session=$work/wine
trap 'bash "$here/../win32/wine_session.sh" stop "$session" >/dev/null 2>&1 || true' EXIT
bash "$here/../win32/wine_session.sh" start "$session" >/dev/null
source "$session/env"
wine_path() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

c=$WINEPREFIX/drive_c
dir="$c/Program Files/xordecode"
# The MSI is per machine (ALLUSERS=1), but Wine's msiexec puts the shortcut
# in the installing user's Start menu: either place counts, only one may hold it.
shortcuts=("$c/ProgramData/Microsoft/Windows/Start Menu/Programs/xordecode.lnk"
           "$c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/xordecode.lnk")
shortcut_count() { local n=0 s; for s in "${shortcuts[@]}"; do [ -f "$s" ] && n=$((n + 1)); done; echo $n; }
app_paths='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\xordecode.exe'
open_with='HKLM\SOFTWARE\Classes\Applications\xordecode.exe\shell\open\command'
uninstall='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
reg_has() { "$WINE" reg query "$1" >/dev/null 2>&1; }
installed_versions() {  # DisplayVersion of every installed product named xordecode
  "$WINE" reg query "$uninstall" /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/{name="";ver=""} /DisplayName/{name=$NF} /DisplayVersion/{ver=$NF} name=="xordecode" && ver!=""{print ver; name=""}'
}

"$WINE" msiexec /i "$(wine_path "$msi1")" /qn || fail "msiexec /i"
for f in xordecode.exe xordecode-cli.exe LICENSE.txt; do [ -f "$dir/$f" ] || fail "not installed: $f"; done
[ "$(shortcut_count)" = 1 ] || fail "no Start-menu shortcut"
reg_has "$app_paths" || fail "no App Paths entry"
"$WINE" reg query "$open_with" | tr -d '\r' | grep -qF '\xordecode\xordecode.exe" "%1"' || fail "no Open-with command"
home_unchanged "the install"

printf 'msi' > "$work/plain.txt"
(cd "$work" && "$WINE" "$dir/xordecode-cli.exe" -o back.txt 5A plain.txt && "$WINE" "$dir/xordecode-cli.exe" -o again.txt 5A back.txt)
cmp -s "$work/plain.txt" "$work/again.txt" || fail "the installed tool does not decode"
cmp -s "$work/plain.txt" "$work/back.txt" && fail "the installed tool wrote the source unchanged"

# The installed window maps a visible window on the session's display.
"$WINE" "$dir/xordecode.exe" & pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name 'v2' 2>/dev/null | head -1) || true
kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
[ -n "$wid" ] || fail "the installed window did not show"

"$WINE" msiexec /i "$(wine_path "$msi2")" /qn || fail "msiexec /i of the newer MSI"
[ "$(installed_versions)" = "$version2" ] || fail "after the upgrade, installed: $(installed_versions | tr '\n' ' ')"
"$WINE" "$dir/xordecode-cli.exe" --version | tr -d '\r' | head -1 | grep -q '^xordecode-cli ' || fail "the upgraded tool does not run"

"$WINE" msiexec /x "$(wine_path "$msi2")" /qn || fail "msiexec /x"
[ ! -e "$dir" ] || fail "left behind: $(find "$dir")"
[ "$(shortcut_count)" = 0 ] || fail "the shortcut is left behind"
reg_has "$app_paths" && fail "App Paths entry left behind"
reg_has 'HKLM\SOFTWARE\Classes\Applications\xordecode.exe' && fail "Applications entry left behind"
[ -z "$(installed_versions)" ] || fail "still listed as installed"
home_unchanged "the MSI's install, upgrade and removal"
echo "msi: all good"
