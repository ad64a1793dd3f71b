#!/bin/sh
# Rebuilds resources/pinyin_initials.dat from ICU's Han-Latin transform.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O1 -o "$work/make_pinyin_table" "$here/make_pinyin_table.cpp" $(pkg-config --cflags --libs icu-i18n icu-uc)
"$work/make_pinyin_table" "$root/resources/pinyin_initials.dat"
