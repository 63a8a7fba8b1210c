#!/usr/bin/env bash
# Debian 12 packages for building, testing and running the board. Idempotent.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config clang libgtest-dev libgmock-dev
      libsodium-dev libhunspell-dev hunspell-en-us tmux telnet python3
      crashmail binkd arc zip unzip libssh-dev openssh-client lrzsz nomarch lhasa unar coreutils)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
