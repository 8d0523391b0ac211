# Instructions per iteration in a callgrind profile collected with --toggle-collect: the calls of
# one function count the iterations.
#   awk -v bench=NAME -v fn=FN -f tools/callgrind-per-call.awk CALLGRIND_OUT
# Optional: -v pattern=RE counts the calls of every function whose name RE matches instead of
# FN's, -v per=N calls make one iteration (default 1), -v width=W the name column (default 28).
BEGIN { if (per == "") per = 1; if (width == "") width = 28 }
/^c?fn=\(/ {
    line = $0; sub(/^c?fn=\(/, "", line)
    id = line; sub(/\).*/, "", id)
    rest = line; sub(/^[0-9]+\) ?/, "", rest)
    if (rest != "") name[id] = rest
    if ($0 ~ /^cfn=/) callee = id
}
/^calls=/ {
    n = $0; sub(/^calls=/, "", n); sub(/ .*/, "", n)
    if (pattern != "" ? name[callee] ~ pattern : name[callee] == fn) calls += n
}
/^totals:/ { total = $2 }
END {
    iters = calls / per
    printf "%-" width "s %8d iterations, %9.0f instructions each\n", bench, iters, total / iters
}
