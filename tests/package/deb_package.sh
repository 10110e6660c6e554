#!/usr/bin/env bash
# Makes the Debian package as a user would (cpack in the build folder), unpacks it and checks that
# every file is where Debian expects it, that the desktop entry and the AppStream description pass
# their validators without errors or warnings, and that lintian finds no errors.
set -euo pipefail
build=$1
id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" || {
    cat "$work/cpack.log"; fail "cpack did not make the package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
[[ $(basename "$deb") =~ ^ombrelin_[0-9.]+_$(dpkg --print-architecture)\.deb$ ]] ||
    fail "package file name $(basename "$deb")"

root="$work/root"
dpkg-deb -x "$deb" "$root"
share="$root/usr/share"
expected=(
    usr/bin/ombrelin
    "usr/share/applications/$id.desktop"
    "usr/share/metainfo/$id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$id.svg"
    usr/share/man/man1/ombrelin.1.gz
    usr/share/doc/ombrelin/copyright
    usr/share/doc/ombrelin/changelog.gz
    usr/share/doc/ombrelin/LICENSE
    usr/share/doc/ombrelin/NOTICE
)
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
for path in "${expected[@]}"; do [ -f "$root/$path" ] || fail "missing /$path"; done
# Nothing else: no stray files, nothing outside /usr.
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "unexpected contents:$(diff <(echo "$wanted") <(echo "$actual") || true)"
[ -x "$root/usr/bin/ombrelin" ] || fail "the program is not executable"

for size in "${sizes[@]}"; do
    drawn=$(identify -format '%wx%h' "$share/icons/hicolor/${size}x${size}/apps/$id.png")
    [ "$drawn" = "${size}x${size}" ] || fail "the ${size}px icon is $drawn"
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is not SVG"
grep -q '<text' "$share/icons/hicolor/scalable/apps/$id.svg" && fail "the scalable icon needs a font"
zcat "$share/man/man1/ombrelin.1.gz" | grep -q '^\.TH OMBRELIN 1' || fail "no man page header"
grep -q "CC BY-SA 4.0" "$share/doc/ombrelin/NOTICE" || fail "NOTICE lacks the data licence"
grep -q '^License: MIT' "$share/doc/ombrelin/copyright" || fail "copyright lacks MIT"
grep -q '^License: CC-BY-SA-4.0' "$share/doc/ombrelin/copyright" || fail "copyright lacks CC-BY-SA-4.0"

# The entry and the description name each other and the icon by the application id.
desktop="$share/applications/$id.desktop"
metainfo="$share/metainfo/$id.metainfo.xml"
grep -qx "Icon=$id" "$desktop" || fail "desktop entry icon"
grep -qx "Exec=ombrelin" "$desktop" || fail "desktop entry command"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
grep -q '<project_license>MIT AND CC-BY-SA-4.0</project_license>' "$metainfo" || fail "metainfo licences"
grep -q '<caption>' "$metainfo" || fail "metainfo screenshot caption"

dfv=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $dfv"
[ -z "$dfv" ] || fail "desktop-file-validate: $dfv"
for check in "validate --no-net $metainfo" "validate-tree --no-net $root"; do
    # shellcheck disable=SC2086
    report=$(appstreamcli $check 2>&1) || fail "appstreamcli $check: $report"
    if grep -qE '^[EW]:' <<<"$report"; then fail "appstreamcli $check: $report"; fi
done

control=$(dpkg-deb -f "$deb" Package Depends Section Maintainer Description)
grep -q '^Package: ombrelin$' <<<"$control" || fail "control: $control"
grep -q 'libqt6widgets6' <<<"$control" || fail "no dependency on Qt found: $control"
grep -q 'fonts-noto-cjk' <<<"$control" || fail "no dependency on a Chinese font: $control"

lint=$(lintian --pedantic --display-info "$deb" 2>&1 | grep -v 'root privileges' || true)
echo "lintian:"; echo "${lint:-  (nothing)}"
if grep -q '^E:' <<<"$lint"; then fail "lintian reports errors"; fi
echo "package $(basename "$deb"): contents, validators and lintian as expected"
