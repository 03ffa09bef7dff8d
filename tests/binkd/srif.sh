#!/bin/sh
# Answers a file request: binkd runs it with the node's file folder and the
# SRIF file of the session. Each requested name that exists in the folder is
# listed in the response, so binkd sends it in the same session; other names
# are left out.
files=$1
srif=$2
requests=$(sed -n 's/^RequestList //p' "$srif" | tr -d '\r')
response=$(sed -n 's/^ResponseList //p' "$srif" | tr -d '\r')
: >"$response"
tr -d '\r' <"$requests" | while read -r name _; do
  [ -n "$name" ] && [ -f "$files/$name" ] && printf '+%s\n' "$files/$name" >>"$response"
done
exit 0
