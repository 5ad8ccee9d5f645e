#!/usr/bin/env bash
# Installs what building orvmatrix needs on Debian, and nothing that is
# already there.  "test" adds what the tests and benchmarks need.
set -euo pipefail

packages=(cmake g++ make pkgconf libopenblas-pthread-dev liblapack-dev libblas-dev)
if [[ "${1:-}" == "test" ]]; then
  packages+=(libgtest-dev libbenchmark-dev valgrind clang)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [[ "$(id -u)" -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
