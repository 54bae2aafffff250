#!/usr/bin/env bash
# Sets up, builds and starts the game. Arguments go to the game (`./play.sh --help` lists them);
# a `--scene` of your own replaces the default first scene and its parameters.
set -euo pipefail
cd "$(dirname "$0")"
# The scene the game opens on when no --scene is given: the splash, which leads to the menu.
start=(--scene Splash)

has() {
  local want=$1
  shift
  for a in "$@"; do [[ $a == "$want" || $a == "$want="* ]] && return 0; done
  return 1
}
# --host [ADDRESS] is play.sh's own: the game plays through a server started here (scripts/house.sh).
args=()
host=0 host_address=
while (($#)); do
  case $1 in
    --host=*) host=1 host_address=${1#--host=} ;;
    --host)
      host=1
      if (($# > 1)) && [[ $2 != -* ]]; then
        host_address=$2
        shift
      fi
      ;;
    *) args+=("$1") ;;
  esac
  shift
done
build=build/release
# Help comes at once: from the game already built, else a short list (nothing is installed or built).
if has --help "${args[@]}" || has -h "${args[@]}"; then
  echo "Usage: ./play.sh [--host [ADDRESS]] [FLAGS]   set up what is missing, build the game in $build and start it with FLAGS"
  cat <<'HOST'
  --host [ADDRESS]    also build memoria-server, start it for the house and play through it; it stops
                      with the game. ADDRESS: 127.0.0.1 (the default: this computer only), 0.0.0.0 (every
                      network of this computer), or a LAN address; :PORT after it (default 8765, else a
                      free one). The lobby shows what another computer gives as --server. The server
                      keeps its database and server.log in the data folder's server/ (readable by you only).

HOST
  if [[ -x $build/app/memoria ]]; then
    exec "$build/app/memoria" --help
  fi
  cat <<'HELP'
The game's flags (the full list, with the script steps, once it has been built: ./play.sh --help):
  --scene NAME        scene to open first (default: the splash, then the menu)
  --param KEY=VALUE   parameter of the first scene (repeatable)
  --seed N            seed of the random source, for a repeatable deal
  --script FILE       play the steps of a script file ('-': standard input)
  --headless          run without a window (with --frames N)
  --renderer MODE     auto, software or accelerated
  --window WxH        window size in points
  --data-dir DIR      folder for saved games and settings
  --server URL        play online through memoria-server (http://host:port)
  --offline           play as without network
  --import-deck DIR   make a deck of your own from a folder of pictures
  --version           print the version
Without a display: SDL_VIDEODRIVER=offscreen ./play.sh --script steps.txt
HELP
  exit 0
fi
if ! has --headless "${args[@]}" && [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${SDL_VIDEODRIVER:-} ]]; then
  echo "play.sh: there is no display to open the game's window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "  Run it offscreen:  SDL_VIDEODRIVER=offscreen ./play.sh --script steps.txt   (screenshots with 'screenshot PATH')" >&2
  echo "  or without a window:  ./play.sh --headless --frames 600" >&2
  exit 1
fi

./scripts/setup.sh
log=$build/build.log
mkdir -p "$build"
targets=()
if ((host)); then
  if has --server "${args[@]}"; then
    echo "play.sh: --host plays through the server it starts; leave out --server" >&2
    exit 2
  fi
  targets=(memoria-server)
fi
echo "play.sh: building the game${targets[*]:+ and its server} (log in $log)"
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEMORIA_TESTS=OFF &&
       cmake --build "$build" --target memoria "${targets[@]}"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "play.sh: the build failed; the whole log is $log" >&2
  exit 1
fi
if has --scene "${args[@]}"; then start=(); fi
game=("$build/app/memoria" "${start[@]}" "${args[@]}")
if ((host)); then
  # The server's folder is inside the game's data folder: the one --data-dir names, else the default.
  data=${XDG_DATA_HOME:-${HOME:-$PWD}/.local/share}/memoria
  [[ -z ${XDG_DATA_HOME:-} && -z ${HOME:-} ]] && data=$PWD/memoria-data
  for ((i = 0; i < ${#args[@]}; ++i)); do
    case ${args[i]} in
      --data-dir=*) data=${args[i]#--data-dir=} ;;
      --data-dir) data=${args[i + 1]:-$data} ;;
    esac
  done
  exec ./scripts/house.sh "$build/server/memoria-server" "$data" "$host_address" \
    --remote-config assets/Config/remote_config.json --content "$build/app/content" -- "${game[@]}"
fi
exec "${game[@]}"
