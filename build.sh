#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Olvane, and runs what is asked:
#   ./build.sh run            the host program on the example (installing and
#                             building only what it needs)
#   ./build.sh test           the test suite, then its tests that involve Lua
#                             built for Lua 5.4, for Lua 5.5 (skipped where
#                             there is none) and for LuaJIT, then the suite under ASan, LSan and UBSan,
#                             then the threaded and bridge tests under
#                             ThreadSanitizer, then each fuzz target for a
#                             bounded time
#   ./build.sh fuzz SECONDS   each fuzz target for SECONDS (see fuzz/README.md)
set -euo pipefail
cd "$(dirname "$0")"

# What the example needs, and what the tests need besides.
run_packages=(cmake g++ make pkg-config liblua5.3-dev libjson-c-dev libpugixml-dev rapidjson-dev
              libsimdjson-dev)
test_packages=(lua5.3 liblua5.4-dev lua5.4 libluajit-5.1-dev luajit googletest libgtest-dev
               libbenchmark-dev locales luarocks clang-14 libclang-rt-14-dev valgrind
               clang-format-14)

# install [--lean] PACKAGE...: those not installed yet, from Debian; --lean
# leaves out what they only recommend.
install() {
    local missing=() options=() p
    if [ "$1" = --lean ]; then
        options=(--no-install-recommends)
        shift
    fi
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${options[@]}" "${missing[@]}" >/dev/null
}

# The locale tests need a comma-decimal locale; they skip where none exists.
make_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && [ "$(id -u)" -eq 0 ]; then
        localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: could not generate de_DE.UTF-8" >&2
    fi
}

# One job per core; OLVANE_JOBS caps it on a shared machine.
jobs=${OLVANE_JOBS:-$(nproc)}

stage() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

# Every C and C++ file laid out as the committed .clang-format says.
check_format() {
    local files
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
    else
        mapfile -t files < <(find . -path './build*' -prune -o \
            \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -type f -print)
    fi
    clang-format-14 --dry-run -Werror "${files[@]}"
}

# The test builds keep line tables alone (-g1): all that sanitizer reports,
# backtraces and gdb's "where" need, at two thirds of full -g's compile time.
test_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
# -O1 keeps the sanitizer builds quick to compile and still fast to run.
sanitizer_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1")

build_normal() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${test_flags[@]}" -DOLVANE_BUILD_TESTS=ON \
        -DOLVANE_BUILD_BENCH=ON >/dev/null
    cmake --build build -j "$jobs"
}

# olvane-host and the libraries it loads, nothing else.
build_host() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVANE_BUILD_TESTS=OFF \
        -DOLVANE_BUILD_BENCH=OFF >/dev/null
    cmake --build build -j "$jobs" --target olvane-host
}

# The suite against another Lua (5.4, 5.5 or luajit), in build-lua5.4,
# build-lua5.5 or build-luajit: the tests that involve Lua. The Value, its
# text forms and the stand-ins, and the benchmarks, whose smoke run adds
# nothing that differs by Lua, stay with the first suite. Debian 12 has no
# Lua 5.5: its stage runs against an installed one or the sources in
# ../shared/lua-5.5.0, and a checkout with neither skips it.
test_lua() {
    local dir=build-lua$1
    [ "$1" != luajit ] || dir=build-luajit
    mkdir -p "$dir"
    if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${test_flags[@]}" -DOLVANE_LUA="$1" \
        -DOLVANE_BUILD_BENCH=OFF -DOLVANE_TESTS_LUA_ONLY=ON \
        >"$dir/configure.log" 2>&1; then
        if [ "$1" = 5.5 ] && grep -q "No Lua 5.5:" "$dir/configure.log"; then
            echo "skipped: no Lua 5.5"
            return 0
        fi
        cat "$dir/configure.log" >&2
        return 1
    fi
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# libFuzzer needs clang; only the fuzz targets and what they link are built.
build_fuzz() {
    CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo "${test_flags[@]}" \
        -DOLVANE_FUZZ=ON -DOLVANE_BUILD_TESTS=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs" --target fuzzers
}

case "${1:-run}" in
    run)
        install --lean "${run_packages[@]}"
        build_host
        example=(examples/orders.lua examples/events/orders.jsonl examples/events/big-order.json
                 examples/events/order.xml)
        echo "\$ olvane-host ${example[*]}"
        ./build/host/olvane-host "${example[@]}"
        ;;
    test)
        install "${run_packages[@]}" "${test_packages[@]}"
        make_locale
        stage "format"
        check_format
        stage "tests"
        build_normal
        ctest --test-dir build --output-on-failure -j "$jobs"

        stage "tests against Lua 5.4"
        test_lua 5.4
        stage "tests against Lua 5.5"
        test_lua 5.5
        stage "tests against LuaJIT"
        test_lua luajit

        stage "tests under AddressSanitizer, LeakSanitizer and UBSan"
        cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVANE_SANITIZE=ON -DOLVANE_BUILD_BENCH=OFF \
            "${sanitizer_flags[@]}" \
            >/dev/null
        cmake --build build-sanitize -j "$jobs" --target test-programs
        ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:strict_string_checks=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

        stage "threaded and bridge tests under ThreadSanitizer"
        # Only the programs of the thread stage, built and run by its target.
        cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVANE_TSAN=ON -DOLVANE_BUILD_BENCH=OFF \
            "${sanitizer_flags[@]}" \
            >/dev/null
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
            cmake --build build-tsan -j "$jobs" --target thread-stage

        stage "bounded fuzz runs"
        build_fuzz
        fuzz/run.sh build-fuzz "${OLVANE_FUZZ_SECONDS:-30}" 2
        stage "done"
        ;;
    fuzz)
        install "${run_packages[@]}" "${test_packages[@]}"
        build_fuzz
        fuzz/run.sh build-fuzz "${2:-600}" "${3:-1}"
        ;;
    *)
        echo "usage: $0 run|test|fuzz [SECONDS [PARALLEL]]" >&2
        exit 2
        ;;
esac
