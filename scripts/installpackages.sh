#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are missing: as root
# through apt-get, otherwise it names them with the command to run and fails.
set -euo pipefail

missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    cmd="apt-get -o DPkg::Lock::Timeout=600 update && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y ${missing[*]}"
    if [[ $(id -u) -eq 0 ]]; then
        echo "Installing: ${missing[*]}"
        bash -c "$cmd"
    else
        echo "These Debian packages are missing: ${missing[*]}"
        echo "Install them as root, then run this again:"
        echo "  sudo bash -c '$cmd'"
        exit 1
    fi
fi
