#!/usr/bin/env bash
# Fails when clang-format would change any of our C++ files; names each one.
# Usage: format-check.sh [clang-format] [--fix]   (run from the repository)
set -euo pipefail
format=${1:-clang-format}
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:.deps/**')
if [[ "${2:-}" == --fix ]]; then
    "$format" -i "${files[@]}"
    exit 0
fi
# One run over every file; each place it would change is reported as
# "file:line:column: error: code should be clang-formatted".
report=$("$format" --dry-run --Werror "${files[@]}" 2>&1) && exit_code=0 || exit_code=$?
if ((exit_code)); then
    mapfile -t changed < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
    if ((${#changed[@]} == 0)); then
        printf '%s\n' "$report" >&2
        exit 1
    fi
    printf 'clang-format would change %d file(s); run scripts/format-check.sh %s --fix:\n' "${#changed[@]}" "$format"
    printf '  %s\n' "${changed[@]}"
    exit 1
fi
echo "clang-format: ${#files[@]} files as it writes them"
