#!/usr/bin/env bash
# The window's catalogues (translations/sondrik2_<lang>.ts) against the
# texts in the sources, as Qt's lupdate collects them.
#   translations.sh --update   adds new texts to every catalogue (unfinished)
#                              and drops those the sources no longer have
#   translations.sh --check    fails when a catalogue lacks a text of the
#                              sources, or has one unfinished or left over
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lupdate=/usr/lib/qt6/bin/lupdate
command -v "$lupdate" >/dev/null || lupdate=lupdate
# The window's sources and the core's texts it shows; the command line
# stays English.
sources=(src/main src/table src/dialogs src/ui src/mipas)
mode="${1:-}"
cd "$root"
case "$mode" in
  --update)
    "$lupdate" -silent -locations none -no-obsolete -I src "${sources[@]}" -ts translations/sondrik2_*.ts
    ;;
  --check)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    status=0
    for ts in translations/sondrik2_*.ts; do
      copy="$work/$(basename "$ts")"
      cp "$ts" "$copy"
      # Texts new to the catalogue come in unfinished, texts gone from the
      # sources are marked vanished: either means the catalogue is behind.
      "$lupdate" -silent -locations none -I src "${sources[@]}" -ts "$copy"
      unfinished=$(grep -c 'type="unfinished"' "$copy" || true)
      vanished=$(grep -c 'type="vanished"\|type="obsolete"' "$copy" || true)
      empty=$(grep -c '<translation></translation>\|<translation/>' "$copy" || true)
      if (( unfinished + vanished + empty > 0 )); then
        echo "translations: $ts: $unfinished unfinished, $vanished left over, $empty empty"
        grep -B3 'type="unfinished"\|type="vanished"\|type="obsolete"' "$copy" |
          grep '<source>' | head -n 20
        status=1
      else
        echo "translations: $ts complete ($(grep -c '<message' "$copy") texts)"
      fi
    done
    exit $status
    ;;
  *) echo "usage: translations.sh --update | --check" >&2; exit 2 ;;
esac
