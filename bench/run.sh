#!/usr/bin/env bash
# Times cfgfilter in each of its modes against cat, against the floor (bench/floor.cpp: a plain
# copy by cfgfilter's own read and write sizes) and against the sed and mawk one-liners a user
# would write for the same job, into a pipe, into a regular file and into /dev/null, alternating
# the commands run by run, and prints the median wall time and the ratio to cat of each way, and
# the peak memory. Before timing, it checks that every mode of every cfgfilter timed writes
# exactly the bytes that the line-at-a-time build writes on the same corpus, and that the floor
# copies its input exactly, and says what it compared. Beside the wall times it prints the
# processor time (user and system) of each command into a pipe.
#
#   bench/run.sh [--size BYTES] [--runs N] [--files COUNT] [--no-peers] [--smoke]
#                [--binary PATH] [--also LABEL=PATH]... [--single] [--cores LIST]
#
# --smoke: a 4 MB corpus and 300 small files, one run, for CI.
# --cores LIST: time everything on those processors alone (taskset -c LIST, such as 0,1), so
# that a writer and its reader share two cores as on a small machine.
# --binary PATH: time this cfgfilter rather than the build of this tree in build-bench/.
# --also LABEL=PATH: time another cfgfilter too, in rows of its own named LABEL; repeatable.
# --single: time the build of this tree without its writer thread too (the preset bench-nothread,
# in build-bench-nothread/), in rows named single, and print cfgfilter's times against it.
# --checksums BINARY: print the checksum lines of BINARY's outputs on this corpus and stop; this
# is how bench/checksums was made, with the build of the line-at-a-time program.
# Outputs are checked against bench/checksums where it has the size, else against the
# line-at-a-time build, made from the repository's history into build-bench/reference.
# The build and the corpus go to build-bench/ (BENCH_DIR to put the corpus elsewhere).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The job count of every build, as the environment gives it or one per core.
# shellcheck source=../.ci/parallel
source "$root/.ci/parallel"

size=200000000
runs=5
file_count=10000
file_size=1000
peers=1
reference=
binary=
also_labels=()
declare -A also_paths
single=0
cores=
usage="usage: bench/run.sh [--size BYTES] [--runs N] [--files COUNT] [--no-peers] [--smoke] [--binary PATH] [--also LABEL=PATH]... [--single] [--cores LIST] [--checksums BINARY]"
while [ $# -gt 0 ]; do
    case $1 in
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --files) file_count=$2; shift 2 ;;
    --no-peers) peers=0; shift ;;
    --smoke) size=4000000; file_count=300; runs=1; shift ;;
    --checksums) reference=$(realpath "$2"); shift 2 ;;
    --binary) binary=$(realpath "$2"); shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --single) single=1; shift ;;
    --also)
        label=${2%%=*}
        case $label in "" | "$2" | cat | floor | cfgfilter | single | sed | mawk) echo "$usage" >&2; exit 2 ;; esac
        also_labels+=("$label")
        also_paths[$label]=$(realpath "${2#*=}")
        shift 2
        ;;
    *) echo "$usage" >&2; exit 2 ;;
    esac
done

"$root/.ci/install" cmake:cmake g++:g++ mawk:mawk sed:sed sha256sum:coreutils /usr/bin/time:time \
    /usr/include/benchmark/benchmark.h:libbenchmark-dev taskset:util-linux

# The preset bench of CMakePresets.json, which builds in build-bench/.
build=$root/build-bench
(cd "$root" && cmake --preset bench >/dev/null)
if [ -n "$binary" ]; then
    cmake --build "$build" --target make_corpus floor >/dev/null
    cfgfilter=$binary
else
    cmake --build "$build" --target cfgfilter make_corpus floor >/dev/null
    cfgfilter=$build/cfgfilter
fi
floor=$build/floor
if [ $single -eq 1 ]; then
    (cd "$root" && cmake --preset bench-nothread >/dev/null && cmake --build --preset bench-nothread --target cfgfilter >/dev/null)
    also_labels+=(single)
    also_paths[single]=$root/build-bench-nothread/cfgfilter
fi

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
# exit status. Standard output is written into a file and into a pipe, which must agree.
output_sums() {
    local program=$1 job=$2 status=0 piped mismatch=
    # Under one name, so that diagnostics read the same whichever build wrote them.
    (eval "exec -a cfgfilter \"\$program\" ${options[$job]}") >out.bin 2>err.bin || status=$?
    piped=$({ (eval "exec -a cfgfilter \"\$program\" ${options[$job]}") 2>/dev/null || true; } |
        sha256sum | cut -c1-64)
    if [ "$piped" != "$(sha256sum <out.bin | cut -c1-64)" ]; then
        mismatch=" (into a pipe and into a file differ)"
    fi
    echo "$size $file_count $job: $(sha256sum <out.bin | cut -c1-64) $(sha256sum <err.bin | cut -c1-64) $status$mismatch"
    rm -f out.bin err.bin
}

if [ -n "$reference" ]; then
    for job in "${jobs[@]}"; do
        output_sums "$reference" "$job"
    done
    exit 0
fi

# The line-at-a-time build, for sizes that bench/checksums has no line for; made once.
reference_commit=6869089
reference_build() {
    local dir=$build/reference
    if [ ! -x "$dir/build/cfgfilter" ]; then
        git -C "$root" cat-file -e "$reference_commit^{commit}" 2>/dev/null || return 1
        echo "building the line-at-a-time program ($reference_commit) in $dir" >&2
        rm -rf "$dir"
        mkdir -p "$dir/src"
        git -C "$root" archive "$reference_commit" | tar -x -C "$dir/src"
        CFLAGS= CXXFLAGS= cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release \
            -DBUILD_TESTING=OFF >/dev/null
        cmake --build "$dir/build" --target cfgfilter >/dev/null
    fi
    echo "$dir/build/cfgfilter"
}

declare -A expected_sums expected_from
expected_for() {
    local job=$1 key="$size $file_count $1:" program
    if [ -n "${expected_from[$job]:-}" ]; then
        return
    fi
    expected_sums[$job]=$(grep -F "$key" "$root/bench/checksums" || true)
    expected_from[$job]="the stored checksum of the line-at-a-time build"
    if [ -z "${expected_sums[$job]}" ]; then
        if program=$(reference_build); then
            expected_sums[$job]=$(output_sums "$program" "$job")
            expected_from[$job]="the output of the line-at-a-time build"
        else
            expected_from[$job]="nothing: no stored checksum for this size and no line-at-a-time build"
        fi
    fi
}

# Checks every mode of one program, and says for each what it was compared with.
checked_all=1
check_outputs() {
    local label=$1 program=$2 failed=0 line
    for job in "${jobs[@]}"; do
        expected_for "$job"
        line=$(output_sums "$program" "$job")
        if [ -z "${expected_sums[$job]}" ]; then
            echo "$label $job: output not checked, compared with ${expected_from[$job]}" >&2
            checked_all=0
        elif [ "$line" = "${expected_sums[$job]}" ]; then
            echo "$label $job: output into a pipe and into a file matches ${expected_from[$job]}" >&2
        else
            echo "$label $job: output DIFFERS from ${expected_from[$job]}" >&2
            failed=1
        fi
    done
    return $failed
}

# The one-liners a user would write for each job, run with the C locale to give them their
# best speed.
# shellcheck source=peers.sh
source "$root/bench/peers.sh"

declare -A commands
for job in "${jobs[@]}"; do
    commands[$job,cfgfilter]="\"\$cfgfilter\" ${options[$job]}"
    for label in "${also_labels[@]}"; do
        commands[$job,$label]="\"\${also_paths[$label]}\" ${options[$job]}"
    done
    commands[$job,cat]='cat corpus.conf'
    commands[$job,floor]='"$floor" corpus.conf'
done
commands["-f -p,cat"]='cat "${files[@]}"'
commands["-f -p,floor"]='"$floor" "${files[@]}"'
commands["plain,sed"]="sed '' corpus.conf"
commands["plain,mawk"]="mawk 1 corpus.conf"
commands["-c,sed"]='sed -e "$sed_strip" corpus.conf'
commands["-c,mawk"]='mawk "{ $awk_strip; print }" corpus.conf'
commands["-c -s -F,sed"]='sed -e "$sed_screen" corpus.conf'
commands["-c -s -F,mawk"]='mawk "{ $awk_screen; print }" corpus.conf'
commands["-n hosts,sed"]='sed -e "$sed_records" corpus.conf'
commands["-n hosts,mawk"]='mawk "{ $awk_records }" corpus.conf'
commands["-f -p,sed"]='sed -s -e "$sed_headers" "${files[@]}"'
commands["-f -p,mawk"]='mawk "$awk_headers" "${files[@]}"'

tools=(cat floor cfgfilter "${also_labels[@]}")
TIMEFORMAT='%3U %3S'
[ $peers -eq 1 ] && tools+=(sed mawk)

declare -A walls file_walls null_walls peaks cpus
# Runs one command into a pipe, into a regular file and into /dev/null, and appends its wall
# times in microseconds, its peak resident memory in KiB and its processor time into the pipe in
# microseconds to its lists.
time_command() {
    local key=$1 start end user system
    start=${EPOCHREALTIME/./}
    # The shell's own timing has the finer grain: milliseconds, where /usr/bin/time gives
    # hundredths; it takes in that of /usr/bin/time, the same small part of a millisecond for all.
    { time eval "/usr/bin/time -f %M -o peak.txt ${commands[$key]}" 2>/dev/null; } 2>cpu.txt |
        cat >/dev/null || true
    end=${EPOCHREALTIME/./}
    walls[$key]+="$((end - start)) "
    peaks[$key]+="$(tail -n 1 peak.txt) "
    read -r user system <cpu.txt
    cpus[$key]+="$(((10#${user/./} + 10#${system/./}) * 1000)) "
    # The output of the run before is removed first: emptying it as the command starts would
    # free its pages of the page cache within the time, tens of milliseconds for 300 MB.
    rm -f sink.out
    start=${EPOCHREALTIME/./}
    eval "${commands[$key]}" >sink.out 2>/dev/null || true
    end=${EPOCHREALTIME/./}
    file_walls[$key]+="$((end - start)) "
    start=${EPOCHREALTIME/./}
    eval "${commands[$key]}" >/dev/null 2>/dev/null || true
    end=${EPOCHREALTIME/./}
    null_walls[$key]+="$((end - start)) "
}

median() {
    tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

check_outputs cfgfilter "$cfgfilter"
for label in "${also_labels[@]}"; do
    check_outputs "$label" "${also_paths[$label]}"
done
if [ $checked_all -eq 1 ]; then
    echo "every mode of every cfgfilter timed was checked, and matches" >&2
fi
# The floor is only a floor if it moves every byte, into a pipe and into a file.
"$floor" corpus.conf >floor.out && cmp -s floor.out corpus.conf &&
    "$floor" "${files[@]}" | cmp -s - <(cat "${files[@]}") ||
    { echo "floor: output DIFFERS from its input" >&2; exit 1; }
rm -f floor.out
echo "floor: copies its inputs exactly" >&2

if [ -n "$cores" ]; then
    taskset -p -c "$cores" $$ >/dev/null
    echo "timing on processors $cores alone" >&2
fi

for ((run = 1; run <= runs; run++)); do
    for job in "${jobs[@]}"; do
        for tool in "${tools[@]}"; do
            time_command "$job,$tool"
        done
    done
done

rm -f sink.out peak.txt cpu.txt

printf '%-10s %-10s %9s %7s %9s %7s %9s %7s %7s %10s\n' mode command "pipe s" "x cat" "file s" "x cat" \
    "null s" "x cat" "cpu s" "peak KiB"
for job in "${jobs[@]}"; do
    cat_wall=$(median <<<"${walls[$job,cat]}")
    cat_file=$(median <<<"${file_walls[$job,cat]}")
    cat_null=$(median <<<"${null_walls[$job,cat]}")
    for tool in "${tools[@]}"; do
        wall=$(median <<<"${walls[$job,$tool]}")
        file=$(median <<<"${file_walls[$job,$tool]}")
        null=$(median <<<"${null_walls[$job,$tool]}")
        peak=$(median <<<"${peaks[$job,$tool]}")
        cpu=$(median <<<"${cpus[$job,$tool]}")
        awk -v j="$job" -v t="$tool" -v w="$wall" -v c="$cat_wall" -v f="$file" -v cf="$cat_file" \
            -v n="$null" -v cn="$cat_null" -v u="$cpu" -v p="$peak" \
            'BEGIN { printf "%-10s %-10s %9.3f %7.2f %9.3f %7.2f %9.3f %7.2f %7.3f %10d\n", j, t, w / 1e6, w / c, f / 1e6, f / cf, n / 1e6, n / cn, u / 1e6, p }'
    done
done
echo "($runs runs each, $size-byte corpus, $file_count files of $file_size bytes for -f -p; median wall time into a pipe, into a regular file and into /dev/null, each against cat the same way, and processor time (user and system) into a pipe${cores:+; on processors $cores})"

# cfgfilter against its single-threaded build, run by run: the median of the ratios of the runs,
# which were made one right after the other, is steadier than the ratio of the medians.
ratio_of_runs() {
    paste -d ' ' <(tr ' ' '\n' <<<"$1" | grep .) <(tr ' ' '\n' <<<"$2" | grep .) |
        awk '$2 > 0 { print $1 / $2 }' | sort -g |
        awk '{ v[NR] = $1 } END { if (NR > 0) printf "%.2f", v[int((NR + 1) / 2)]; else printf "-" }'
}
if [ $single -eq 1 ]; then
    echo
    printf '%-10s %9s %9s %9s %9s\n' mode "pipe" "file" "null" "cpu"
    for job in "${jobs[@]}"; do
        printf '%-10s %9s %9s %9s %9s\n' "$job" \
            "$(ratio_of_runs "${walls[$job,cfgfilter]}" "${walls[$job,single]}")" \
            "$(ratio_of_runs "${file_walls[$job,cfgfilter]}" "${file_walls[$job,single]}")" \
            "$(ratio_of_runs "${null_walls[$job,cfgfilter]}" "${null_walls[$job,single]}")" \
            "$(ratio_of_runs "${cpus[$job,cfgfilter]}" "${cpus[$job,single]}")"
    done
    echo "(cfgfilter against its build without the writer thread, single: the median of the ratios of their runs into a pipe, into a regular file and into /dev/null, and of their processor time into a pipe)"
fi
