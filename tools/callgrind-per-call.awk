# Instructions per call of one function in a callgrind profile collected with
# --toggle-collect=FN: the calls of FN in the profile count the iterations.
#   awk -v bench=NAME -v fn=FN -f tools/callgrind-per-call.awk CALLGRIND_OUT
/^c?fn=\(/ {
    line = $0; sub(/^c?fn=\(/, "", line)
    id = line; sub(/\).*/, "", id)
    rest = line; sub(/^[0-9]+\) ?/, "", rest)
    if (rest != "") name[id] = rest
    if ($0 ~ /^cfn=/) callee = id
}
/^calls=/ { n = $0; sub(/^calls=/, "", n); sub(/ .*/, "", n); if (name[callee] == fn) iters += n }
/^totals:/ { total = $2 }
END { printf "%-28s %8d iterations, %9.0f instructions each\n", bench, iters, total / iters }
    
