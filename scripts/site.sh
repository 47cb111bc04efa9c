#!/usr/bin/env bash
# The simulated site, as scripts/run.sh opens it (kept for the commands that name it).
exec bash "$(dirname "$0")/run.sh" "$@"
