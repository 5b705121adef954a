#!/bin/sh
# Copies the 45 catalogue icons from Debian's tango-icon-theme (public
# domain) in index order. Run once; the result is committed.
set -eu
here=$(dirname "$0")
src=/usr/share/icons/Tango/16x16
i=0
for name in \
  places/folder places/user-home places/user-desktop places/folder-remote places/network-server \
  mimetypes/text-x-generic mimetypes/x-office-document mimetypes/x-office-spreadsheet \
  mimetypes/x-office-presentation mimetypes/x-office-calendar mimetypes/x-office-address-book \
  mimetypes/x-office-drawing mimetypes/image-x-generic mimetypes/audio-x-generic mimetypes/video-x-generic \
  mimetypes/package-x-generic mimetypes/text-html mimetypes/text-x-script \
  apps/accessories-calculator apps/accessories-text-editor apps/internet-mail apps/internet-web-browser \
  apps/system-users apps/utilities-terminal apps/help-browser apps/preferences-desktop-font \
  categories/applications-games categories/applications-graphics categories/applications-multimedia \
  categories/applications-development categories/applications-system \
  devices/computer devices/camera-photo devices/drive-harddisk devices/input-gaming devices/printer \
  devices/media-optical devices/audio-card \
  emblems/emblem-favorite emblems/emblem-important emblems/emblem-photos \
  status/weather-clear status/dialog-warning status/dialog-information places/user-trash
do
  cp "$src/$name.png" "$here/$(printf '%02d' $i).png"
  i=$((i + 1))
done
[ "$i" -eq 45 ] || { echo "expected 45 icons, got $i" >&2; exit 1; }
cp /usr/share/doc/tango-icon-theme/copyright "$here/COPYING.tango"
cp /usr/share/icons/Tango/32x32/apps/accessories-text-editor.png "$here/../korvel.png"
