#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the layout .clang-format describes.
# Run `git ls-files '*.cpp' '*.h' | xargs clang-format -i` to lay the files out.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"
echo "Format: ${#sources[@]} files laid out as .clang-format says"
