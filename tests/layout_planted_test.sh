#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layout test refuses what it is there to refuse: on a scratch copy of
# the tree, with a system's choice, a thread start and a processor count
# planted in a neutral source, it fails and names each.
set -uo pipefail
source_dir=$1
cd "$source_dir"
[ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] ||
  { echo "not a git checkout"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git ls-files -z | xargs -0 cp --parents -t "$scratch" 2>/dev/null
cd "$scratch" || exit 1
git init -q . && git add -A || exit 1
bash tests/layout_test.sh . >/dev/null || { echo "the copy fails unplanted"; exit 1; }
cat >>batch/batch_arguments.cc <<'PLANTED'
#ifdef _WIN32
#endif
#if defined(__SSE2__)
#endif
void Planted() { std::thread t; (void)std::thread::hardware_concurrency(); }
PLANTED
git add -A
out=$(bash tests/layout_test.sh .) && { echo "passes a planted choice"; exit 1; }
status=0
for want in "a system's choice outside its twin: #ifdef _WIN32" \
  "a processor's choice outside util/ and the fast path" \
  "a thread start of its own" "a processor count of its own"; do
  grep -qF "batch/batch_arguments.cc:" <<<"$(grep -F "$want" <<<"$out")" ||
    { echo "misses: $want"; status=1; }
done
[ "$status" -eq 0 ] && echo "layout: refuses each planted break"
exit "$status"
