#!/bin/sh
# Installs everything Korvel needs to build, run and test, from Debian's
# packages by name. Quick when everything is already present.
#   --test   also what only the tests use (LibreOffice Writer as an RTF peer,
#            binutils-mingw-w64 to build language packs independently,
#            Syncthing for two synced copies of a data folder, python3 for
#            the script that starts them; python3-nacl to check the strong
#            sealed form independently; CherryTree, under xvfb, and sqlite3
#            for the notebooks an import reads; pandoc and cmark-gfm to read
#            the Markdown export, Chromium to show the exported site)
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-image-formats-plugins
  qt6-translations-l10n
  libgl-dev
  libssl-dev libsqlite3-dev libsodium-dev
  qt6-multimedia-dev libmpg123-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-dejavu-extra
  tango-icon-theme
  xvfb xauth x11-apps x11-utils imagemagick openbox xdotool
  poppler-utils
"

if [ "${1:-}" = "--test" ]; then
  PACKAGES="$PACKAGES pulseaudio pulseaudio-utils libreoffice-writer-nogui binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 syncthing python3 python3-nacl cherrytree sqlite3 pandoc cmark-gfm chromium"
fi

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
