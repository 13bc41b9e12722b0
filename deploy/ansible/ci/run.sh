#!/usr/bin/env bash
# Runs the price-list playbook as a chain would, over Ansible's local
# connection, against three emulated devices (the third answers nothing):
# the first run must change the two shops that answer, fail the third and say
# so in its summary; a second run must find nothing left to write.
#
# Environment: BUILD_DIR (default build/, holding lemris-cli and libkdrv10.so).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/../../.." && pwd)"
build="$(cd "${BUILD_DIR:-$top/build}" && pwd)"
"$top/scripts/installpackages.sh" ansible-core

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/devices"
export HOME="$work" ANSIBLE_NOCOLOR=1 ANSIBLE_LOCALHOST_WARNING=False ANSIBLE_RETRY_FILES_ENABLED=False
# Three goods of the demo device: two prices change, one stays.
printf '%s\r\n' 'Прайс-лист поставщика' '' 'Штрихкод;Цена' \
    '4607845093462;85,00' '4605397292982;96,50' '4607356448850;75,00' |
    iconv -f UTF-8 -t CP1251 >"$work/prices.csv"

play() {
    ansible-playbook -i "$here/inventory.yml" "$here/../prices.yml" \
        -e "ci_dir=$work" -e "lemris_build=$build" -e "price_list=$work/prices.csv" "$@"
}
expect() { # expect WHAT TEXT: the playbook's output holds TEXT
    grep -qF -- "$2" "$work/out" || { cat "$work/out"; echo "ci: expected $1: $2" >&2; exit 1; }
}

status=0
play >"$work/out" 2>&1 || status=$?
[[ $status == 2 ]] || { cat "$work/out"; echo "ci: the first run ended with $status, expected 2 (a shop failed)" >&2; exit 1; }
expect "shop1 changed" "shop1 (0072000000123456): готово, изменено 2, без изменений 1, добавлено 0, записано 2"
expect "shop2 changed" "shop2 (0072000000123456): готово, изменено 2, без изменений 1, добавлено 0, записано 2"
expect "shop3 failed" "shop3 (—): ошибка, код 1 — Нет связи с ККТ"
expect "shop3 failed" "failed=1"

play --limit shop1,shop2 >"$work/out" 2>&1 || { cat "$work/out"; echo "ci: the second run failed" >&2; exit 1; }
expect "nothing left to write" "shop1 (0072000000123456): готово, изменено 0, без изменений 3, добавлено 0\""
expect "nothing left to write" "shop2 (0072000000123456): готово, изменено 0, без изменений 3, добавлено 0\""
echo "ci: the price-list playbook changed two shops, failed the third, and wrote nothing the second time"
