#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    juce-modules-source
    libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libxcursor-dev
    libflac-dev libvorbis-dev libcurl4-gnutls-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev libeigen3-dev
    xvfb xauth fonts-dejavu-core xdotool openbox
    libsecret-1-dev gnome-keyring libsecret-tools dbus dbus-x11
    python3-onnx python3-numpy
    patchelf
    clang-14 libclang-rt-14-dev
    clang-format
)
# npm fetches ONNX Runtime; a Node.js install that brings its own npm is as good as Debian's.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo_cmd apt-get update -qq
    $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
