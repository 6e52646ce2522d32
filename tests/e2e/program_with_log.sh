#!/usr/bin/env bash
# What WebKitWebDriver starts: the program itself (the first argument), with its output kept in the run's log
# file, because the driver throws the output of the browsers it starts away.
exec "$@" >>"${QUELLARY_PROGRAM_LOG:?}" 2>&1
