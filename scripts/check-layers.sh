#!/usr/bin/env bash
# Fails when an #include crosses the layers' arrows (an include may only point down), when a
# library links a folder's library it may not use, or when a CMake file gives a target the
# whole source root as include path (which would hide a crossing from the compiler). Run by
# ./test.sh before the build; run it alone to check quickly.
#
#   app -> scenes -> online -> {modes, menus} -> {mydecks, stats} -> {ui, board, data, services}
#     -> platform -> engine
#   common below every game folder, above engine; ui sees only engine and common; services may
#   read data, data never sees services; stats/ (the player's statistics) and mydecks/ (the
#   player's own decks) see ui for their screens; mydecks' image library is behind an
#   interface, in mydecks/sdl/, the one place of it that sees SDL.
#   protocol/: the messages the game and the server exchange: engine-free and Boost-free.
#   server/: protocol, the board's engine-free rules and itself: never engine, platform, SDL or
#   a game screen.
#   platform/remote/: the remote clients (Boost); only app/ includes them.
# Tests, benchmarks and fuzz targets may include any folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# What each folder may include besides itself. A folder missing here is refused, so a new
# folder comes with its rule.
declare -A may=(
  [engine]=""
  [common]="engine"
  [platform/services]="engine"
  [platform/headless]="engine"
  [platform/sdl]="platform/services engine"
  [platform/remote]="protocol platform/services engine"
  [platform/speech]="platform/services engine"
  [ui]="common engine"
  [board]="ui common platform/services engine"
  [data]="common platform/services engine"
  [services]="data ui common platform/services engine"
  [stats]="ui common platform/services engine"
  [mydecks]="ui common platform/services engine"
  [mydecks/sdl]="mydecks platform/services engine"
  [modes]="mydecks stats ui board data services common platform/services engine"
  [menus]="mydecks stats ui board data services common platform/services engine"
  [online]="modes menus protocol stats ui board data services common platform/services engine"
  [scenes]="modes menus online mydecks stats ui board data services common platform/services engine"
  [app]="scenes modes menus online mydecks mydecks/sdl stats ui board data services common platform/remote platform/speech platform/services platform/headless platform/sdl engine protocol"
  [protocol]=""
  [server]="protocol board-rules"
  [tools/calibrate-levels]="modes board data services ui common platform/services platform/headless engine"
  [tools/memoria-save]="data common platform/services engine"
  [tools/assets]=""
  [tools/fault-proxy]=""
)
# Third-party headers kept to the folders that wrap them.
declare -A system_only=(
  [SDL]="platform/sdl mydecks/sdl tools/assets"
  [boost/]="server platform/remote tools/fault-proxy"
  [SQLiteCpp/]="server"
  [sqlite3.h]="server"
  [pqxx/]="server"
  [libspeechd]="platform/speech"
)
# Folders whose files are not checked.
unchecked_re='^(tests|bench|fuzz|build[^/]*|out|assets|scripts)/'

folders=$(printf '%s\n' "${!may[@]}" | awk '{ print length, $0 }' | sort -rn | cut -d' ' -f2-)

# The folder a path belongs to (the longest known prefix), or nothing.
folder_of() {
  local f
  for f in $folders; do
    if [[ "$1" == "$f"/* ]]; then
      echo "$f"
      return
    fi
  done
}

# A board header is part of the engine-free rules when it and every board header it includes
# include nothing outside board/.
declare -A rules_memo=()
board_rules_header() {
  local h="$1"
  [[ -n "${rules_memo[$h]:-}" ]] && { [[ "${rules_memo[$h]}" == yes ]]; return; }
  rules_memo[$h]=yes  # a cycle counts as free until shown otherwise
  local inc
  if [[ ! -f "$h" ]]; then rules_memo[$h]=no; return 1; fi
  while IFS= read -r inc; do
    if [[ "$inc" != board/* ]] || ! board_rules_header "$inc"; then
      rules_memo[$h]=no
      return 1
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$h")
  local sys
  sys=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1/p' "$h")
  if grep -qE '^(SDL|boost/)' <<<"$sys"; then rules_memo[$h]=no; return 1; fi
  return 0
}

# The project's files: git's list, or every file when this is not a git checkout.
project_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- "$@"
  else
    local args=() p
    for p in "$@"; do args+=(-o -name "${p##*/}"); done
    find . -path ./build -prune -o -type f \( "${args[@]:1}" \) -print | sed 's|^\./||'
  fi
}

failures=0
fail() {
  echo "check-layers: $1" >&2
  failures=$((failures + 1))
}

while IFS= read -r file; do
  [[ "$file" =~ $unchecked_re ]] && continue
  own=$(folder_of "$file")
  if [[ -z "$own" ]]; then
    fail "$file: folder without a layer rule (add it to scripts/check-layers.sh)"
    continue
  fi
  allowed=" $own ${may[$own]} "
  while IFS=: read -r line inc; do
    [[ -z "$inc" ]] && continue
    target=$(folder_of "$inc")
    if [[ -z "$target" ]]; then
      # A file beside the includer, or a folder no rule knows.
      [[ -f "$(dirname "$file")/$inc" ]] && continue
      fail "$file:$line: includes \"$inc\", which is in no known folder"
      continue
    fi
    [[ "$allowed" == *" $target "* ]] && continue
    if [[ "$target" == board && "$allowed" == *" board-rules "* ]] && board_rules_header "$inc"; then continue; fi
    fail "$file:$line: $own may not include \"$inc\" ($target); $own may include: ${may[$own]:-only itself}"
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed -nE 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1:\2/p')
  while IFS=: read -r line inc; do
    [[ -z "$inc" ]] && continue
    for prefix in "${!system_only[@]}"; do
      [[ "$inc" == "$prefix"* ]] || continue
      [[ " ${system_only[$prefix]} " == *" $own "* ]] && continue
      fail "$file:$line: $own may not include <$inc>; only ${system_only[$prefix]} may"
    done
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "$file" |
           sed -nE 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1:\2/p')
done < <(project_files '*.h' '*.hpp' '*.cpp' '*.cc')

# A library may link only what its folder may include: memoria_<folder, '/' and '-' as '_'>,
# or a library of that folder named on from it (memoria_board_rules is board/'s).
declare -A folder_of_target=()
for f in $folders; do
  t="memoria_${f//[\/-]/_}"
  folder_of_target[$t]="$f"
done
targets=$(printf '%s\n' "${!folder_of_target[@]}" | awk '{ print length, $0 }' | sort -rn | cut -d' ' -f2-)
while IFS= read -r cmake; do
  dir=$(dirname "$cmake")
  [[ "$dir/" =~ $unchecked_re ]] && continue
  own=$(folder_of "$dir/x")
  [[ -z "$own" ]] && continue
  allowed=" $own ${may[$own]} "
  for dep in $(grep -v '^[[:space:]]*#' "$cmake" | grep -oE 'memoria_[a-z0-9_]+' | sort -u); do
    target=""
    for t in $targets; do
      if [[ "$dep" == "$t" || "$dep" == "$t"_* ]]; then
        target="${folder_of_target[$t]}"
        break
      fi
    done
    [[ -z "$target" ]] && continue  # not a folder's library (memoria_warnings, memoria_assets)
    [[ "$allowed" == *" $target "* ]] && continue
    [[ "$target" == board && "$dep" == memoria_board_rules && "$allowed" == *" board-rules "* ]] && continue
    fail "$cmake: $own may not link $dep ($target)"
  done
done < <(project_files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake')

# The source root as include path would let a target include any folder.
while IFS=: read -r file line text; do
  [[ "$file" =~ $unchecked_re ]] && continue
  fail "$file:$line: gives a target the source root as include path; use memoria_library or memoria_folder_view"
done < <(project_files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' |
         xargs grep -nE 'include_directories\(.*\$\{(PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR)\}[ )]' || true)

if ((failures)); then
  echo "check-layers: $failures place(s) cross the layers" >&2
  exit 1
fi
echo "check-layers: every include points down"
