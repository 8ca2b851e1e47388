#!/usr/bin/env bash
# Times cfgfilter in each of its modes against cat and against the sed and mawk one-liners a
# user would write for the same job, all into a pipe, alternating the commands run by run, and
# prints the median wall time, the ratio to cat and the peak memory of each. Before timing, it
# checks that every mode writes exactly the bytes the reference build wrote on the same corpus.
#
#   bench/run.sh [--size BYTES] [--runs N] [--files COUNT] [--no-peers] [--smoke]
#
# --smoke: a 4 MB corpus and 300 small files, one run, for CI.
# --checksums BINARY: print the checksum lines of BINARY's outputs on this corpus and stop; this
# is how bench/checksums was made, with the build of the line-at-a-time program.
# The build and the corpus go to build-bench/ (BENCH_DIR to put the corpus elsewhere).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

size=200000000
runs=5
file_count=10000
file_size=1000
peers=1
reference=
while [ $# -gt 0 ]; do
    case $1 in
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --files) file_count=$2; shift 2 ;;
    --no-peers) peers=0; shift ;;
    --smoke) size=4000000; file_count=300; runs=1; shift ;;
    --checksums) reference=$(realpath "$2"); shift 2 ;;
    *) echo "usage: bench/run.sh [--size BYTES] [--runs N] [--files COUNT] [--no-peers] [--smoke] [--checksums BINARY]" >&2; exit 2 ;;
    esac
done

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v mawk >/dev/null || missing+=(mawk)
command -v sed >/dev/null || missing+=(sed)
command -v sha256sum >/dev/null || missing+=(coreutils)
[ -x /usr/bin/time ] || missing+=(time)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update
    apt-get install -y "${missing[@]}"
fi

build=$root/build-bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCFGFILTER_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j --target cfgfilter make_corpus >/dev/null
cfgfilter=$build/cfgfilter

# The corpus is made once per size and kept; all commands run inside its directory, so that
# file names in records and diagnostics, and with them the checksums, do not depend on where.
data=${BENCH_DIR:-$build/data}
mkdir -p "$data"
cd "$data"
if [ "$(cat corpus.stamp 2>/dev/null)" != "$size $file_count $file_size" ]; then
    echo "making a corpus of $size bytes and $file_count files of $file_size bytes in $data" >&2
    rm -rf corpus.conf files corpus.stamp
    mkdir files
    "$build/make_corpus" "$size" corpus.conf
    "$build/make_corpus" "$file_size" files "$file_count"
    echo "$size $file_count $file_size" >corpus.stamp
fi
files=(files/*.conf)
export LC_ALL=C

# One job per row group: the name, then the cfgfilter arguments (the job's input included).
jobs=(plain -c "-c -s -F" "-n hosts" "-f -p")
declare -A options=([plain]="corpus.conf" [-c]="-c corpus.conf" ["-c -s -F"]="-c -s -F corpus.conf"
    ["-n hosts"]="-n hosts corpus.conf" ["-f -p"]='-f -p "${files[@]}"')

# A job's outputs in one line: the checksums of standard output and standard error, and the
# exit status.
output_sums() {
    local program=$1 job=$2 status=0
    # Under one name, so that diagnostics read the same whichever build wrote them.
    (eval "exec -a cfgfilter \"\$program\" ${options[$job]}") >out.bin 2>err.bin || status=$?
    echo "$size $file_count $job: $(sha256sum <out.bin | cut -c1-64) $(sha256sum <err.bin | cut -c1-64) $status"
    rm -f out.bin err.bin
}

if [ -n "$reference" ]; then
    for job in "${jobs[@]}"; do
        output_sums "$reference" "$job"
    done
    exit 0
fi

check_outputs() {
    local sums=$root/bench/checksums key line failed=0
    for job in "${jobs[@]}"; do
        key="$size $file_count $job:"
        line=$(output_sums "$cfgfilter" "$job")
        if ! grep -qF "$key" "$sums"; then
            echo "no reference checksum for '$key' in bench/checksums; output not checked" >&2
        elif ! grep -qxF "$line" "$sums"; then
            echo "output differs from the reference build: $job" >&2
            failed=1
        fi
    done
    [ $failed -eq 0 ] && echo "outputs of all modes match the reference checksums" >&2
    return $failed
}

# The one-liners a user would write for each job, run with the C locale to give them their
# best speed.
sed_strip='s/^#.*//; s/[ \t]*#.*/#/; s/^#/ #/; s/[ \t]*$//'
sed_screen="$sed_strip"'; /^file[ \t]*{/s/./ /g; s/^\(delete\|adjust\)[ \t]*{.*//'
sed_records="$sed_strip"'; s/^[ \t]*//; :g; s/(\([^) \t]*\)[ \t]\{1,\}/(\1/; tg; s/[ \t]*(/(/g; s/[ \t]*,[ \t,]*/,/g; s/[ \t]\{1,\}/,/g; s/,*$//; /^$/d; s/.*/hosts {&}/'
awk_strip='sub(/^#.*/, ""); sub(/[ \t]*#.*/, "#"); sub(/^#/, " #"); sub(/[ \t]+$/, "")'
awk_screen="$awk_strip"'; if (/^file[ \t]*\{/) gsub(/./, " "); if (/^(delete|adjust)[ \t]*\{/) $0 = ""'
awk_records="$awk_strip"'; sub(/^[ \t]+/, "")
    while (match($0, /\([^) \t]*[ \t]+/)) { g = substr($0, RSTART, RLENGTH); gsub(/[ \t]/, "", g); $0 = substr($0, 1, RSTART - 1) g substr($0, RSTART + RLENGTH) }
    gsub(/[ \t]*\(/, "("); gsub(/[ \t]*,[ \t,]*/, ","); gsub(/[ \t]+/, ","); sub(/,+$/, "")
    if ($0 != "") print "hosts {" $0 "}"'
awk_headers='FNR == 1 { if (NR > 1) print "private {}"; print "file {" FILENAME "}" } 1; END { print "private {}" }'

declare -A commands
for job in "${jobs[@]}"; do
    commands[$job,cfgfilter]="\"\$cfgfilter\" ${options[$job]}"
    commands[$job,cat]='cat corpus.conf'
done
commands["-f -p,cat"]='cat "${files[@]}"'
commands["plain,sed"]="sed '' corpus.conf"
commands["plain,mawk"]="mawk 1 corpus.conf"
commands["-c,sed"]='sed -e "$sed_strip" corpus.conf'
commands["-c,mawk"]='mawk "{ $awk_strip; print }" corpus.conf'
commands["-c -s -F,sed"]='sed -e "$sed_screen" corpus.conf'
commands["-c -s -F,mawk"]='mawk "{ $awk_screen; print }" corpus.conf'
commands["-n hosts,sed"]='sed -e "$sed_records" corpus.conf'
commands["-n hosts,mawk"]='mawk "{ $awk_records }" corpus.conf'
commands["-f -p,sed"]='sed -s -e 1F -e "\$a private {}" "${files[@]}"'
commands["-f -p,mawk"]='mawk "$awk_headers" "${files[@]}"'

tools=(cat cfgfilter)
[ $peers -eq 1 ] && tools+=(sed mawk)

declare -A walls peaks
# Runs one command into a pipe and appends its wall time in microseconds and its peak resident
# memory in KiB to its lists.
time_command() {
    local key=$1 start end
    start=${EPOCHREALTIME/./}
    eval "/usr/bin/time -f %M -o peak.txt ${commands[$key]}" 2>/dev/null | cat >/dev/null || true
    end=${EPOCHREALTIME/./}
    walls[$key]+="$((end - start)) "
    peaks[$key]+="$(tail -n 1 peak.txt) "
}

median() {
    tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

check_outputs

for ((run = 1; run <= runs; run++)); do
    for job in "${jobs[@]}"; do
        for tool in "${tools[@]}"; do
            time_command "$job,$tool"
        done
    done
done

printf '%-10s %-10s %10s %8s %10s\n' mode command "median s" "x cat" "peak KiB"
for job in "${jobs[@]}"; do
    cat_wall=$(median <<<"${walls[$job,cat]}")
    for tool in "${tools[@]}"; do
        wall=$(median <<<"${walls[$job,$tool]}")
        peak=$(median <<<"${peaks[$job,$tool]}")
        awk -v j="$job" -v t="$tool" -v w="$wall" -v c="$cat_wall" -v p="$peak" \
            'BEGIN { printf "%-10s %-10s %10.3f %8.2f %10d\n", j, t, w / 1e6, w / c, p }'
    done
done
echo "($runs runs each, $size-byte corpus, $file_count files of $file_size bytes for -f -p; median wall time into a pipe)"
