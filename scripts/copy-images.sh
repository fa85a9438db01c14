#!/usr/bin/env bash
# Copies the pictures the Windows suite of scripts/test.sh took (build/win32/screenshots) into
# docs/images, where the user guide shows them: each named by what it shows, without the
# date stamps ImageMagick writes (so an unchanged picture stays the same file); a picture of
# the whole screen is cut to what it shows (the first window where it opens). Names a picture the run did not take.
#   scripts/copy-images.sh [SCREENSHOT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
from=${1:-build/win32/screenshots}
to=docs/images
mkdir -p "$to"

# The guide's pictures: name, then the ImageMagick options that cut it.
pictures=(
  "main-window-empty|-crop 420x130+249+200 +repage"
  "main-window-new-mail|"
  "new-mail-box|"
  "main-window-imap-idle|"
  "new-mail-box-imap-idle|"
  "tray-menu|"
  "tray-attention|-crop 440x64+584+704 +repage"
  "dialog-mailbox-settings|"
  "dialog-mailbox-settings-oauth2|"
  "dialog-sign-in|"
  "dialog-sign-in-code|"
  "dialog-advanced-mailbox-settings|"
  "dialog-certificate-offer|"
  "dialog-preferences|"
  "dialog-messages|"
  "dialog-about|"
)
missing=0
for entry in "${pictures[@]}"; do
  name=${entry%%|*}
  options=${entry#*|}
  if [ ! -f "$from/$name.png" ]; then
    echo "not taken by this run: $name.png"
    missing=$((missing + 1))
    continue
  fi
  # shellcheck disable=SC2086
  convert "$from/$name.png" $options -strip "$to/$name.png"
  echo "$to/$name.png"
done
[ "$missing" -eq 0 ]
