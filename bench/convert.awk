# SPDX-License-Identifier: MIT
# The .BAC to .STK conversion as an awk program, to compare bac2stk with.
# The format's facts come in as variables (-v), from format/line_format.h:
# date_width, pivot, first, last, trimmed, width.
BEGIN { RS = "\r\n|\n|\r"; ORS = "\r\n" }
{
  line = $0
  if (line == "" || line == " " || substr(line, 1, 1) < " ") next
  d = substr(line, 1, date_width)
  sub(/^"+/, "", d)
  sub(/"+$/, "", d)
  yy = length(d) <= 2 ? d : substr(d, length(d) - 1)
  out = "\"" (yy > pivot ? "19" : "20") yy "-" substr(d, 1, 2) "-" substr(d, 4, 2) "\""
  n = split(line, f, ",")
  for (k = first; k <= last && k <= n; k++) {
    v = "," substr(f[k], 1, width - 1)
    if (k < first + trimmed && index(v, ".")) {
      sub(/0+$/, "", v)
      sub(/\.+$/, "", v)
    }
    out = out v
  }
  print out
}
