#!/usr/bin/env bash
# Every source file of kit/, door/, setup/ and tools/ has its line in
# ARCHITECTURE.md's code map, and every file the map names exists.
set -euo pipefail
cd "$1"
map=$(sed -n '/^## Code map$/,$p' ARCHITECTURE.md)
status=0
while IFS= read -r file; do
  grep -qF -- "- \`$file\`:" <<<"$map" || { echo "$file is not in ARCHITECTURE.md's code map"; status=1; }
done < <(find kit door setup tools -type f \( -name '*.h' -o -name '*.cpp' -o -perm -u+x \) | sort)
while IFS= read -r file; do
  [ -e "$file" ] || { echo "ARCHITECTURE.md's code map names $file, which does not exist"; status=1; }
done < <(grep -oE '^- `[^`]+`:' <<<"$map" | sed -E 's/^- `(.*)`:$/\1/')
[ "$status" -eq 0 ] && echo "code map: every source file is named"
exit "$status"
