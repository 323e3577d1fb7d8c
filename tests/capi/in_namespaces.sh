#!/bin/sh
# Runs a command as root of its own user, network and mount namespaces; exits 77 (ctest's skip)
# where they cannot be made.
unshare -rnm true 2>/dev/null || exit 77
exec unshare -rnm "$@"
