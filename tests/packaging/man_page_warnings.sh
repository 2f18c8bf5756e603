#!/usr/bin/env bash
# Passes when neither groff nor man, run as lintian runs it, has a warning about a manual page.
# Usage: man_page_warnings.sh PAGE
set -euo pipefail
page=$1
warnings=$({
  groff -man -ww -z "$page"
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null
} 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  exit 1
fi
echo "${page##*/}: no warnings"
