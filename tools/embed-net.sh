#!/bin/sh
# Writes the C++ source that builds a net file into the engine: its bytes as an array, its
# size and its file name (the EvalFile option's default).
#   usage: tools/embed-net.sh NET_FILE OUTPUT.cpp
set -eu
net=$1
out=$2
name=$(basename "$net")
tmp="$out.tmp.$$"
{
  echo "// Generated from nets/$name by tools/embed-net.sh: do not edit."
  echo "#include <cstddef>"
  echo "extern const unsigned char marlet_embedded_net[];"
  echo "extern const size_t marlet_embedded_net_size;"
  echo "extern const char marlet_embedded_net_name[];"
  echo "alignas(64) const unsigned char marlet_embedded_net[] = {"
  od -An -v -tu1 "$net" | awk '{ line = ""; for (i = 1; i <= NF; i++) line = line $i ","; print line }'
  echo "};"
  echo "const size_t marlet_embedded_net_size = sizeof marlet_embedded_net;"
  echo "const char marlet_embedded_net_name[] = \"$name\";"
} > "$tmp"
mv "$tmp" "$out"
