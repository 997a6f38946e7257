#!/usr/bin/env bash
# Checks the Debian package the release build made: its control fields, that
# Depends covers every library the executable links and every QML module its
# pages import, the files it installs, the validators' verdicts on its desktop
# entry and AppStream file, and that the desktop entry is the one the
# application writes for itself at the installed path.
#
#   check_package.sh <package.deb> <write_desktop_entry> <installed executable>
#                    <application id> <package name> <version> <source folder>
#                    <Qt's QML folder>
# Every failed check is reported; any of them fails the test.
set -uo pipefail
deb=$1 writer=$2 executable=$3 app_id=$4 name=$5 version=$6 source=$7 qml_root=$8

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if [[ ! -f "$deb" ]]; then
    echo "FAIL: there is no package at $deb."
    echo "The test command makes it: cmake --preset release && cmake --build --preset release && (cd build-release && cpack -G DEB)"
    exit 1
fi
echo "Checking $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
if ! dpkg-deb -x "$deb" "$root"; then
    echo "FAIL: dpkg-deb cannot extract the package"
    exit 1
fi

# Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
[[ "$(field Package)" == "$name" ]] || fail "Package is '$(field Package)', not '$name'"
[[ "$(field Version)" == "$version" ]] || fail "Version is '$(field Version)', not the project's '$version'"
[[ "$(field Architecture)" == "$(dpkg --print-architecture)" ]] || fail "Architecture is '$(field Architecture)'"
for f in Maintainer Section Description; do
    [[ -n "$(field "$f")" ]] || fail "the control field $f is empty"
done

# Depends as one package name a line, every alternative included.
field Depends | tr ',|' '\n' | sed -E 's/\(.*\)//; s/:any//; s/^ +//; s/ +$//' | sed '/^$/d' | sort -u >"$work/depends"
echo "Depends: $(field Depends)"
needs() {
    grep -qxF "$1" "$work/depends" || fail "Depends lacks $1 ($2)"
}
# The installed package that holds a file. With /usr merged, dpkg may know
# it by its /lib or by its /usr/lib path.
owner_of() {
    local real candidate
    real=$(realpath "$1")
    for candidate in "$1" "$real" "${real#/usr}"; do
        dpkg-query -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1 | grep . && return
    done
}

# Every library the executable links must come with a package in Depends;
# which package holds it is asked of this machine's dpkg.
packaged=$root$executable
if [[ ! -f "$packaged" || ! -x "$packaged" ]]; then
    fail "the package has no executable at $executable"
else
    [[ "$(head -c 4 "$packaged" | od -An -c | tr -d ' ')" == '177ELF' ]] || fail "$executable is not an ELF executable"
    linked=$(readelf -d "$packaged" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [[ -n "$linked" ]] || fail "readelf lists no libraries for $executable"
    for lib in $linked; do
        path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib { print $NF; exit }')
        owner=$([[ -n "$path" ]] && owner_of "$path")
        if [[ -z "$owner" ]]; then
            fail "no installed package holds $lib"
        else
            needs "$owner" "it holds $lib"
        fi
    done
fi

# Every QML module the pages import, and every module those import in turn,
# must come with a package in Depends.
declare -A seen=()
mapfile -t queue < <(grep -rhoE --include='*.qml' '^\s*import\s+[A-Za-z][A-Za-z0-9_.]*' "$source/app" |
    awk '{ print $2 }' | sort -u | grep -vx Vesk)
((${#queue[@]})) || fail "no QML imports found under $source/app"
while ((${#queue[@]})); do
    module=${queue[0]}
    queue=("${queue[@]:1}")
    [[ -n "${seen[$module]:-}" ]] && continue
    seen[$module]=1
    qmldir=$qml_root/${module//.//}/qmldir
    if [[ ! -f "$qmldir" ]]; then
        fail "the QML module $module is not installed here ($qmldir)"
        continue
    fi
    owner=$(owner_of "$qmldir")
    if [[ -z "$owner" ]]; then
        fail "no installed package holds the QML module $module"
    else
        needs "$owner" "it holds the QML module $module"
    fi
    mapfile -t -O "${#queue[@]}" queue < <(awk '$1 == "import" || $1 == "depends" { print $2 }' "$qmldir")
done

# The files: nothing more, nothing less.
entries=$root/usr/share/applications
metainfo=usr/share/metainfo/$app_id.metainfo.xml
desktop=$(cd "$entries" 2>/dev/null && ls)
expected=("${executable#/}" "usr/share/applications/$desktop" "$metainfo"
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg")
[[ "$(wc -w <<<"$desktop")" == 1 ]] || fail "the package should hold one desktop entry, it holds: ${desktop:-none}"

# The icon at each size drawn in host/icons, each at its true size, and the
# drawing as the scalable one.
pngs=("$source"/host/icons/vesk_vovaredu_*.png)
[[ -f "${pngs[0]}" ]] || fail "no icons found in $source/host/icons"
for png in "${pngs[@]}"; do
    size=${png##*_}
    size=${size%.png}
    icon=usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    expected+=("$icon")
    if [[ ! -f "$root/$icon" ]]; then
        fail "the package lacks the ${size}x$size icon $icon"
        continue
    fi
    cmp -s "$png" "$root/$icon" || fail "the package's $icon is not host/icons/${png##*/}"
    # Width and height, big-endian, at bytes 16 and 20 of a PNG.
    read -r width height < <(od -An -tu1 -j16 -N8 "$root/$icon" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [[ "$width" == "$size" && "$height" == "$size" ]] || fail "$icon is ${width}x$height"
done
cmp -s "$source/host/icons/vesk_vovaredu.svg" "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" ||
    fail "the scalable icon is not host/icons/vesk_vovaredu.svg"

(cd "$root" && find . -type f -printf '%P\n' | sort) >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
if ! diff -u --label expected --label packaged "$work/expected" "$work/files"; then
    fail "the package's files differ from those expected (above)"
fi

# The desktop entry is the application's own, for the installed path.
if [[ -n "$desktop" && "$(wc -w <<<"$desktop")" == 1 ]]; then
    entry=$entries/$desktop
    if ! "$writer" "$executable" "$work/written"; then
        fail "$writer failed"
    else
        written=$(cd "$work/written" && ls)
        [[ "$written" == "$desktop" ]] || fail "the package's desktop entry is named $desktop, the application names it $written"
        if ! diff -u --label "desktopEntry($executable)" --label packaged "$work/written/$written" "$entry"; then
            fail "the packaged desktop entry differs from the one the application writes (above)"
        fi
    fi
    grep -qxF "Icon=$app_id" "$entry" || fail "the desktop entry's Icon is not $app_id"
    grep -q "^Exec=.*$executable" "$entry" || fail "the desktop entry's Exec does not name $executable"
    grep -qxF "MimeType=x-scheme-handler/vovaredu;" "$entry" || fail "the desktop entry does not handle the vovaredu scheme"

    echo "desktop-file-validate $desktop:"
    report=$(desktop-file-validate "$entry" 2>&1)
    status=$?
    echo "${report:-  (nothing to report)}"
    [[ $status == 0 && -z "$report" ]] || fail "desktop-file-validate finds fault with the desktop entry"
fi

# The AppStream file.
if [[ -f "$root/$metainfo" ]]; then
    echo "appstreamcli validate --no-net ${metainfo##*/}:"
    appstreamcli validate --no-net --no-color "$root/$metainfo" || fail "appstreamcli finds fault with the AppStream file"
    grep -qF "<id>$app_id</id>" "$root/$metainfo" || fail "the AppStream file's id is not $app_id"
    grep -qF "<launchable type=\"desktop-id\">$desktop</launchable>" "$root/$metainfo" ||
        fail "the AppStream file does not launch $desktop"
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "The package is complete."
