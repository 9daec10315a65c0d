#!/usr/bin/env bash
# The Debian package make deb built: named retrace_VERSION_ARCH.deb; its control fields
# (Depends naming the package of every library the programs link, ffmpeg recommended);
# the same files, links and folders as cmake --install puts under /usr, owned by root
# with the install's modes; and lintian finding no error and no warning.
# usage: package_test.sh PACKAGE VERSION BUILD_DIR
set -euo pipefail
package=$1 version=$2 build=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -f "$package" ] || { echo "FAIL: no package at $package: make deb builds it"; exit 1; }

field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = retrace ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Recommends)" = ffmpeg ] || fail "Recommends: $(field Recommends)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
for name in Section Priority Description Installed-Size; do
    [ -n "$(field "$name")" ] || fail "no $name field"
done

# Depends: a versioned package for each library a program needs, found as dpkg-shlibdeps
# does, from the library's file to the package that installed it.
dpkg-deb -x "$package" "$work/unpacked"
depends=$(field Depends)
for program in "$work"/unpacked/usr/bin/*; do
    for library in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
        file=$(ldd "$program" | awk -v library="$library" '$1 == library { print $3 }')
        owner=$(dpkg -S "$file" 2>/dev/null || dpkg -S "$(realpath "$file")" 2>/dev/null) ||
            { fail "no package holds $library ($file)"; continue; }
        owner=${owner%%:*}
        [[ ", $depends," == *", $owner (>= "*")"* ]] ||
            fail "Depends leaves out $owner, for ${program##*/}'s $library: $depends"
    done
done
grep -qE 'lib(a|ub|t)san' <<<"$depends" && fail "Depends names a sanitizer's runtime: $depends"

# The files: what an install of this tree under /usr holds, nothing more, nothing less.
DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/root" && find . -mindepth 1 \( -type l -printf '%p -> %l\n' -o -printf '%p\n' \) | sort) >"$work/installed"
dpkg-deb --contents "$package" >"$work/contents"
awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); sub(/\/$/, ""); print }' "$work/contents" | sort >"$work/packaged"
difference=$(diff "$work/installed" "$work/packaged") ||
    fail "the package's files differ from the install's (< install, > package):"$'\n'"$difference"
# Owned by root, with the install's modes.
odd=$(awk '$2 != "root/root" || ($1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x|lrwxrwxrwx)$/)' "$work/contents")
[ -z "$odd" ] || fail "owners or modes:"$'\n'"$odd"
for program in retrace retrace-tool; do
    grep -qE "^-rwxr-xr-x .* \./usr/bin/$program$" "$work/contents" || fail "no program usr/bin/$program"
done

# lintian, as an unprivileged user where this runs as root, as it asks.
as_user=()
if [ "$(id -u)" = 0 ]; then
    cp "$package" "$work/" && chmod 755 "$work" && chmod 644 "$work/${package##*/}"
    package=$work/${package##*/}
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work")
fi
# From the copy's folder: the build's own may be one the user cannot enter.
if ! said=$(cd "$work" && "${as_user[@]}" lintian --fail-on error,warning "$package" 2>&1); then
    fail "lintian:"$'\n'"$said"
fi

[ "$failures" = 0 ] || { echo "$failures failed"; exit 1; }
echo "package: pass"
