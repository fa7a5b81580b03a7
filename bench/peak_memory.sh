#!/usr/bin/env bash
# Peak memory of the demo process: the maximum resident size that /usr/bin/time -v
# reports for a run of N frames (default 200) on the stand-in in virtual time, in
# a working directory holding the demo picture. Also a run of 2 frames, one cycle,
# so that growth over the cycles would show.
# Usage: bench/peak_memory.sh DEMO_PROGRAM WORK_DIR [FRAMES]
set -euo pipefail
demo=$(realpath "$1")
work=$2
frames=${3:-200}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"
cp "$here/assets/fruits8.bmp" "$work/fruits8.bmp"
cd "$work"
for n in 2 "$frames"; do
  KVSIM_FRAMES=$n KVSIM_VIRTUAL_TIME=1 /usr/bin/time -v "$demo" > demo-output.txt 2> time-$n.txt
  kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' time-$n.txt)
  echo "peak memory of the demo, $n frames on the stand-in in virtual time: maximum resident size $kb KiB"
done
echo "(of which the frame buffer is 153,600 bytes and the picture loader's working buffer w x h x 4 = 307,200 bytes for 320 x 240)"
