#!/usr/bin/env bash
# Rates a service's exposure as systemd-analyze security does, and passes when the rating is OK
# or better (SAFE, PERFECT: below 5.0) and systemd read every setting of the unit file: a
# misspelt hardening setting is only warned about, and would leave the service less confined.
# Usage: service_exposure.sh UNIT_FILE
set -euo pipefail
unit=$1
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is not installed (it comes with the Debian package systemd)"
  exit 77
fi
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
report=$(systemd-analyze security --offline=yes --no-pager "$unit" 2>"$warnings") ||
  { cat "$warnings" >&2; exit 1; }
rating=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]* [A-Z]*\).*/\1/p' <<<"$report")
echo "${unit##*/}: ${rating:-no rating}"
if [ -s "$warnings" ]; then
  echo "systemd-analyze warned about the unit file:" >&2
  cat "$warnings" >&2
  exit 1
fi
case ${rating##* } in
  OK | SAFE | PERFECT) ;;
  *)
    echo "$report" >&2
    echo "the exposure ${rating:-(none found)} is worse than OK" >&2
    exit 1
    ;;
esac
