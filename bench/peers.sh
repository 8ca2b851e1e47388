# The one-liners a user would write for the jobs that bench/run.sh times beside cfgfilter: sed
# scripts, and mawk statements run on every line (for -f -p, a whole mawk program). Each must do
# its job as cfgfilter does it (-c, -c -s -F, -n hosts and -f -p), directives included:
# tests/bench_peers_test.sh holds them to the program, on lines made from its table of
# directives, and over two files for -f -p. Sourced by bench/run.sh and by that test.
#
# The exception is sed_headers (run with -s, a file at a time): no sed script can write a file's
# name within a line, as F writes the name on a line of its own, so it writes each header record
# `file {NAME}` as three lines, `file {`, the name and `}`. It is timed as an approximation of
# the program's -f -p, and the test does not hold it to the program.
sed_strip='s/^#.*//; s/[ \t]*#.*/#/; s/^#/ #/; s/[ \t]*$//'
sed_screen="$sed_strip"'; /^file[ \t]*{/s/./ /g; s/^\(delete\|adjust\)[ \t]*{.*//'
sed_records="$sed_strip"'; s/^[ \t]*//; :g; s/(\([^) \t]*\)[ \t]\{1,\}/(\1/; tg; s/[ \t]*(/(/g; s/[ \t]*,[ \t,]*/,/g; s/[ \t]\{1,\}/,/g; s/,*$//; /^$/d; s/.*/hosts {&}/'
awk_strip='sub(/^#.*/, ""); sub(/[ \t]*#.*/, "#"); sub(/^#/, " #"); sub(/[ \t]+$/, "")'
awk_screen="$awk_strip"'; if (/^file[ \t]*\{/) gsub(/./, " "); if (/^(delete|adjust)[ \t]*\{/) $0 = ""'
awk_records="$awk_strip"'; sub(/^[ \t]+/, "")
    while (match($0, /\([^) \t]*[ \t]+/)) { g = substr($0, RSTART, RLENGTH); gsub(/[ \t]/, "", g); $0 = substr($0, 1, RSTART - 1) g substr($0, RSTART + RLENGTH) }
    gsub(/[ \t]*\(/, "("); gsub(/[ \t]*,[ \t,]*/, ","); gsub(/[ \t]+/, ","); sub(/,+$/, "")
    if ($0 != "") print "hosts {" $0 "}"'
sed_headers='1i file {
1F
1i }
$a private {}'
awk_headers='FNR == 1 { if (NR > 1) print "private {}"; print "file {" FILENAME "}" } 1; END { print "private {}" }'
