#!/usr/bin/env bash
# Remakes the pictures in this folder: BMP files as Pillow, ImageMagick and GIMP
# write them, each with a PNG of how the same tool reads it back (<name>.png). The
# tests use the committed files; this script needs python3-pil, imagemagick and gimp.
# Source picture: the BMP Suite's rgb24 rendering (public domain), ../suite/html/rgb24.png.
set -euo pipefail
cd "$(dirname "$0")"
src=../suite/html/rgb24.png

# Pillow writes 1, 8 (grey and palette), 24 and 32 bits, all with a 40-byte header.
/usr/bin/python3 - "$src" <<'PY'
import sys
from PIL import Image
src = Image.open(sys.argv[1]).convert("RGB")
pictures = {
    "pil-1": src.convert("1"),
    "pil-8-grey": src.convert("L"),
    "pil-8": src.convert("P", palette=Image.ADAPTIVE, colors=256),
    "pil-24": src,
    "pil-32": src.convert("RGBA"),
}
for name, picture in pictures.items():
    picture.save(name + ".bmp")
    Image.open(name + ".bmp").convert("RGB").save(name + ".png")
PY

# ImageMagick: BMP3 (40-byte header), BMP (V5, or V4 with bmp:format), BMP2 (OS/2);
# palette pictures of 256 colours are RLE8 unless -compress none.
im() { local name=$1; shift; /usr/bin/convert "$src" "$@" "$name.bmp"; /usr/bin/convert "${name#*:}.bmp" PNG24:"${name#*:}.png"; }
im BMP3:im-1-bmp3 -monochrome
im BMP3:im-4-bmp3 -colors 16
im BMP3:im-8-bmp3-rle -colors 256 -type palette
im BMP3:im-8-bmp3 -colors 256 -type palette -compress none
im BMP:im-8-v5-rle -colors 256 -type palette
im BMP2:im-8-os2 -colors 256 -type palette
im BMP3:im-24-bmp3 -type truecolor
im BMP:im-24-v4 -define bmp:format=bmp4 -type truecolor
im BMP:im-24-v5 -type truecolor
im BMP:im-32-v5 -alpha on
im BMP:im-16-565 -define bmp:subtype=RGB565
im BMP:im-16-555 -define bmp:subtype=RGB555

# GIMP: indexed pictures of 2, 16 and 256 colours, with and without RLE, and every
# RGB format of its export (565, 555, 888, X888).
gimp_save() {  # name colours(0 = RGB) rle rgb-format
    cat <<SCM
(let* ((image (car (file-png-load 1 "$src" "$src")))
       (layer (car (gimp-image-get-active-drawable image))))
  (if (> $2 0) (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE $2 FALSE FALSE ""))
  (set! layer (car (gimp-image-get-active-drawable image)))
  (file-bmp-save2 1 image layer "$1.bmp" "$1.bmp" $3 0 $4)
  (let* ((back (car (file-bmp-load 1 "$1.bmp" "$1.bmp")))
         (drawable (car (gimp-image-get-active-drawable back))))
    (file-png-save-defaults 1 back drawable "$1.png" "$1.png")))
SCM
}
{
    gimp_save gimp-1 2 0 3
    gimp_save gimp-4 16 0 3
    gimp_save gimp-4-rle 16 1 3
    gimp_save gimp-8 256 0 3
    gimp_save gimp-8-rle 256 1 3
    gimp_save gimp-16-565 0 0 0
    gimp_save gimp-16-555 0 0 2
    gimp_save gimp-24 0 0 3
    gimp_save gimp-32 0 0 5
    echo "(gimp-quit 0)"
} > /tmp/kv-gimp-bmp.scm
gimp-console -i -d -f -b - < /tmp/kv-gimp-bmp.scm >/dev/null
rm -f /tmp/kv-gimp-bmp.scm
