#!/usr/bin/env bash
# Sourced by the scripts that run Windows programs: a fresh 32-bit Wine prefix in a temporary
# directory, a private Xvfb display, crash dialogs off (a crash then ends the process instead
# of hanging it), a virtual desktop (no 2 s delay per hidden window on a bare X server), and
# one warm wineserver shared by every process of the run, and the font link and replacement
# that let the default font (DejaVu Sans) and Uniscribe draw CJK from WenQuanYi Micro Hei, and
# the symbols and emoji of the Basic Multilingual Plane from Symbola (emoji beyond it, written
# as surrogate pairs, Wine 8's GDI draws as boxes whatever the fonts, and its Uniscribe finds
# no fallback for them: the program draws them through Uniscribe with Symbola selected).
# wine_env_stop undoes it all. With TARNWELL_WINE_DPI set (96, 144, 192), the prefix's screen
# has that DPI: Wine 8 reads HKCU\Control Panel\Desktop LogPixels, in every process started
# after it is set.

wine_env_start() {
  TARNWELL_WINE_ROOT=$(mktemp -d /tmp/tarnwell-wine.XXXXXX)
  export WINEPREFIX="$TARNWELL_WINE_ROOT/prefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml,winealsa.drv,winepulse.drv="

  # A screen of a higher DPI has as many more pixels: the same screen, finer.
  local dpi=${TARNWELL_WINE_DPI:-96}
  local screen="$((1024 * dpi / 96))x$((768 * dpi / 96))"
  local displayfile="$TARNWELL_WINE_ROOT/display"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$displayfile" \
    >"$TARNWELL_WINE_ROOT/xvfb.log" 2>&1 &
  TARNWELL_XVFB_PID=$!
  for _ in $(seq 1 100); do
    [ -s "$displayfile" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(cat "$displayfile")"

  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d "$screen" /f \
    >/dev/null 2>&1
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v 'DejaVu Sans' \
    /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei\0Symbola_hint.ttf,Symbola' /f >/dev/null 2>&1
  # The message box, menus and captions ask for "MS Shell Dlg", which Wine substitutes with
  # its own Tahoma: no Hebrew, no Arabic, no link. They get the default font and its links.
  for face in 'MS Shell Dlg' 'MS Shell Dlg 2'; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$face" /t REG_SZ \
      /d 'DejaVu Sans' /f >/dev/null 2>&1
  done
  # The edit control draws through Uniscribe, which falls back to SimSun for Han, not to the
  # linked font.
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /t REG_SZ /d 'WenQuanYi Micro Hei' /f \
    >/dev/null 2>&1
  if [ -n "${TARNWELL_WINE_DPI:-}" ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$TARNWELL_WINE_DPI" /f >/dev/null 2>&1
  fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p
  wine wineboot >/dev/null 2>&1
}

wine_env_stop() {
  wineserver -k 2>/dev/null || true
  if [ -n "${TARNWELL_XVFB_PID:-}" ]; then kill "$TARNWELL_XVFB_PID" 2>/dev/null || true; fi
  if [ -n "${TARNWELL_WINE_ROOT:-}" ]; then rm -rf "$TARNWELL_WINE_ROOT"; fi
}
