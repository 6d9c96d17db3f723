#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Olvane, and runs what is asked:
#   ./build.sh run    the host program on the example
#   ./build.sh test   the test suite
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake g++ make pkg-config liblua5.3-dev lua5.3 libjson-c-dev libpugixml-dev
          googletest libgtest-dev libbenchmark-dev locales luarocks)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The locale tests need a comma-decimal locale; they skip where none exists.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: could not generate de_DE.UTF-8" >&2
fi

# At most four jobs: the machine may be shared.
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

case "${1:-run}" in
    run)
        example=(examples/orders.lua examples/events/orders.jsonl examples/events/big-order.json
                 examples/events/order.xml)
        echo "\$ olvane-host ${example[*]}"
        ./build/host/olvane-host "${example[@]}"
        ;;
    test)
        ctest --test-dir build --output-on-failure -j "$jobs"
        ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac
