#!/usr/bin/env bash
# Checks that the source folders include only what lies below them:
#   net < discovery < legacy, mipas < run < ui, cli < table, dialogs < main
# A folder may include its own headers, those of any lower layer, and
# version.h; an include of a folder at its own layer or above fails, with
# the file, the line and the folders named. Prints nothing when all is well.
#   layers.sh [SOURCE_DIR]   (default: the repository's src/)
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"
declare -A level=([net]=0 [discovery]=1 [legacy]=2 [mipas]=2 [run]=3 [ui]=4 [cli]=4
                  [table]=5 [dialogs]=5 [main]=6)
status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [[ -z "${level[$folder]+set}" ]]; then
    echo "layers: src/$folder has no layer; give it one in scripts/layers.sh" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
    [[ "$included" == "$folder" ]] && continue
    if [[ -z "${level[$included]+set}" ]]; then
      echo "layers: ${file#"$src"/}:$line includes from an unknown folder: $text" >&2
      status=1
    elif (( level[$included] >= level[$folder] )); then
      echo "layers: ${file#"$src"/}:$line: $folder may not include $included: $text" >&2
      status=1
    fi
  done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$dir"* 2>/dev/null || true)
done
exit $status
