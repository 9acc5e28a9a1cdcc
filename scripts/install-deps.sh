#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need, and any
# further packages named as arguments (a script's own tools); installs only what is
# missing, so a second run does nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache git patch
  juce-modules-source libsodium-dev libcurl4-gnutls-dev
  ca-certificates # the CA folder the update check's HTTPS verifies servers against
  libgnutls28-dev # TLS for the tests' HTTPS update service
  libgtest-dev libgmock-dev libbenchmark-dev
  jackd2 libjack-jackd2-dev
  xvfb xauth x11-utils imagemagick
  xdotool libxtst-dev
  qpdf poppler-utils
  clang-format-14
  # ctest -L build builds the sound layer with clang as well.
  clang-16
  locales
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# No recommends: jackd2's would pull in a whole desktop toolkit.
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
