#!/bin/sh
# Installs what Korvel needs, builds it, installs it into its own folder and
# starts it. Korvel keeps its notes beside its program file, so the program
# is installed outside the build tree: a rebuild never touches the notes.
#   KORVEL_HOME  the program and data folder (default: ~/Korvel)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
home=${KORVEL_HOME:-$HOME/Korvel}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" --target korvel korvel-cli
cmake --install "$root/build" --prefix "$home" >/dev/null
echo "Korvel is installed in $home (its notes live there too)."
exec "$home/korvel" "$@"
