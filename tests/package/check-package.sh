#!/usr/bin/env bash
# The Debian package, made by cpack from this build into a folder of its own (nothing is
# compiled again, nothing in the build changes), checked as apt and a workstation see it:
# the file name and control fields, every file at its place with its mode, the conffile
# and maintainer scripts; then the packaged program answers --version and --help without
# a display, the desktop entries validate, the example site settings name every setting
# the program reads, all commented out, the manual page renders cleanly and names every
# command and option the program's help lists, and lintian finds no error or warning in
# the package.
#
# check-package.sh CPACK BUILD_DIR WORK_DIR VERSION SOURCE_DIR
set -euo pipefail
cpack=$1 build=$2 work=$3 version=$4 source=$5

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
deb=$work/zimbeta_${version}_amd64.deb
if [ ! -f "$deb" ]; then
    ls "$work" >&2
    echo "FAIL: no $deb" >&2
    exit 1
fi

# Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = zimbeta ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends | tr ',|' '\n\n' | awk '{ print $1 }')
for p in libqt6widgets6 libqt6gui6 libpq5 libasound2 libsodium23 libx11-6 qt6-qpa-plugins; do
    grep -qx "$p" <<<"$depends" || fail "Depends lacks $p: $(field Depends)"
done

root=$work/root
dpkg-deb --extract "$deb" "$root"
exe=$root/usr/bin/zimbeta

# Every library the program links comes with a package the package depends on.
needed=$(objdump -p "$exe" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || fail "the program names no library"
for soname in $needed; do
    owners=$( (dpkg-query -S "/usr/lib/x86_64-linux-gnu/$soname" ||
        dpkg-query -S "/lib/x86_64-linux-gnu/$soname") 2>/dev/null |
        sed 's/: .*//' | tr ',' '\n' | sed 's/^ *//; s/:.*//')
    found=no
    for o in $owners; do
        grep -qx "$o" <<<"$depends" && found=yes
    done
    [ $found = yes ] || fail "$soname (from ${owners:-no package}) is not in Depends"
done

# The files, their places and modes: exactly these, so nothing slips in unnoticed.
expected="-rwxr-xr-x ./usr/bin/zimbeta
-rw-r--r-- ./etc/zimbeta/zimbeta.conf
-rw-r--r-- ./usr/share/zimbeta/schema.sql
-rw-r--r-- ./usr/share/zimbeta/pulse.sql
-rw-r--r-- ./usr/share/zimbeta/history.sql
-rw-r--r-- ./usr/share/zimbeta/calendar.sql
-rw-r--r-- ./lib/systemd/system/zimbeta-calendar.service
-rw-r--r-- ./usr/share/applications/zimbeta.desktop
-rw-r--r-- ./usr/share/zimbeta/autostart/zimbeta.desktop
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/zimbeta.svg"
for size in 16 24 32 48 64 128 256; do
    expected+=$'\n'"-rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/zimbeta.png"
done
for doc in doc/zimbeta/changelog.gz doc/zimbeta/copyright man/man1/zimbeta.1.gz; do
    expected+=$'\n'"-rw-r--r-- ./usr/share/$doc"
done
if [ -f "$source/db/roles.sql" ]; then
    expected+=$'\n'"-rw-r--r-- ./usr/share/zimbeta/roles.sql"
fi
actual=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $1, $6 }' | sort)
if [ "$actual" != "$(sort <<<"$expected")" ]; then
    fail "files differ (- expected, + in the package):"
    diff <(sort <<<"$expected") <(echo "$actual") >&2 || true
fi
if dpkg-deb --contents "$deb" | awk '{ print $2 }' | grep -vqx root/root; then
    fail "a file not owned by root"
fi

# The site settings survive upgrades as the site edited them; the caches get refreshed.
[ "$(dpkg-deb --info "$deb" conffiles)" = /etc/zimbeta/zimbeta.conf ] ||
    fail "conffiles: $(dpkg-deb --info "$deb" conffiles 2>&1)"
for script in postinst postrm; do
    dpkg-deb --info "$deb" "$script" | sh -n || fail "$script missing or not shell"
done

# The packaged program, with no display.
run() { # ARGUMENTS...: sets out and status
    status=0
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" "$@" 2>&1) || status=$?
}
run --version
[ $status = 0 ] && [ "$out" = "zimbeta $version" ] || fail "zimbeta --version: $status $out"
run --help
[ $status = 0 ] && [[ $out == Usage:* ]] || fail "zimbeta --help: $status $out"
usage=$out

# The changelog's latest entry is this version, by the package's maintainer.
zcat "$root/usr/share/doc/zimbeta/changelog.gz" >"$work/changelog" || fail "no changelog"
for f in Version Maintainer; do
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S $f)" = "$(field $f)" ] ||
        fail "changelog $f: $(dpkg-parsechangelog -l "$work/changelog" -S $f 2>&1)"
done

# The manual page renders without a warning and names every command and option of the
# program's help and of the report, history and calendar commands', and every kind of
# report.
zcat "$root/usr/share/man/man1/zimbeta.1.gz" >"$work/zimbeta.1" || fail "no manual page"
warnings=$(groff -man -Tutf8 -ww -z "$work/zimbeta.1" 2>&1) || fail "groff failed"
[ -z "$warnings" ] || fail "the manual page: $warnings"
page=$(groff -man -Tascii -P-cbou "$work/zimbeta.1" 2>/dev/null) || true
run report --help
[ $status = 0 ] && [[ $out == Uso:* ]] || fail "zimbeta report --help: $status $out"
report=$out
run history --help
[ $status = 0 ] && [[ $out == Uso:* ]] || fail "zimbeta history --help: $status $out"
history=$out
run calendar --help
[ $status = 0 ] && [[ $out == Uso:* ]] || fail "zimbeta calendar --help: $status $out"
named=$( (
    grep -oE -- '--[a-z][a-z-]+|\breport\b|\bhistory\b|\bcalendar\b' <<<"$usage"
    grep -oE -- '--[a-z][a-z-]+|^  [a-z][a-z-]+ ' <<<"$report"
    grep -oE -- '--[a-z][a-z-]+' <<<"$history"
    grep -oE -- '--[a-z][a-z-]+' <<<"$out"
) | sort -u || true)
[ -n "$named" ] || fail "no options found in the help"
for word in $named; do
    grep -qE -- "(^|[^a-z-])$word([^a-z-]|\$)" <<<"$page" || fail "the manual page lacks $word"
done

command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing"
for entry in usr/share/applications/zimbeta.desktop usr/share/zimbeta/autostart/zimbeta.desktop; do
    desktop-file-validate "$root/$entry" >&2 || fail "$entry does not validate"
done

# The example settings: defaults hold until a site uncomments a line, and every setting
# of src/foundation/SiteSettings.cpp is there under its section, with its variable.
conf=$root/etc/zimbeta/zimbeta.conf
if grep -vE '^(#.*)?$|^\[[A-Za-z]+\]$' "$conf" >&2; then
    fail "lines above are neither comments nor section headings"
fi
settings=$(grep -oE '\{"[A-Za-z]+", "[A-Za-z]+", "ZIMBETA_[A-Z_]+"' \
    "$source/src/foundation/SiteSettings.cpp" | tr -d '{",')
[ -n "$settings" ] || fail "no settings found in SiteSettings.cpp"
while read -r section key variable; do
    awk -v section="[$section]" -v key="#$key=" '
        /^\[/ { inside = ($0 == section) }
        inside && index($0, key) == 1 { found = 1 }
        END { exit !found }' "$conf" || fail "zimbeta.conf: no #$key= under [$section]"
    grep -q "($variable)" "$conf" || fail "zimbeta.conf does not name $variable"
done <<<"$settings"

# Debian's own checks of the package: policy, file places, hardening of the program.
command -v lintian >/dev/null || fail "lintian is missing"
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log" >&2
    fail "lintian"
fi

if [ $failures -ne 0 ]; then
    echo "$failures failures; cpack's output: $work/cpack.log" >&2
    exit 1
fi
echo "package $deb: all checks passed"
