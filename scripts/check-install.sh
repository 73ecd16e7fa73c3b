#!/usr/bin/env bash
# Checks an installed tree: after `cmake --install build --prefix P` give P,
# after `dpkg-deb -x zelqa_*.deb D` give D/usr. Every file is in its place,
# nothing of the tests, benchmarks or build tools is there, and the programs
# work from there alone: run in an empty folder, with their own settings and
# data folders, never reading the source tree.
#   scripts/check-install.sh PREFIX [--window]
# --window also starts the desktop program on the installed sample project
# under a virtual X server, saves a screenshot (printed) and checks it;
# ZELQA_SCREENSHOT_DIR keeps the screenshot.
set -euo pipefail
[ $# -ge 1 ] || { echo "Usage: scripts/check-install.sh PREFIX [--window]" >&2; exit 2; }
prefix=$(realpath "$1")
window=${2:-}
shots=""  # where the screenshot stays; by default it goes with the run
[ -z "${ZELQA_SCREENSHOT_DIR:-}" ] || shots=$(realpath -m "$ZELQA_SCREENSHOT_DIR")
fail() { echo "check-install: $*" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

entry=$(cd "$prefix/share/applications" 2>/dev/null && ls ./*.desktop 2>/dev/null | head -n1 || true)
[ -n "$entry" ] || fail "no desktop entry under $prefix/share/applications"
id=$(basename "$entry" .desktop)
expected=(
  bin/zelqa bin/zelqa-cli
  "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" share/mime/packages/zelqa.xml
  share/icons/hicolor/scalable/apps/zelqa.svg share/icons/hicolor/scalable/mimetypes/application-x-zelqa-project.svg
  share/man/man1/zelqa.1.gz share/man/man1/zelqa-cli.1.gz share/bash-completion/completions/zelqa-cli
  share/zelqa/samples/university.rap share/zelqa/samples/university.sql share/zelqa/samples/queries/division.raq
  share/zelqa/samples/grading/reference.raq share/doc/zelqa/copyright
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/zelqa.png"
             "share/icons/hicolor/${size}x${size}/mimetypes/application-x-zelqa-project.png")
done
for f in "${expected[@]}"; do [ -f "$prefix/$f" ] || fail "missing: $f"; done

# Only the programs and their share folders: no test binary, fixture, benchmark or build tool.
unexpected=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | grep -vE \
  '^(bin/zelqa|bin/zelqa-cli|share/(applications|metainfo|mime/packages|icons/hicolor|man/man1|bash-completion/completions|zelqa/samples|doc/zelqa)/.*)$' || true)
[ -z "$unexpected" ] || fail "installed but not part of the program: $unexpected"

# The declared icon sizes are the pictures' own.
for size in 16 48 256; do
  got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/zelqa.png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done

# The desktop entry and the AppStream metadata pass the desktop's own validators.
desktop-file-validate --no-hints "$prefix/share/applications/$id.desktop" || fail "the desktop entry is not valid"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  fail "the AppStream metadata is not valid: $(cat "$work/appstream.log")"

# The man pages read without a warning.
for page in zelqa zelqa-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

mkdir -p "$work/empty" "$work/home" "$work/config" "$work/data"
cd "$work/empty"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export ZELQA_INSTANCE_NAME="$work/instance.socket"
unset QT_QPA_PLATFORM
samples="$prefix/share/zelqa/samples"

version=$("$prefix/bin/zelqa-cli" --version)
echo "$version"
[[ $version =~ ^zelqa-cli\ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "zelqa-cli --version printed \"$version\""
out=$("$prefix/bin/zelqa-cli" run "$samples/university.rap" "$samples/queries/division.raq")
echo "$out" | grep -q '^Rows : 2 ' || fail "the sample division query gave: $out"
echo "zelqa-cli run of the sample division query: $(echo "$out" | grep '^Rows : ')"

# The window program answers --help and --version without a display.
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/zelqa" --version | grep -qx "${version/zelqa-cli/zelqa}" ||
  fail "zelqa --version did not print its version without a display"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/zelqa" --help | grep -q '^Usage: zelqa ' ||
  fail "zelqa --help did not print its usage without a display"

[ "$window" = "--window" ] || exit 0

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  # A window mapped while the manager starts may be left unmapped: wait until it runs.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi
# ZELQA_TRACE: the program says on stderr when the project is open and the window ready.
ZELQA_TRACE=1 "$prefix/bin/zelqa" "$samples/university.rap" >"$work/zelqa.log" 2>&1 &
app=$!
for _ in $(seq 120); do
  grep -q '^zelqa: ready' "$work/zelqa.log" && break
  kill -0 "$app" 2>/dev/null || fail "zelqa ended at start: $(cat "$work/zelqa.log")"
  sleep 0.5
done
grep -q '^zelqa: ready' "$work/zelqa.log" || fail "zelqa did not get ready: $(cat "$work/zelqa.log")"
grep -qx "zelqa: opened $samples/university.rap" "$work/zelqa.log" ||
  fail "zelqa did not open the installed sample project: $(cat "$work/zelqa.log")"
# The window by its caption (the project's name comes first), then viewable on the screen.
found=""
for _ in $(seq 60); do
  for w in $(xdotool search --name 'ZELQA : Database Learning Platform - Version ' 2>/dev/null || true); do
    if xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable'; then found=$w; break; fi
  done
  [ -n "$found" ] && break
  sleep 0.5
done
[ -n "$found" ] || fail "no ZELQA window is shown: $(cat "$work/zelqa.log"; for w in $(xdotool search --name ZELQA); do xwininfo -id "$w" | grep -E 'xwininfo|Map State'; done)"
[ -n "$shots" ] || shots="$work"
mkdir -p "$shots"
shot="$shots/installed-window.png"
# A blank or black window has a handful of colours; the ribbon, explorer and icons have hundreds.
# A window mapped is not yet painted: on a loaded machine the first paint can take seconds.
colours=0
for _ in $(seq 30); do
  sleep 1
  import -window root -display "$DISPLAY" "$shot"
  colours=$(identify -format '%k' "$shot")
  [ "$colours" -gt 100 ] && break
done
[ "$colours" -gt 100 ] || fail "the screenshot looks blank ($colours colours): $shot"
echo "Screenshot of the installed program's window ($colours colours): $shot"

# Installed with its own desktop entry, the program leaves the user's data folder alone.
own=$(find "$XDG_DATA_HOME" -name 'zelqa*' 2>/dev/null || true)
[ -z "$own" ] || fail "the installed program wrote a per-user association: $own"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=""
echo "The installed tree at $prefix passed its checks."
