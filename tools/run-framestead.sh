#!/usr/bin/env bash
# Installs what is missing, builds everything and starts Framestead.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
install_framestead_packages
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build build/release
exec build/release/src/framestead "$@"
