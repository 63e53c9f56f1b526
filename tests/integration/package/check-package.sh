#!/usr/bin/env bash
# The Debian packages as a user's machine gets them: unpacked into a fresh root
# (nothing of the build tree on any path), checked with Debian's own tools, and
# run from there:
#   - the installed client answers --version without a display;
#   - the installed service starts with its demo data and serves its sites;
#   - the installed client, given the installed service's gateway site on its
#     command line, shows its main window and then the login dialog without a
#     key pressed; a user ID and password typed there log on, reading this PC
#     through the client's own private wmic while a foreign `wmic` sits first
#     on PATH (it must never run), and the recording browser is started at the
#     service's hand-back address;
#   - an administrator's files in the root's /etc/xdg/Tolvane/Standalone are
#     honoured (the root's etc/xdg stands first in XDG_CONFIG_DIRS): the new
#     user starts from the system's settings (the browser and the remembered
#     user ID come from there), the logon succeeds only with the key texts
#     the system's TolvaneService.ini names (the service's are not the
#     built-in ones), the user's own file is written in their folder
#     and the system's files stay as they were;
#   - the commented examples of both files and the man page's section on them.
#
#   check-package.sh BUILD_DIR [PACKAGE.deb...]
# Without packages they are built from BUILD_DIR with cpack into a temporary
# folder. Needs a display (an Xvfb of its own when DISPLAY is unset), xdotool,
# and for the checks lintian, desktop-file-validate and appstreamcli.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
sanitized=false
grep -qx 'TOLVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && sanitized=true

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }
step() { echo "== $*"; }

if [ $# -eq 0 ]; then
  step "building the packages"
  cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  set -- "$work"/packages/*.deb
fi

step "unpacking $* into a fresh root"
root=$work/root
# Each package is for the release it was built on, and says so.
release=$(. /etc/os-release && echo "$VERSION_ID")
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
for deb; do
  dpkg-deb --field "$deb" Package Version Depends
  package=$(dpkg-deb --field "$deb" Package)
  version=$(dpkg-deb --field "$deb" Version)
  [ "$version" = "1.4.2+deb${release}u1" ] || fail "$package $version is not the package for Debian $release"
  case "$(basename "$deb")" in
    "${package}_${version}_"*.deb) ;;
    *) fail "$deb is not named for its version $version" ;;
  esac
  changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/doc/$package/changelog.gz" | zcat | sed -n 1p)
  [ "$changelog" = "$package ($version) $codename; urgency=medium" ] ||
    fail "the changelog does not name Debian $release: $changelog"
  if [ "$package" = tolvane-standalone-client ]; then
    # libcurl, which the client loads through its module, comes once, from
    # what a shipped program links.
    curls=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | grep -c 'libcurl' || true)
    [ "$curls" -eq 1 ] || fail "the client depends on libcurl $curls times"
    # Crypto++ comes with the cipher module the client loads on first use.
    dpkg-deb --field "$deb" Depends | grep -q 'libcrypto++8' || fail "the client does not depend on Crypto++"
    # GIO's proxy resolvers: without them the desktop's proxy is not followed.
    dpkg-deb --field "$deb" Recommends | grep -q 'glib-networking' || fail "the client does not recommend glib-networking"
  fi
  dpkg-deb -x "$deb" "$root"
done
pkg=tolvane-standalone-client
client=$root/usr/bin/TolvaneStandaloneClient
service=$root/usr/bin/tolvane-service
for f in "$client" "$root/usr/bin/tolvane-trace" "$service" "$root/usr/libexec/$pkg/wmic" \
         "$root/usr/libexec/$pkg/tolvane-pcid"; do
  [ -x "$f" ] || fail "missing $f"
done
[ ! -e "$root/usr/bin/wmic" ] || fail "wmic is on the shared PATH"
if $sanitized; then
  # Every program of a sanitizer build is instrumented and linked the
  # ordinary way, wmic too: that it is static is the normal build's check.
  echo "sanitizer build: wmic is linked dynamically (the normal build checks its static link)"
  readelf -d "$root/usr/libexec/$pkg/wmic" | grep -q 'libasan' || fail "the sanitizer build's wmic is not instrumented"
else
  # Started a dozen times and more for every identifier reading: it must not
  # pay the dynamic loader at each start.
  ! readelf -l "$root/usr/libexec/$pkg/wmic" | grep -q 'program interpreter' ||
    fail "wmic needs the dynamic loader"
fi
for module in tolvane-curl.so tolvane-ciphers.so; do
  [ -f "$root/usr/libexec/$pkg/$module" ] || fail "no $module beside the helpers"
done
# GTK's Japanese labels where the system compiled no Japanese locale.
[ -f "$root/usr/lib/$pkg/locale/ja_JP.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES" ] || fail "no Japanese messages locale"
! readelf -d "$client" | grep -q 'libcurl\|libcrypto++' || fail "the client loads libcurl or Crypto++ at start"
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$pkg.png" ] || fail "no ${size}px icon"
done
for page in TolvaneStandaloneClient tolvane-trace tolvane-service; do
  [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "no man page for $page"
done

for example in TolvaneService.ini TolvaneStandaloneClient.ini; do
  grep -q '^# .*/etc/xdg/Tolvane/Standalone' "$root/usr/share/doc/$pkg/examples/$example" ||
    fail "no commented example $example"
done
man -l "$root/usr/share/man/man1/TolvaneStandaloneClient.1.gz" 2>/dev/null | grep -q '/etc/xdg/Tolvane/Standalone' ||
  zcat "$root/usr/share/man/man1/TolvaneStandaloneClient.1.gz" | grep -q '^\.I /etc/xdg/Tolvane/Standalone' ||
  fail "the man page does not name the system settings folder"

step "desktop-file-validate, appstreamcli validate, lintian"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
if command -v lintian >/dev/null; then
  lintian --fail-on error "$@"
  # Every program is built hardened: lintian's informational tags name none
  # that is not (no PIE, stack protector, fortified functions, relro, bindnow).
  hardening=$(lintian -I "$@" | grep -i 'hardening' || true)
  if $sanitized; then
    # A sanitizer build leaves out _FORTIFY_SOURCE, whose checked functions
    # stand between the sanitizer and the calls it intercepts: the other
    # flags still hold.
    echo "sanitizer build: built without _FORTIFY_SOURCE (the normal build checks it)"
    hardening=$(grep -v 'hardening-no-fortify-functions' <<<"$hardening" || true)
  fi
  [ -z "$hardening" ] || fail "programs built without hardening:
$hardening"
else
  echo "lintian is not installed: skipped (scripts/setup installs it)"
fi

step "command line without a display"
[ "$(env -u DISPLAY "$client" --version)" = "TolvaneStandaloneClient 1.4.2" ] || fail "--version"
env -u DISPLAY "$client" --help | grep -q "TolvaneStandaloneClient \[アドレス\]" || fail "--help"

if [ -z "${DISPLAY:-}" ]; then
  mkfifo "$work/xfifo"
  Xvfb -displayfd 5 -noreset -screen 0 1280x1024x24 -nolisten tcp 5>"$work/xfifo" 2>/dev/null &
  pids+=($!)
  read -r -t 20 num <"$work/xfifo" || fail "Xvfb did not start"
  export DISPLAY=":$num"
fi
export NO_AT_BRIDGE=1 GTK_A11Y=none
export XDG_RUNTIME_DIR=$work/run APPDATA=$work/appdata
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

step "the installed service"
# Key texts of this installation's own, which the client learns only from the
# administrator's TolvaneService.ini below: with its built-in ones no logon succeeds.
logon_key='Pq3#Wd8!Hs5&Kz1+' logon_iv='Mb6=Tr2^Vx9*Lg4~'
mkdir -p "$work/data"
printf '%s\n' "logon_key=$logon_key" "logon_iv=$logon_iv" >"$work/data/service.ini"
"$service" --data-dir "$work/data" --port 0 --demo >"$work/service.out" 2>"$work/service.err" &
pids+=($!)
for _ in $(seq 100); do grep -qx ready "$work/service.out" && break; sleep 0.1; done
grep -qx ready "$work/service.out" || { cat "$work/service.err" >&2; fail "the service did not start"; }
base="http://127.0.0.1:$(sed -n 's/^http-port=//p' "$work/service.out")"
curl -fsS "$base/site/gateway" | grep -qi "<form" || fail "the gateway site did not answer"

# This PC, registered with the digests the installed helpers read.
"$root/usr/libexec/$pkg/tolvane-pcid" 1 2 3 >"$work/pcid.out" || fail "tolvane-pcid"
while read -r version id1 id2; do
  "$service" --data-dir "$work/data" register-terminal demo "$version" "$id1" "$id2" >/dev/null
done <"$work/pcid.out"

step "the installed client, started with the gateway site"
mkdir -p "$work/foreign"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' "$work/foreign.log" >"$work/foreign/wmic"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s.tmp" && mv "%s.tmp" "%s"\n' \
  "$work/opened" "$work/opened" "$work/opened" >"$work/browser"
chmod 755 "$work/foreign/wmic" "$work/browser"
# The administrator's files for every user; this user has none of their own yet.
system=$root/etc/xdg/Tolvane/Standalone
mkdir -p "$system"
printf '%s\r\n' "Favorites=$base/site/gateway" "Histories=" "DefaultBrowserPath=$work/browser" "SaveUserInfo=true" \
  "DefaultUserId=demo" >"$system/TolvaneStandaloneClient.ini"
printf '%s\n' "# the key texts of this installation's service" "LogonKey=$logon_key" "LogonIv=$logon_iv" \
  >"$system/TolvaneService.ini"
cp -a "$system" "$work/system.before"
export XDG_CONFIG_DIRS=$root/etc/xdg
"$root/usr/bin/tolvane-trace" >"$work/trace.out" 2>&1 &
pids+=($!)
sleep 0.5
PATH="$work/foreign:$PATH" "$client" "$base/site/gateway" >"$work/client.out" 2>&1 &
client_pid=$!
pids+=($client_pid)
windows() { xdotool search --onlyvisible --pid "$client_pid" 2>/dev/null || true; }
count=0
for _ in $(seq 300); do
  count=$(windows | wc -l)
  [ "$count" -ge 2 ] && break
  kill -0 "$client_pid" 2>/dev/null || { cat "$work/client.out" >&2; fail "the client ended"; }
  sleep 0.1
done
[ "$count" -ge 2 ] || fail "no login dialog beside the main window (windows: $count)"
echo "main window and login dialog shown"
import -window root "$work/shown.png" 2>/dev/null && [ -n "${TOLVANE_PACKAGE_SHOT:-}" ] &&
  cp "$work/shown.png" "$TOLVANE_PACKAGE_SHOT"

step "logon through the installed client"
dialog=$(xdotool getactivewindow 2>/dev/null || windows | tail -n 1)
xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 demo-pass1
xdotool key Return
for _ in $(seq 300); do [ -f "$work/opened" ] && break; sleep 0.1; done
[ -f "$work/opened" ] || { cat "$work/client.out" >&2; fail "the browser was not started"; }
grep -q "^$base/tolvane/svh?reqkey=.*toid=w.WRtnResult" "$work/opened" || fail "opened $(cat "$work/opened")"
[ ! -e "$work/foreign.log" ] || fail "the foreign wmic on PATH was run: $(cat "$work/foreign.log")"
echo "logged on; the browser opened $(cat "$work/opened")"
for _ in $(seq 100); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.1; done
wait "$client_pid" || fail "the client ended with $?"

step "the administrator's files were honoured and left alone"
grep -q "a new user starts from $system/TolvaneStandaloneClient.ini" "$work/trace.out" ||
  fail "the system's settings file was not read"
grep -q "taken from $system/TolvaneService.ini" "$work/trace.out" || fail "the system's TolvaneService.ini was not read"
own=$APPDATA/Tolvane/Standalone/TolvaneStandaloneClient.ini
grep -q "^Favorites=$base/site/gateway" "$own" || fail "the user's own file does not hold the system's favourites"
diff -r "$work/system.before" "$system" >/dev/null || fail "the system's files were changed"
[ "$(ls -A "$system" | wc -l)" -eq 2 ] || fail "something was written into $system"
echo "the system's settings and service file were honoured; the user's own file was written"
echo "check-package: all checks passed"
