#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: when
# every package is already there it returns at once without touching apt.
# Usage: scripts/install-deps.sh [--windows]   (--windows adds the cross build)
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libtiff-dev libjpeg62-turbo-dev libgif-dev
  libsqlite3-dev libxml2-dev
  libopencv-core-dev libopencv-imgproc-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-noto-cjk xdg-utils
  qt6-translations-l10n adwaita-icon-theme breeze-icon-theme libqt6svg6 zlib1g-dev
  libsane-dev libsane-common sane-utils libzxing-dev
  libtesseract-dev tesseract-ocr-osd tesseract-ocr-chi-sim tesseract-ocr-eng
  libpoppler-cpp-dev poppler-utils poppler-data qpdf
  # benchmark peers and the fuzz build
  libleptonica-dev img2pdf clang libfuzzer-14-dev libclang-rt-14-dev
  # small PDF manuals and papers whose pages the deskew table and benchmark
  # render, a photo for the pages that must give no angle, and pnmrotate, a
  # second turner beside OpenCV
  libtasn1-doc bzip2-doc glpk-doc libvips-doc netpbm
  # the source layout check
  clang-format-14
)
windows_packages=(
  g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32 locales
  # for hosts that cannot run 32-bit code: the tests then run as 64-bit
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64
)

want_windows=0
[[ "${1:-}" == "--windows" ]] && want_windows=1

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if (( want_windows )); then
  for p in "${windows_packages[@]}"; do
    q="$p"; [[ "$p" == wine32 ]] && q="wine32:i386"
    dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
fi

if (( ${#missing[@]} )); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages (run as root to install): ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if (( want_windows )) && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  fixed=()
  for p in "${missing[@]}"; do [[ "$p" == wine32 ]] && fixed+=("wine32:i386") || fixed+=("$p"); done
  apt-get install -y -qq --no-install-recommends "${fixed[@]}"
fi

if (( want_windows )); then
  # The tools' Chinese texts need code page 936 under Wine.
  if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$'; then
    sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  fi
fi
