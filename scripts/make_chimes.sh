#!/usr/bin/env bash
# Makes chimes.wav, the program's default new-mail and reminder sound: four bell strokes
# (E5, C5, D5, G4), each a fundamental with two fainter overtones dying away, as 16-bit mono
# PCM at 22,050 Hz, which every Windows sound driver plays. Without dither the same sox
# gives the same bytes on every run.
#   make_chimes.sh OUT.wav
set -euo pipefail
out=$1
work=$(mktemp -d /tmp/tarnwell-chimes.XXXXXX)
trap 'rm -rf "$work"' EXIT

strokes=()
for frequency in 659.26 523.25 587.33 392.00; do
  stroke="$work/stroke${#strokes[@]}.wav"
  read -r overtone1 overtone2 < <(awk -v f="$frequency" 'BEGIN { print f * 2.76, f * 5.4 }')
  # Three channels, one partial each, mixed down to one with their own loudness.
  sox -D -n -r 22050 -b 16 -c 3 "$work/partials.wav" \
    synth 0.7 sine "$frequency" sine "$overtone1" sine "$overtone2"
  sox -D "$work/partials.wav" -c 1 "$stroke" remix 1v0.6,2v0.25,3v0.1 fade q 0.004 0.7 0.66 gain -n -3
  strokes+=("$stroke")
done
sox -D "${strokes[@]}" "$out"
