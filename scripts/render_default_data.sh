#!/usr/bin/env bash
# Renders the default image set of the MATLAB/Octave demo: the capital
# letter A in many typefaces of Debian's font packages, each as an 80x80
# grayscale PNG with the letter black on white, scaled to one height and
# centred. Writes matlab/data/*.png and matlab/data/FONTS.md (the fonts,
# their packages and licences). The PNGs are kept in the repository; this
# script is only needed to make them again. It needs ImageMagick and the
# font packages named below (apt-get install imagemagick fonts-dejavu-core
# fonts-dejavu-extra fonts-urw-base35 fonts-freefont-otf fonts-liberation2
# fonts-noto-mono). CONVERT names ImageMagick's convert if it is not first
# on the PATH.
set -euo pipefail
cd "$(dirname "$0")/.."
convert=${CONVERT:-convert}
letter=A
out=matlab/data

# font file | Debian package | licence of the font
fonts=(
  "truetype/dejavu/DejaVuSans.ttf|fonts-dejavu-core|Bitstream Vera licence (DejaVu changes public domain)"
  "truetype/dejavu/DejaVuSans-Bold.ttf|fonts-dejavu-core|Bitstream Vera licence (DejaVu changes public domain)"
  "truetype/dejavu/DejaVuSansMono.ttf|fonts-dejavu-core|Bitstream Vera licence (DejaVu changes public domain)"
  "truetype/dejavu/DejaVuSerif.ttf|fonts-dejavu-core|Bitstream Vera licence (DejaVu changes public domain)"
  "truetype/dejavu/DejaVuSerif-Bold.ttf|fonts-dejavu-core|Bitstream Vera licence (DejaVu changes public domain)"
  "truetype/dejavu/DejaVuSans-ExtraLight.ttf|fonts-dejavu-extra|Bitstream Vera licence (DejaVu changes public domain)"
  "truetype/dejavu/DejaVuSansCondensed.ttf|fonts-dejavu-extra|Bitstream Vera licence (DejaVu changes public domain)"
  "truetype/dejavu/DejaVuSerifCondensed.ttf|fonts-dejavu-extra|Bitstream Vera licence (DejaVu changes public domain)"
  "opentype/urw-base35/NimbusSans-Regular.otf|fonts-urw-base35|AGPL-3 with font exception"
  "opentype/urw-base35/NimbusSans-Bold.otf|fonts-urw-base35|AGPL-3 with font exception"
  "opentype/urw-base35/NimbusSansNarrow-Regular.otf|fonts-urw-base35|AGPL-3 with font exception"
  "opentype/urw-base35/NimbusRoman-Regular.otf|fonts-urw-base35|AGPL-3 with font exception"
  "opentype/urw-base35/NimbusRoman-Bold.otf|fonts-urw-base35|AGPL-3 with font exception"
  "opentype/urw-base35/NimbusMonoPS-Regular.otf|fonts-urw-base35|AGPL-3 with font exception"
  "opentype/urw-base35/C059-Roman.otf|fonts-urw-base35|AGPL-3 with font exception"
  "opentype/urw-base35/P052-Roman.otf|fonts-urw-base35|AGPL-3 with font exception"
  "opentype/urw-base35/URWBookman-Light.otf|fonts-urw-base35|AGPL-3 with font exception"
  "opentype/urw-base35/URWGothic-Book.otf|fonts-urw-base35|AGPL-3 with font exception"
  "opentype/urw-base35/URWGothic-Demi.otf|fonts-urw-base35|AGPL-3 with font exception"
  "opentype/freefont/FreeSans.otf|fonts-freefont-otf|GPL-3+ with font exception"
  "opentype/freefont/FreeSansBold.otf|fonts-freefont-otf|GPL-3+ with font exception"
  "opentype/freefont/FreeSerif.otf|fonts-freefont-otf|GPL-3+ with font exception"
  "opentype/freefont/FreeMono.otf|fonts-freefont-otf|GPL-3+ with font exception"
  "truetype/liberation2/LiberationSans-Regular.ttf|fonts-liberation2|SIL Open Font License 1.1"
  "truetype/liberation2/LiberationSerif-Regular.ttf|fonts-liberation2|SIL Open Font License 1.1"
  "truetype/liberation2/LiberationMono-Regular.ttf|fonts-liberation2|SIL Open Font License 1.1"
  "truetype/noto/NotoSansMono-Regular.ttf|fonts-noto-mono|SIL Open Font License 1.1"
)

mkdir -p "$out"
rm -f "$out"/*.png
note="$out/FONTS.md"
{
  echo "# Default images: the letter $letter in $((${#fonts[@]})) typefaces"
  echo
  echo "Each PNG is the capital letter $letter, rendered black on white with ImageMagick"
  echo "from one font file of a Debian package, trimmed, scaled to fit 64x56 pixels"
  echo "(width x height) and centred on an 80x80 grayscale canvas, by"
  echo "scripts/render_default_data.sh. The pictures are renderings of one glyph each;"
  echo "the licence of each font is named below as its Debian package states it"
  echo "(/usr/share/doc/PACKAGE/copyright)."
  echo
  echo "| PNG | font file | Debian package (version) | licence |"
  echo "|---|---|---|---|"
} > "$note"
for entry in "${fonts[@]}"; do
  IFS='|' read -r file package licence <<< "$entry"
  path=/usr/share/fonts/$file
  name=$(basename "${file%.*}")
  "$convert" -background white -fill black -font "$path" -pointsize 200 "label:$letter" \
    -trim +repage -resize 64x56 -gravity center -extent 80x80 \
    -colorspace Gray -type Grayscale -depth 8 -strip "PNG:$out/$name.png"
  version=$(dpkg-query -W -f='${Version}' "$package")
  echo "| $name.png | $(basename "$file") | $package ($version) | $licence |" >> "$note"
done
echo "Wrote ${#fonts[@]} images and $note"
