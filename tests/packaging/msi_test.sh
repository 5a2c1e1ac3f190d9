#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The MSI under Wine, in a prefix of its own: a silent per-machine install,
# the installed tool decodes, the installed window starts, the Start-menu
# shortcut and the "Open with" registration exist, the licence and README
# have Windows line ends, the uninstall entry has its links and folder and no
# Modify, Repair restores a deleted file, the command-line tool is on PATH
# (a feature on by default; off, PATH stays as it was); a rebuilt MSI of the
# same version and an MSI of a higher version each replace the installed one;
# the uninstall leaves nothing of it, PATH included.
#   msi_test.sh FIRST.msi REBUILT.msi NEWER.msi NEWER_VERSION WORK_DIR
#   (REBUILT: another build of FIRST's version)
set -euo pipefail
# A failure says where: most steps print nothing of their own when they fail.
trap 'echo "$(basename "$0"):$LINENO: failed: $BASH_COMMAND" >&2' ERR
msi1=$(realpath "$1") msi1b=$(realpath "$2") msi2=$(realpath "$3") version2=$4 work=$(realpath -m "$5")
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"; mkdir -p "$work"
# The user's menus and file types are not Wine's to change.
# Either folder may not exist, as on a new machine.
home_files() { local d; for d in "$HOME/.local" "$HOME/.config"; do [ ! -e "$d" ] || find "$d"; done | sort; }
home_before=$(home_files)
home_unchanged() { [ "$(home_files)" = "$home_before" ] || fail "$1 changed ~/.local or ~/.config: $(diff <(echo "$home_before") <(home_files) | grep '^[<>]' | head -5)"; }
session=$work/wine
trap 'bash "$here/../win32/wine_session.sh" stop "$session" >/dev/null 2>&1 || true' EXIT
bash "$here/../win32/wine_session.sh" start "$session" >/dev/null
source "$session/env"
wine_path() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

c=$WINEPREFIX/drive_c
dir="$c/Program Files/xordecode"
windows_dir='C:\Program Files\xordecode\'
# The MSI is per machine (ALLUSERS=1), but Wine's msiexec puts the shortcut
# in the installing user's Start menu: either place counts, only one may hold it.
shortcuts=("$c/ProgramData/Microsoft/Windows/Start Menu/Programs/xordecode.lnk"
           "$c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/xordecode.lnk")
shortcut_count() { local n=0 s; for s in "${shortcuts[@]}"; do [ -f "$s" ] && n=$((n + 1)); done; echo $n; }
app_paths='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\xordecode.exe'
open_with='HKLM\SOFTWARE\Classes\Applications\xordecode.exe\shell\open\command'
uninstall='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
reg_has() { "$WINE" reg query "$1" >/dev/null 2>&1; }
# installed: "KEY<tab>VERSION" of every installed product named xordecode
installed() {
  "$WINE" reg query "$uninstall" /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/{key=$0; name=""; ver=""} /DisplayName/{name=$NF} /DisplayVersion/{ver=$NF}
         name=="xordecode" && ver!=""{print key "\t" ver; name=""}'
}
installed_versions() { installed | cut -f2; }
# uninstall_value NAME: a value of the installed product's uninstall entry
uninstall_value() {
  "$WINE" reg query "$(installed | cut -f1)" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
# The machine's PATH. Wine's msi removes an entry but leaves its separator
# behind (Windows takes both): empty entries are dropped before comparing.
system_path() {
  "$WINE" reg query "$environment" /v Path | tr -d '\r' | sed -n 's/^ *Path *REG_[A-Z_]* *//p' |
    sed -e 's/;;*/;/g' -e 's/;$//'
}
product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' '$1 == "ProductCode" { print $2 }'; }
msiexec() { "$WINE" msiexec "$@"; }

path_before=$(system_path)
msiexec /i "$(wine_path "$msi1")" /qn || fail "msiexec /i"
for f in xordecode.exe xordecode-cli.exe LICENSE.txt README.txt; do [ -f "$dir/$f" ] || fail "not installed: $f"; done
for f in LICENSE.txt README.txt; do
  [ "$(grep -c $'\r$' "$dir/$f")" = "$(wc -l < "$dir/$f")" ] || fail "$f has Unix line ends"
done
grep -qF 'C:\Program Files\xordecode' "$dir/README.txt" || fail "README.txt does not name the install folder"
[ "$(shortcut_count)" = 1 ] || fail "no Start-menu shortcut"
reg_has "$app_paths" || fail "no App Paths entry"
"$WINE" reg query "$open_with" | tr -d '\r' | grep -qF '\xordecode\xordecode.exe" "%1"' || fail "no Open-with command"
home_unchanged "the install"

# Apps & features: the home page as about and help link, the folder, no Modify.
homepage=$(msiinfo export "$msi1" Property | tr -d '\r' | awk -F '\t' '$1 == "ARPURLINFOABOUT" { print $2 }')
case $homepage in https://*) ;; *) fail "the MSI has no home page: '$homepage'" ;; esac
[ "$(uninstall_value URLInfoAbout)" = "$homepage" ] || fail "URLInfoAbout is '$(uninstall_value URLInfoAbout)'"
[ "$(uninstall_value HelpLink)" = "$homepage" ] || fail "HelpLink is '$(uninstall_value HelpLink)'"
[ "$(uninstall_value InstallLocation)" = "$windows_dir" ] || fail "InstallLocation is '$(uninstall_value InstallLocation)'"
[ "$(uninstall_value NoModify)" = 0x1 ] || fail "Modify is offered"
[ -z "$(uninstall_value NoRepair)" ] || fail "Repair is not offered"

# The tool on PATH, as a new Command Prompt finds it.
case ";$(system_path);" in *";$windows_dir;"*) ;; *) fail "PATH is '$(system_path)'" ;; esac
(cd "$work" && "$WINE" cmd /c 'xordecode-cli --version') | tr -d '\r' | grep -q '^xordecode-cli ' ||
  fail "cmd does not find xordecode-cli"

printf 'msi' > "$work/plain.txt"
(cd "$work" && "$WINE" "$dir/xordecode-cli.exe" -o back.txt 5A plain.txt && "$WINE" "$dir/xordecode-cli.exe" -o again.txt 5A back.txt)
cmp -s "$work/plain.txt" "$work/again.txt" || fail "the installed tool does not decode"
cmp -s "$work/plain.txt" "$work/back.txt" && fail "the installed tool wrote the source unchanged"

# The installed window maps a visible window on the session's display.
"$WINE" "$dir/xordecode.exe" & pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name 'v2' 2>/dev/null | head -1) || true
kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
[ -n "$wid" ] || fail "the installed window did not show"

# Repair brings back a lost file. Wine's msiexec /f takes neither a package
# (it reads it as a product code) nor a product code (not implemented): the
# same reinstall, asked for by its properties.
rm "$dir/xordecode-cli.exe"
msiexec /i "$(wine_path "$msi1")" REINSTALL=ALL REINSTALLMODE=omus /qn || fail "repair"
[ -f "$dir/xordecode-cli.exe" ] || fail "repair did not restore xordecode-cli.exe"

# Another build of the same version replaces it: one entry, the new product.
[ "$(product_code "$msi1")" != "$(product_code "$msi1b")" ] || fail "the rebuilt MSI has the first one's ProductCode"
msiexec /i "$(wine_path "$msi1b")" /qn || fail "msiexec /i of the rebuilt MSI"
[ "$(installed | wc -l)" = 1 ] || fail "after the same-version install, installed: $(installed_versions | tr '\n' ' ')"
installed | cut -f1 | grep -qF "$(product_code "$msi1b")" || fail "the rebuilt MSI did not replace the first: $(installed | cut -f1)"
[ -f "$dir/xordecode-cli.exe" ] || fail "the same-version upgrade lost xordecode-cli.exe"

msiexec /i "$(wine_path "$msi2")" /qn || fail "msiexec /i of the newer MSI"
[ "$(installed_versions)" = "$version2" ] || fail "after the upgrade, installed: $(installed_versions | tr '\n' ' ')"
"$WINE" "$dir/xordecode-cli.exe" --version | tr -d '\r' | head -1 | grep -q '^xordecode-cli ' || fail "the upgraded tool does not run"
[ "$(system_path)" = "$path_before;$windows_dir" ] || fail "after the upgrade, PATH is '$(system_path)'"

msiexec /x "$(wine_path "$msi2")" /qn || fail "msiexec /x"
[ ! -e "$dir" ] || fail "left behind: $(find "$dir")"
[ "$(shortcut_count)" = 0 ] || fail "the shortcut is left behind"
reg_has "$app_paths" && fail "App Paths entry left behind"
reg_has 'HKLM\SOFTWARE\Classes\Applications\xordecode.exe' && fail "Applications entry left behind"
[ -z "$(installed_versions)" ] || fail "still listed as installed"
[ "$(system_path)" = "$path_before" ] || fail "after the uninstall, PATH is '$(system_path)', was '$path_before'"

# The PATH feature turned off: the programs are installed, PATH is not touched.
msiexec /i "$(wine_path "$msi2")" /qn ADDLOCAL=Complete || fail "msiexec /i without the PATH feature"
[ -f "$dir/xordecode-cli.exe" ] || fail "without the PATH feature, the tool is not installed"
[ "$(system_path)" = "$path_before" ] || fail "the PATH feature was off, yet PATH is '$(system_path)'"
msiexec /x "$(wine_path "$msi2")" /qn || fail "msiexec /x (without the PATH feature)"
[ -z "$(installed_versions)" ] || fail "still listed as installed"
home_unchanged "the MSI's install, upgrade and removal"
echo "msi: all good"
