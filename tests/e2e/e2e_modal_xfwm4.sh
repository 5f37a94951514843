#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The modal windows' hints (e2e_modal.sh) under a second window manager, which honours them.
# e2e: window manager xfwm4
set -euo pipefail
source "$(dirname "$0")/e2e_modal.sh"
