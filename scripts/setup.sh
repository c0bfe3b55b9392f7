#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent and non-interactive; run as root on Debian 12.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

build_packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libzip-dev libgsf-1-dev libglib2.0-dev
  libxerces-c-dev libboost-dev libboost-regex-dev libboost-filesystem-dev
  libjpeg62-turbo-dev libpng-dev libtiff-dev libimagequant-dev libexiv2-dev
  rapidjson-dev clang libclang-rt-14-dev qt6-base-dev libacl1-dev
  libqpdf-dev libexempi-dev libopenjp2-7-dev libjbig2dec0-dev
  libharfbuzz-dev qt6-svg-dev clang-format
  libexpat1-dev
  qt6-tools-dev qt6-l10n-tools
  poppler-data
  help2man
)
tool_packages=(
  pngquant pngcheck libjpeg-turbo-progs libtiff-tools libimage-exiftool-perl libarchive-zip-perl
  imagemagick poppler-utils qpdf unzip zip libxml2-utils python3 python3-skimage
  python3-numpy python3-pil python3-olefile strace python3-docx python3-openpyxl jpegoptim optipng
  libreoffice-impress-nogui libreoffice-writer-nogui libreoffice-calc-nogui time ghostscript
  xvfb xdotool xdg-utils python3-nautilus gir1.2-nautilus-4.0 python3-gi
  fonts-dejavu-core fonts-urw-base35 python3-fonttools desktop-file-utils appstream openbox x11-utils man-db
)

missing=()
for p in "${build_packages[@]}" "${tool_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
