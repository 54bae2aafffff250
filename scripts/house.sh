#!/usr/bin/env bash
# A memoria-server for the house: starts one on this computer, waits until it answers, plays the
# game through it, and stops it when the game ends, however the game ends.
#
#   scripts/house.sh SERVER_EXE DATA_DIR ADDRESS [SERVER_FLAGS...] -- GAME [GAME_FLAGS...]
#
# ADDRESS: empty for loopback (127.0.0.1), else HOST, HOST:PORT or :PORT (IPv4 or a name). The
# port is 8765 unless given; when 8765 is taken and no port was asked for, any free one. The
# server keeps its SQLite database and its log in DATA_DIR/server/ (only this user may read
# them). The game gets --server (where it plays) and --hosting (what another computer uses).
# play.sh --host runs this; tests run it with their own server and game.
set -uo pipefail

if (($# < 4)); then
  echo "usage: $0 SERVER_EXE DATA_DIR ADDRESS [SERVER_FLAGS...] -- GAME [GAME_FLAGS...]" >&2
  exit 2
fi
exe=$1 data=$2 address=$3
shift 3
server_flags=()
while (($#)) && [[ $1 != -- ]]; do
  server_flags+=("$1")
  shift
done
if (($# < 2)); then
  echo "house.sh: no game to start after --" >&2
  exit 2
fi
shift
game=("$@")

host=127.0.0.1 port=8765 port_given=0
case $address in
  "") ;;
  :*) port=${address#:} port_given=1 ;;
  *:*) host=${address%:*} port=${address##*:} port_given=1 ;;
  *) host=$address ;;
esac
if [[ -z $host || ! $port =~ ^[0-9]+$ ]] || ((port > 65535)); then
  echo "house.sh: '$address' is no address to listen on; give HOST, HOST:PORT or :PORT (e.g. 0.0.0.0:8765)" >&2
  exit 2
fi

folder=$data/server
log=$folder/server.log
# The database holds every player's identity: nobody else on this computer reads it.
umask 077
if ! mkdir -p "$folder" || ! chmod 700 "$folder"; then
  echo "house.sh: cannot make the server's folder $folder" >&2
  exit 1
fi
[[ -f $log ]] && mv -f "$log" "$log.1"

server=0 game_pid=0
stop_server() {
  ((server > 0)) || return 0
  kill -TERM "$server" 2>/dev/null
  # It finishes the commits under way; past that it is killed.
  for _ in $(seq 50); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=0
}
trap stop_server EXIT
# A signal to this script goes to the game, which ends the way it always does; then the above.
trap '((game_pid > 0)) && kill -TERM "$game_pid" 2>/dev/null' TERM INT HUP

# Starts the server on port $1 and sets `listening` to the port it took; empty when the server
# exited (or did not listen in time, then it is stopped).
listening=
start() {
  listening=
  # Should this script be killed outright, the server goes with it.
  setpriv --pdeathsig TERM -- "$exe" --sqlite-file "$folder/memoria.db" --data-dir "$folder" --address "$host" \
    --port "$1" "${server_flags[@]}" 2>>"$log" &
  server=$!
  local line
  for _ in $(seq 200); do
    line=$(grep -m1 '"msg":"listening"' "$log" 2>/dev/null)
    if [[ $line =~ \"port\":([0-9]+) ]]; then
      listening=${BASH_REMATCH[1]}
      return
    fi
    if ! kill -0 "$server" 2>/dev/null; then
      wait "$server" 2>/dev/null
      server=0
      return
    fi
    sleep 0.1
  done
  stop_server
}

start "$port"
if [[ -z $listening && $port_given == 0 ]] && grep -q -i "address already in use" "$log"; then
  echo "house.sh: port $port is taken; the server takes any free port" >&2
  start 0
fi
if [[ -z $listening ]]; then
  echo "house.sh: the server did not start; its log is $log:" >&2
  tail -n 5 "$log" >&2
  exit 1
fi
port=$listening

# Where this computer reaches it, and where another does.
case $host in
  0.0.0.0) local_host=127.0.0.1 ;;
  *) local_host=$host ;;
esac
local_url=http://$local_host:$port
ready=0
for _ in $(seq 100); do
  if curl -fsS -m 2 "$local_url/healthz" >/dev/null 2>&1; then
    ready=1
    break
  fi
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if ((ready == 0)); then
  echo "house.sh: the server does not answer at $local_url/healthz; its log is $log" >&2
  exit 1
fi

lan_address() {
  local src
  src=$(ip -4 route get 1.1.1.1 2>/dev/null | sed -n 's/.* src \([0-9.]*\).*/\1/p' | head -n1)
  [[ -z $src ]] && src=$(hostname -I 2>/dev/null | tr ' ' '\n' | grep -m1 -E '^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$')
  echo "$src"
}
case $host in
  127.* | localhost)
    hosting=$local_url
    echo "house.sh: memoria-server for the house at $local_url (log $log)"
    echo "  It listens on this computer only: others cannot join. To let them, start with --host 0.0.0.0"
    ;;
  0.0.0.0)
    lan=$(lan_address)
    hosting=http://${lan:-127.0.0.1}:$port
    echo "house.sh: memoria-server for the house on every address of this computer, port $port (log $log)"
    if [[ -n $lan ]]; then
      echo "  Another computer here joins with: ./play.sh --server $hosting"
    else
      echo "  This computer has no network address now; another computer uses --server http://<its address>:$port"
    fi
    ;;
  *)
    hosting=http://$host:$port
    echo "house.sh: memoria-server for the house at $hosting (log $log)"
    echo "  Another computer here joins with: ./play.sh --server $hosting"
    ;;
esac

# Standard input stays the game's (a script may come through it), though it runs in the
# background so that signals reach the traps above at once.
setpriv --pdeathsig TERM -- "${game[@]}" --server "$local_url" --hosting "$hosting" <&0 &
game_pid=$!
status=0
while true; do
  wait "$game_pid"
  status=$?
  # A trapped signal ends the wait early (status above 128) while the game goes on.
  kill -0 "$game_pid" 2>/dev/null || break
done
game_pid=0
exit "$status"
