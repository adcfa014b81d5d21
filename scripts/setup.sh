#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Idempotent: it runs
# apt-get only when something is missing, and uses sudo only when not root.
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache g++ pkg-config
  juce-modules-source
  libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
  libxcursor-dev libxcomposite-dev libxtst-dev libgl-dev libasound2-dev libcurl4-gnutls-dev libpng-dev libjpeg-dev
  # The web browser element: GTK and WebKitGTK headers for JUCE's web view, and the unversioned
  # library names its child process opens at run time.
  libgtk-3-dev libwebkit2gtk-4.0-dev
  libboost-dev libboost-serialization-dev libboost-filesystem-dev libboost-system-dev
  libpoco-dev librapidxml-dev libutfcpp-dev libsqlite3-dev libsndfile1-dev fst-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  # The user scenarios' window manager (hosts/scenario).
  evilwm
  fonts-roboto-unhinted libgl1-mesa-dri
  # The editor's text font is cut from DejaVu Sans at build time (scripts/make_text_fonts.py).
  python3-fonttools
  zip unzip
  valgrind
  clang libclang-rt-14-dev
  # The programs' linker (CMakeLists.txt).
  lld
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
