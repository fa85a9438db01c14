#!/bin/bash
# The tests' browser: fetches the address it is given as a browser would, following the
# authorization server's redirect to the program's loopback listener.
#   test_browser.sh URL
exec curl --silent --location --max-redirs 3 --max-time 30 --output /dev/null "$1"
