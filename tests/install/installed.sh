#!/usr/bin/env bash
# The installed tree as its users meet it. One step per CTest test:
#   installed.sh STEP
# with SRC (source tree), BUILD (build tree), WORK (scratch folder), CMAKE,
# CXX, LUA (the stock interpreter), VERSION, CMODDIR and LIBDIR (relative to the
# prefix), OLVANE_LUA (5.3, 5.4, 5.5 or luajit), LUA_PACKAGE (its pkg-config
# name) and LUA_PREFIX (where a Lua built from its sources lies, else empty:
# consumers look there as they would look in the prefix of an installed Lua)
# in the environment. The prefix is $WORK/prefix.
set -euo pipefail
step=$1
prefix=$WORK/prefix
moduledir=$prefix/$CMODDIR
# Nothing may come from the environment's library path.
unset LD_LIBRARY_PATH
# pkg-config finds the install first, then a Lua built from its sources, then
# whatever the environment names (an installed Lua may lie there).
export PKG_CONFIG_PATH=$prefix/$LIBDIR/pkgconfig${LUA_PREFIX:+:$LUA_PREFIX/lib/pkgconfig}${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
# Where CMake consumers look: the install, and a Lua built from its sources.
prefixes=$prefix${LUA_PREFIX:+;$LUA_PREFIX}

fail() {
    echo "FAIL [$step]: $*" >&2
    exit 1
}

# same EXPECTED ACTUAL: fails with a diff when the files differ.
same() {
    diff -u "$1" "$2" >&2 || fail "output differs from $1"
}

# The tour host of the README, run on its script, must print what the README
# shows, or under LuaJIT what its own number and error texts make of it.
run_tour() {
    (cd "$SRC/tests/consumer" && "$1" tour.lua) >"$WORK/$step.out" || fail "$1 failed"
    expected=$SRC/tests/consumer/expected.txt
    [ "$OLVANE_LUA" != luajit ] || expected=$SRC/tests/consumer/expected-luajit.txt
    same "$expected" "$WORK/$step.out"
}

# The names by which the library's internal headers are included (value/...,
# and zemXML's bare ones), and the shared test oracles: none may be reachable
# from a consumer.
internal_names() {
    (cd "$SRC" && find value serial bridge platform testing -name '*.h' | sort) |
        while IFS= read -r header; do
            echo "$header"
            [ "${header%%/*}" != platform ] || echo "${header##*/}"
        done
}

# internal_sources DIR: one source per internal name in DIR, each including it.
internal_sources() {
    rm -rf "$1" && mkdir -p "$1"
    local i=0
    while IFS= read -r name; do
        i=$((i + 1))
        printf '#include "%s"\n' "$name" >"$1/internal$i.cpp"
    done < <(internal_names)
}

# The CMake lines of a target that links every target Olvane gives consumers
# and compiles one source per internal name; it is built on its own.
internal_target() {
    cat <<'CMAKE'
file(GLOB internal_sources ${CMAKE_CURRENT_SOURCE_DIR}/internal/*.cpp)
add_library(internal OBJECT EXCLUDE_FROM_ALL ${internal_sources})
target_link_libraries(internal PRIVATE Olvane::Olvane Olvane::zemScript Olvane::zemXML Olvane::Lua)
CMAKE
}

# unreachable LOG: each internal name failed to compile for want of itself.
unreachable() {
    local name
    while IFS= read -r name; do
        grep -qF "$name: No such file or directory" "$1" ||
            { cat "$1" >&2; fail "a consumer reaches the internal header $name"; }
    done < <(internal_names)
}

# build_internal BUILD_DIR: builds the internal target, which must fail, and
# checks that it failed on every internal name.
build_internal() {
    if "$CMAKE" --build "$1" --target internal -j 2 -- -k >"$WORK/$step.internal" 2>&1; then
        fail "every internal header compiled in a consumer"
    fi
    unreachable "$WORK/$step.internal"
}

case $step in
    install)
        rm -rf "$prefix"
        "$CMAKE" --install "$BUILD" --prefix "$prefix" >/dev/null
        for f in "$moduledir/Olvane.so" "$prefix/$LIBDIR/libzemScript.so" \
            "$prefix/$LIBDIR/libzemXML.so" "$prefix/bin/olvane-host" \
            "$prefix/include/olvane/Olvane.h" "$prefix/include/olvane/OlvaneVersion.h" \
            "$prefix/$LIBDIR/cmake/Olvane/OlvaneConfigVersion.cmake" \
            "$prefix/$LIBDIR/pkgconfig/olvane.pc"; do
            [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
        done
        # The module loads the stand-ins by their major version.
        for library in libzemScript.so.1 libzemXML.so.1; do
            [ -e "$prefix/$LIBDIR/$library" ] || fail "not installed: $LIBDIR/$library"
            readelf -d "$moduledir/Olvane.so" | grep -qF "[$library]" || fail "Olvane.so does not need $library"
        done
        # The package and the pkg-config file name the Lua they were built for.
        grep -qx "set(Olvane_LUA \"$OLVANE_LUA\")" "$prefix/$LIBDIR/cmake/Olvane/OlvaneConfig.cmake" ||
            fail "OlvaneConfig.cmake does not name $OLVANE_LUA"
        grep -qx "Requires.private: $LUA_PACKAGE" "$prefix/$LIBDIR/pkgconfig/olvane.pc" ||
            fail "olvane.pc does not require $LUA_PACKAGE"
        # Nothing but Olvane's own folder in include/, and in it the public
        # headers alone: those of include/olvane/ in the source tree.
        extra=$(find "$prefix/include" -mindepth 1 -maxdepth 1 ! -name olvane)
        [ -z "$extra" ] || fail "include/ holds more than olvane/: $extra"
        diff -u <(cd "$SRC/include/olvane" && find . -name '*.h' -o -name '*.h.in' | sed 's/\.in$//' | sort) \
            <(cd "$prefix/include/olvane" && find . -type f | sort) >&2 ||
            fail "the installed headers are not the public ones of include/olvane"
        ;;
    cmake-consumer)
        rm -rf "$WORK/consumer-cmake"
        "$CMAKE" -S "$SRC/tests/consumer" -B "$WORK/consumer-cmake" -DCMAKE_CXX_COMPILER="$CXX" \
            -DCMAKE_PREFIX_PATH="$prefixes" >"$WORK/$step.log" || { cat "$WORK/$step.log"; fail "configure"; }
        "$CMAKE" --build "$WORK/consumer-cmake" -j 2 >>"$WORK/$step.log" || { cat "$WORK/$step.log"; fail "build"; }
        run_tour "$WORK/consumer-cmake/tour"
        # The version file refuses another major version.
        mkdir -p "$WORK/consumer-v2"
        printf 'cmake_minimum_required(VERSION 3.18)\nproject(v2 NONE)\nfind_package(Olvane 2.0 CONFIG REQUIRED)\n' \
            >"$WORK/consumer-v2/CMakeLists.txt"
        if "$CMAKE" -S "$WORK/consumer-v2" -B "$WORK/consumer-v2/build" -DCMAKE_PREFIX_PATH="$prefix" \
            >"$WORK/$step.v2" 2>&1; then
            fail "find_package(Olvane 2.0) accepted version $VERSION"
        fi
        grep -q "version: $VERSION" "$WORK/$step.v2" || { cat "$WORK/$step.v2"; fail "no version message"; }
        # No internal header through any of the package's targets.
        reach=$WORK/consumer-internal
        internal_sources "$reach/internal"
        { printf 'cmake_minimum_required(VERSION 3.18)\nproject(internal CXX)\n'
          printf 'find_package(Olvane 1.0 CONFIG REQUIRED)\n'
          internal_target; } >"$reach/CMakeLists.txt"
        "$CMAKE" -S "$reach" -B "$reach/build" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_PREFIX_PATH="$prefixes" \
            >>"$WORK/$step.log" || { cat "$WORK/$step.log"; fail "configure the internal-header project"; }
        build_internal "$reach/build"
        ;;
    pkg-config-consumer)
        [ "$(pkg-config --modversion olvane)" = "$VERSION" ] || fail "pkg-config version is not $VERSION"
        # As the README says: Olvane's flags, Lua's (the host links Lua), a run path.
        # shellcheck disable=SC2046
        "$CXX" -std=c++17 -Wall -Wextra -o "$WORK/tour-pc" "$SRC/tests/consumer/host.cpp" \
            $(pkg-config --cflags --libs olvane "$(pkg-config --variable=lua olvane)") \
            -Wl,-rpath,"$(pkg-config --variable=moduledir olvane):$(pkg-config --variable=libdir olvane)" \
            || fail "build"
        run_tour "$WORK/tour-pc"
        # No internal header with the package's flags.
        internal_sources "$WORK/pc-internal"
        : >"$WORK/$step.internal"
        for source in "$WORK"/pc-internal/*.cpp; do
            # shellcheck disable=SC2046
            if "$CXX" -std=c++17 -fsyntax-only $(pkg-config --cflags olvane) "$source" \
                >>"$WORK/$step.internal" 2>&1; then
                fail "$(cat "$source") compiles with pkg-config's flags"
            fi
        done
        unreachable "$WORK/$step.internal"
        ;;
    lua)
        # The stock interpreter finds the module through package.cpath alone.
        "$LUA" "$SRC/tests/lua/require_module.lua" "$moduledir" >"$WORK/$step.out" || fail "require"
        grep -qx ok "$WORK/$step.out" || fail "require_module.lua did not finish"
        ;;
    moved)
        # Run paths are relative: a copy of the whole tree elsewhere still runs.
        moved=$WORK/moved/elsewhere
        rm -rf "$WORK/moved"
        mkdir -p "$WORK/moved"
        cp -a "$prefix" "$moved"
        for elf in "$moved/$CMODDIR/Olvane.so" "$moved/bin/olvane-host"; do
            paths=$(readelf -d "$elf" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
            [ -n "$paths" ] || fail "${elf#"$moved"/} has no run path"
            IFS=: read -ra entries <<<"$paths"
            for entry in "${entries[@]}"; do
                case $entry in '$ORIGIN'*) ;; *) fail "${elf#"$moved"/} has run path $entry" ;; esac
            done
        done
        (cd "$SRC" && "$moved/bin/olvane-host" examples/orders.lua examples/events/orders.jsonl \
            examples/events/big-order.json) >"$WORK/$step.out" 2>/dev/null || fail "olvane-host"
        same "$SRC/tests/host/example.stdout" "$WORK/$step.out"
        # The XML form goes through libzemXML of the moved tree.
        xml=$(echo '{"order":{"id":"A-7","qty":3}}' | "$moved/bin/olvane-host" --convert xml) ||
            fail "olvane-host --convert xml"
        [ "$xml" = "<order><id>A-7</id><qty>3</qty></order>" ] || fail "converted to $xml"
        "$LUA" -e "package.cpath = '$moved/$CMODDIR/?.so'" \
            -e 'assert(require "Olvane" == true and type(Olvane) == "table") print("ok")' \
            >"$WORK/$step.lua" || fail "$LUA cannot load the moved module"
        ;;
    headers)
        # Each installed header compiles on its own with the package's flags.
        rm -rf "$WORK/headers"
        mkdir -p "$WORK/headers"
        sources=()
        while IFS= read -r header; do
            name=${header#"$prefix/include/olvane/"}
            src=$WORK/headers/$(echo "$name" | tr / _).cpp
            printf '#include "%s"\n' "$name" >"$src"
            sources+=("$src")
        done < <(find "$prefix/include/olvane" -name '*.h' | sort)
        # shellcheck disable=SC2046
        "$CXX" -std=c++17 -Wall -Wextra -Werror -fsyntax-only $(pkg-config --cflags olvane) \
            "${sources[@]}" || fail "a header does not compile alone"
        # The macros agree with the project version.
        printf '#include <Olvane.h>\nstatic_assert(OLVANE_VERSION_NUMBER == %d, "");\n' \
            "$(echo "$VERSION" | awk -F. '{ print $1 * 10000 + $2 * 100 + $3 }')" >"$WORK/headers/v.cpp"
        # shellcheck disable=SC2046
        "$CXX" -std=c++17 -fsyntax-only $(pkg-config --cflags olvane) "$WORK/headers/v.cpp" \
            || fail "OLVANE_VERSION_NUMBER is not that of $VERSION"
        ;;
    subdirectory)
        # A project that builds the source tree with its own links the same
        # targets, and gets C++17 from them.
        dir=$WORK/subdirectory
        rm -rf "$dir"
        mkdir -p "$dir"
        cat >"$dir/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.18)
project(tour CXX)
add_subdirectory("$SRC" olvane)
add_executable(tour "$SRC/tests/consumer/host.cpp")
target_link_libraries(tour PRIVATE Olvane::Olvane Olvane::Lua)
EOF
        internal_target >>"$dir/CMakeLists.txt"
        internal_sources "$dir/internal"
        "$CMAKE" -S "$dir" -B "$dir/build" -DCMAKE_CXX_COMPILER="$CXX" -DOLVANE_LUA="$OLVANE_LUA" \
            >"$WORK/$step.log" ||
            { cat "$WORK/$step.log"; fail "configure"; }
        "$CMAKE" --build "$dir/build" -j 2 >>"$WORK/$step.log" || { cat "$WORK/$step.log"; fail "build"; }
        [ ! -e "$dir/build/olvane/host" ] || fail "built olvane-host, which nobody asked for"
        run_tour "$dir/build/tour"
        # The source tree's own folders stay out of the consumer's reach.
        build_internal "$dir/build"
        ;;
    *)
        fail "unknown step"
        ;;
esac
echo "$step: ok"
