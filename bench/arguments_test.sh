#!/usr/bin/env bash
# Every benchmark answers --help with its usage and 0, refuses an unknown option and a wrong number
# with a message and a non-zero status, and leaves nothing behind: not in a fresh $TMPDIR, not in the
# folder it runs in, not in the build's catalogue folder. An early failure after its scratch folder
# was made removes that folder too, and the folder is made under $TMPDIR.
#   bench/arguments_test.sh BENCH_FOLDER BUILD_FOLDER
set -uo pipefail
benches=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ulimit -c 0
# A file that is no catalogue: the arguments after it are read before it is.
empty=$work/empty.sqlite
: >"$empty"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
catalogues() { ls -la --time-style=full-iso "$build/bench-catalogues" 2>&1; }

# run EXPECT NAME ARGS...: EXPECT is "ok" (status 0, the usage on standard output), "refused"
# (another status, the program's name and a message on standard error, then the usage) or "failed"
# (another status, not a time-out).
run() {
    local expect=$1 name=$2
    shift 2
    local tmp=$work/tmp here=$work/here
    rm -rf "$tmp" "$here"
    mkdir "$tmp" "$here"
    local before
    before=$(catalogues)
    (cd "$here" && TMPDIR=$tmp QT_QPA_PLATFORM=offscreen timeout 60 "$benches/$name" "$@" >"$work/out" 2>"$work/err")
    local status=$?
    local what="$name $*"
    if [ "$expect" = ok ]; then
        [ $status -eq 0 ] || fail "$what: status $status"
        grep -qE "^usage: $name( |\$)" "$work/out" || fail "$what: no usage on standard output"
    elif [ "$expect" = refused ]; then
        [ $status -ne 0 ] && [ $status -lt 124 ] || fail "$what: status $status"
        head -1 "$work/err" | grep -q "^$name: ." || fail "$what: no message: $(head -c 300 "$work/err")"
        grep -qE "^usage: $name( |\$)" "$work/err" || fail "$what: no usage on standard error"
    else
        [ $status -ne 0 ] && [ $status -ne 124 ] || fail "$what: status $status"
    fi
    [ -z "$(ls -A "$tmp")" ] || fail "$what: left $(ls -A "$tmp") in TMPDIR"
    [ -z "$(ls -A "$here")" ] || fail "$what: left $(ls -A "$here") where it ran"
    [ "$before" = "$(catalogues)" ] || fail "$what: changed $build/bench-catalogues"
}

for name in auth_rss_bench db_bench desktop_bench entry_bench save_crash_bench scale_bench settings_bench text_bench \
    web_fair_bench web_limits_bench web_pages_bench web_server_runner; do
    run ok "$name" --help
    run refused "$name" --bogus
done

# wrong numbers: not a number, negative, zero where it would divide, out of range
run refused auth_rss_bench 0 same
run refused auth_rss_bench 10 sometimes
run refused auth_rss_bench 10 pool 0
run refused db_bench 5
run refused desktop_bench "$work/none.sqlite"
run refused desktop_bench "$empty" -5
run refused entry_bench 0
run refused entry_bench 12x
run refused save_crash_bench 0
run refused save_crash_bench 10 -1
run refused save_crash_bench 10 64 1
run refused scale_bench 0
run refused scale_bench --pairs
run refused scale_bench --pairs -1 100
run refused scale_bench --indexes some
run refused settings_bench 0
run refused settings_bench nan
run refused text_bench 0
run refused text_bench 1.5
run refused web_fair_bench 0
run refused web_limits_bench
run refused web_limits_bench floods
run refused web_pages_bench "$empty" 0
run refused web_server_runner 99999 1
run refused web_server_runner 0 4
run refused web_server_runner 0 1 10 0
run refused web_fair_bench 5 2
run refused web_fair_bench 5 1 "$empty" 0

# Failures after the scratch folder was made: an error returned from main, and an exception that
# nothing catches.
run failed web_pages_bench "$empty"
run failed desktop_bench "$empty"

# The scratch folder goes under $TMPDIR: one that does not exist is named in the failure.
missing_tmp() {
    local name=$1
    shift
    (cd "$work" && TMPDIR=$work/missing QT_QPA_PLATFORM=offscreen timeout 60 "$benches/$name" "$@" >"$work/out" 2>"$work/err")
    local status=$?
    [ $status -ne 0 ] && [ $status -ne 124 ] || fail "$name $* under a missing TMPDIR: status $status"
    grep -q "in $work/missing:" "$work/err" || fail "$name $* under a missing TMPDIR: $(head -c 300 "$work/err")"
}
missing_tmp auth_rss_bench 1 same
missing_tmp db_bench
missing_tmp desktop_bench "$empty"
missing_tmp entry_bench
missing_tmp save_crash_bench 1 1
missing_tmp settings_bench
missing_tmp web_fair_bench
missing_tmp web_pages_bench "$empty"
missing_tmp web_server_runner 0 1

[ $failures -eq 0 ] || exit 1
echo "every benchmark keeps to its usage"
