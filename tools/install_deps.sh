#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quiet and quick
# when everything is already there.
set -euo pipefail

packages=(cmake ninja-build g++ ccache pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev
          zlib1g-dev libsdl2-dev clang libclang-rt-14-dev rapidjson-dev libfcl-dev libpugixml-dev
          libcgal-dev libbullet-dev libeigen3-dev libboost-dev
          libcurl4-openssl-dev libvorbis-dev libogg-dev openssl python3
          libsndfile1-dev libglm-dev libccd-dev
          libmojoshader-dev libepoxy-dev libegl-dev libegl-mesa0 libgl1-mesa-dri xvfb
          libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
          libjpeg62-turbo-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
