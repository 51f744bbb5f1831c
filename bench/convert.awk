# The .BAC to .STK conversion as an awk program, to compare bac2stk with.
BEGIN { RS = "\r\n|\n|\r"; ORS = "\r\n" }
{
  line = $0
  if (line == "" || line == " " || substr(line, 1, 1) < " ") next
  d = substr(line, 1, 10)
  sub(/^"+/, "", d)
  sub(/"+$/, "", d)
  yy = length(d) <= 2 ? d : substr(d, length(d) - 1)
  out = "\"" (yy > "90" ? "19" : "20") yy "-" substr(d, 1, 2) "-" substr(d, 4, 2) "\""
  n = split(line, f, ",")
  for (k = 3; k <= 6 && k <= n; k++) {
    v = "," substr(f[k], 1, 9)
    if (k < 6 && index(v, ".")) {
      sub(/0+$/, "", v)
      sub(/\.+$/, "", v)
    }
    out = out v
  }
  print out
}
