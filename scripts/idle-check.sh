#!/usr/bin/env bash
# Idle cost of the running program: resident memory and how often its threads wake.
# Usage: scripts/idle-check.sh PID [SECONDS]
set -euo pipefail
pid=$1
secs=${2:-10}
switches() {
  local sum=0
  for f in /proc/"$pid"/task/*/status; do
    v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$f" 2>/dev/null || echo 0)
    sum=$((sum + v))
  done
  echo "$sum"
}
a=$(switches)
sleep "$secs"
b=$(switches)
rss=$(awk '/^VmRSS/ {print $2}' /proc/"$pid"/status)
echo "resident memory: $((rss / 1024)) MB"
echo "wake-ups: $(( (b - a) )) in ${secs} s ($(awk -v n=$((b - a)) -v s="$secs" 'BEGIN {printf "%.2f", n / s}') a second)"
