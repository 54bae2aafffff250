#!/usr/bin/env bash
# Checks the Debian packages as a packager would: builds them (scripts/package.sh), validates the
# desktop entry, the AppStream metainfo and the systemd unit, runs lintian (no errors allowed),
# installs both with apt-get on this machine, plays a minute of the installed game offscreen
# from its installed resources, starts the installed server from its installed config and asks
# it /healthz, /v1/config and a deck; then removes what it installed. Run as root (or with
# sudo at hand). Takes about three minutes after a package build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

MEMORIA_EXTRA_PACKAGES="lintian desktop-file-utils appstream systemd" ./scripts/setup.sh
./scripts/package.sh >/dev/null
debs=(build/package/packages/memoria_*.deb build/package/packages/memoria-server_*.deb)
version=$(sed -n 's/^project(memoria VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

work=$(mktemp -d /tmp/memoria-check.XXXXXX)
chmod 755 "$work"
failures=0
step() { echo; echo "== $*"; }
ok() { echo "ok: $*"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Whatever goes wrong, the machine is left as it was: the packages (and the dependencies they
# brought) removed, the server stopped, the state folder made here gone.
installed_before=$(dpkg-query -W -f='${Package}\n' | sort)
server_pid=""
made_state=""
cleanup() {
  set +e
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  if dpkg-query -W -f='${Status}' memoria 2>/dev/null | grep -q installed ||
     dpkg-query -W -f='${Status}' memoria-server 2>/dev/null | grep -q installed; then
    step "removing what the check installed"
    local ours
    # New since the start and either ours or installed for them (apt marks those automatic), so a
    # package someone else installed meanwhile stays.
    ours=$(comm -13 <(echo "$installed_before") <(dpkg-query -W -f='${Package}\n' | sort) |
           grep -Fx -f <( (echo memoria; echo memoria-server; apt-mark showauto) | sed 's/:.*//') || true)
    apt_get purge -y -qq $ours >"$work/purge.log" 2>&1 && ok "purged: $(echo $ours)" || { tail "$work/purge.log"; fail "purge"; }
  fi
  [ -n "$made_state" ] && rm -rf /var/lib/memoria
  rm -rf "$work"
}
trap cleanup EXIT

# apt and dpkg may be busy for a moment (another install on this machine).
apt_get() {
  local i
  for i in 1 2 3; do
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=60 "$@" && return 0
    sleep 5
  done
  return 1
}

for p in memoria memoria-server; do
  if echo "$installed_before" | grep -qx "$p"; then
    echo "check-packages: $p is installed on this machine already; remove it first (the check removes what it installs)" >&2
    trap - EXIT
    rm -rf "$work"
    exit 2
  fi
done

step "the packages"
for deb in "${debs[@]}"; do
  dpkg-deb -I "$deb"
  echo "$(dpkg-deb -c "$deb" | wc -l) entries in $(basename "$deb")"
done

step "static checks"
mkdir -p "$work/game" "$work/server"
dpkg-deb -x "${debs[0]}" "$work/game"
dpkg-deb -x "${debs[1]}" "$work/server"
desktop-file-validate "$work/game/usr/share/applications/memoria.desktop" && ok "desktop-file-validate" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work"/game/usr/share/metainfo/*.metainfo.xml && ok "appstreamcli validate" || fail "appstreamcli validate"
for size in 16 22 24 32 48 64 128 256 512; do
  [ -s "$work/game/usr/share/icons/hicolor/${size}x${size}/apps/memoria.png" ] || fail "no ${size}x${size} icon"
done
[ -s "$work/game/usr/share/icons/hicolor/scalable/apps/memoria.svg" ] && ok "icons: 9 sizes and the scalable one" || fail "no scalable icon"
grep -qx /etc/memoria/memoria-server.conf <(dpkg-deb --ctrl-tarfile "${debs[1]}" | tar -xO ./conffiles) &&
  ok "memoria-server.conf is a conffile" || fail "memoria-server.conf is not a conffile"
lintian --tag-display-limit 0 "${debs[@]}" >"$work/lintian.txt" 2>&1 || true
grep -v "running with root privileges" "$work/lintian.txt" || true
if grep -q '^E:' "$work/lintian.txt"; then fail "lintian reports errors"; else ok "lintian: no errors"; fi

step "installing with apt-get"
# apt-get wants a path to take a file for a package name.
apt_get install -y -qq "${debs[@]/#/$root/}" >"$work/install.log" 2>&1 && ok "installed" || { tail -n 20 "$work/install.log"; fail "apt-get install"; exit 1; }
dpkg-query -W memoria memoria-server
echo "with them: $(comm -13 <(echo "$installed_before") <(dpkg-query -W -f='${Package}\n' | sort) | tr '\n' ' ')"

step "systemd-analyze verify"
unit=/usr/lib/systemd/system/memoria-server.service
systemd-analyze verify "$unit" 2>&1 | tee "$work/verify.txt"
# Outside a booted systemd the tool also speaks of units it cannot see; only our unit's lines count.
if grep -q "memoria-server.service" "$work/verify.txt"; then fail "systemd-analyze verify"; else ok "systemd-analyze verify"; fi
systemd-analyze security --offline=true "$unit" 2>/dev/null | tail -n 1 || true

step "versions"
# /usr/games is on a desktop session's PATH, not always on root's.
export PATH=$PATH:/usr/games
for program in memoria memoria-server; do
  said=$($program --version)
  echo "$ $program --version"; echo "$said"
  [ "$said" = "$program $version" ] && ok "$program says $version" || fail "$program --version: '$said', not '$program $version'"
done

step "a minute of the installed game, offscreen"
mkdir -p "$work/play/home"
chmod -R 777 "$work/play"
cp packaging/check/minute.txt "$work/play/"
start=$(date +%s)
# From a folder with no resources in it, as a user: only the installed ones can be found.
(cd "$work/play" && HOME="$work/play/home" XDG_DATA_HOME= SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
   timeout 180 memoria --scene Splash --seed 7 --script minute.txt >game.out 2>game.err) && rc=0 || rc=$?
took=$(( $(date +%s) - start ))
grep -v "^ALSA lib" "$work/play/game.err" | head -n 20
[ $rc -eq 0 ] && ok "the game played its script (${took} s) and exited 0" || { tail -n 20 "$work/play/game.out"; fail "the game exited $rc"; }
[ $took -ge 60 ] || fail "the game ran for ${took} s, less than a minute"
if grep -qi "cannot\|not found\|\[error\]" "$work/play/game.err"; then fail "the game said something is missing"; fi
for shot in menu board turned playing pause minute; do
  f="$work/play/$shot.png"
  # A real frame has more than one colour: its size compressed is well above that of a flat one.
  if [ -s "$f" ] && [ "$(stat -c %s "$f")" -gt 20000 ]; then echo "  $shot.png: $(stat -c %s "$f") bytes"; else fail "$shot.png missing or blank"; fi
done
[ "$(md5sum "$work"/play/{menu,board,turned}.png | cut -d' ' -f1 | sort -u | wc -l)" -eq 3 ] && ok "the frames change as it plays" ||
  fail "the menu, the board and the turned cards look the same"
[ -n "${MEMORIA_CHECK_SHOTS:-}" ] && mkdir -p "$MEMORIA_CHECK_SHOTS" && cp "$work"/play/*.png "$MEMORIA_CHECK_SHOTS"/

step "the installed server from its installed config"
port=$(sed -n 's/^port *= *\([0-9]*\).*/\1/p' /etc/memoria/memoria-server.conf)
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
if [ -d /run/systemd/system ]; then
  $sudo systemctl start memoria-server && ok "systemctl start memoria-server" || fail "systemctl start"
  how="systemd"
else
  # No systemd here: run the unit's ExecStart as systemd would, as a user of no account with its
  # state folder its own and nothing else writable (the unit's DynamicUser and StateDirectory).
  [ -e /var/lib/memoria ] || made_state=yes
  mkdir -p /var/lib/memoria
  chown 61184:61184 /var/lib/memoria
  chmod 750 /var/lib/memoria
  if ss -ltn | grep -q ":$port "; then
    echo "port $port is taken on this machine; the server gets --port 0 on top of its config"
    exec_start="$exec_start --port 0"
  fi
  (cd /var/lib/memoria && umask 0027 && exec setpriv --reuid=61184 --regid=61184 --clear-groups $exec_start) 2>"$work/server.err" &
  server_pid=$!
  how="setpriv as uid 61184 (no systemd on this machine)"
fi
for i in $(seq 1 50); do grep -q '"msg":"listening"' "$work/server.err" 2>/dev/null && break; [ -d /run/systemd/system ] && break; sleep 0.2; done
if [ -d /run/systemd/system ]; then
  journalctl -u memoria-server -n 5 --no-pager || true
else
  cat "$work/server.err"
  port=$(sed -n 's/.*"msg":"listening".*"port":\([0-9]*\).*/\1/p' "$work/server.err" | head -n 1)
fi
echo "server started by $how, on port $port"
health=$(curl -sS -m 5 "http://127.0.0.1:$port/healthz") && echo "GET /healthz: $health" && ok "/healthz answers" || fail "/healthz"
token=$(curl -sS -m 5 -X POST "http://127.0.0.1:$port/v1/signin" | sed -n 's/.*"token" *: *"\([^"]*\)".*/\1/p')
[ -n "$token" ] && ok "signed in" || fail "sign-in"
code=$(curl -sS -m 5 -o "$work/config.json" -w '%{http_code}' -H "Authorization: Bearer $token" "http://127.0.0.1:$port/v1/config")
[ "$code" = 200 ] && ok "/v1/config: $(head -c 80 "$work/config.json")" || fail "/v1/config answered $code"
code=$(curl -sS -m 5 -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" "http://127.0.0.1:$port/v1/content/catalog.json")
[ "$code" = 200 ] && ok "/v1/content/catalog.json" || fail "/v1/content/catalog.json answered $code"
ls -l /var/lib/memoria/
if [ -d /run/systemd/system ]; then
  $sudo systemctl stop memoria-server
else
  kill -TERM "$server_pid"; wait "$server_pid" && ok "the server stopped on SIGTERM with status 0" || fail "the server's exit"
  server_pid=""
  tail -n 2 "$work/server.err"
fi

echo
if [ $failures -eq 0 ]; then echo "check-packages: every check passed"; else echo "check-packages: $failures checks failed"; fi
[ $failures -eq 0 ]
