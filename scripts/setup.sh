#!/usr/bin/env bash
# Brings a fresh Debian 12 machine to the point where the program builds, runs and is tested.
# Every step is skipped when it is already satisfied, so running it again costs a second or two.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake make pkg-config
  nlohmann-json3-dev libbrotli-dev libssl-dev libicu-dev libgtest-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libpng-dev
  xvfb xauth webkit2gtk-driver openbox iproute2
  ffmpeg
  libpulse-dev pulseaudio pulseaudio-utils
  xdg-utils dbus-daemon libglib2.0-dev
  libcurl4-openssl-dev libsodium-dev libsecret-1-dev gnome-keyring
  gstreamer1.0-plugins-good
  chromium
  clang lld libclang-rt-14-dev
  # PDF export: the Noto faces and the font library that converts the CJK ones; pdftoppm for the browser tests
  fonts-noto-core fonts-noto-cjk python3-fonttools python3-munkres poppler-utils
  shared-mime-info curl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
stamp=web/node_modules/.quellary-lock-stamp
want=$(sha256sum web/package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  echo "setup: npm ci in web/"
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
  echo "$want" > "$stamp"
fi

stamp=tools/local-service/node_modules/.quellary-lock-stamp
want=$(sha256sum tools/local-service/package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  echo "setup: npm ci in tools/local-service/"
  (cd tools/local-service && npm ci --no-audit --no-fund --loglevel=error)
  echo "$want" > "$stamp"
fi
