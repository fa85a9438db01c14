#!/usr/bin/env bash
# Pictures of the main window and of each dialog at 96, 144 and 192 DPI into docs/images/dpi,
# named NAME-DPI.png: the Windows suite's picture-taking tests run once per DPI, each in a
# fresh Wine prefix whose screen has that DPI (scripts/wine-env.sh, TARNWELL_WINE_DPI). The
# win32 preset must be built.
#   scripts/dpi-images.sh [DPI...]
set -euo pipefail
cd "$(dirname "$0")/.."
shots=build/win32/screenshots
to=docs/images/dpi
mkdir -p "$to"
tests='DialogTemplates\.|Config\.UnacknowledgedMailOutlivesARestart|Program\.StartsOnceAndExitsThroughItsExitCommand'
pictures=(main-window-empty main-window-unacknowledged-after-restart dialog-mailbox-settings
          dialog-advanced-mailbox-settings dialog-certificate-offer dialog-preferences dialog-messages dialog-about)
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
status=0
for dpi in "${@:-96 144 192}"; do
  for d in $dpi; do
    # The program's first start at this DPI: no place saved by an earlier run at another.
    rm -rf "$shots" build/win32/app/Server.TW
    TARNWELL_WINE_DPI=$d wine_env_start >/dev/null 2>&1
    ctest --preset win32 -R "$tests" -j1 --timeout 300 >"build/dpi-images-$d.log" 2>&1 || status=1
    wine_env_stop
    for name in "${pictures[@]}"; do
      if [ -f "$shots/$name.png" ]; then
        # The main window's pictures are of the whole screen: cut to the window, the task
        # bar at the bottom taken off and the plain desktop around the window trimmed.
        crop=""
        case $name in main-window-*) crop="-gravity south -chop 0x$((40 * d / 96)) -fuzz 3% -trim +repage" ;; esac
        # shellcheck disable=SC2086
        convert "$shots/$name.png" $crop -strip "$to/$name-$d.png"
        echo "$to/$name-$d.png"
      else
        echo "not taken at $d DPI: $name.png"
        status=1
      fi
    done
  done
done
exit $status
