# The Debian 12 packages that building, running and testing need; sourced by the other scripts.
FRAMESTEAD_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libjpeg62-turbo-dev libx11-dev libxcb1-dev
  libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick fonts-dejavu-core poppler-utils
)

install_framestead_packages() {
  local missing=()
  for package in "${FRAMESTEAD_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
