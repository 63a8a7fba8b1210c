#!/bin/sh
# Kite-3 sample file for bidirectional (BiModem) transfers. No bidirectional
# protocol driver is installed on this board, so it says so and fails.
echo "Bidirectional transfers are not offered on this board."
exit 1
