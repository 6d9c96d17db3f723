#!/usr/bin/env bash
# `luarocks make` of the rockspec into a fresh tree, then require from that tree
# with the paths that `luarocks path` gives:
#   luarocks_make.sh SOURCE_DIR WORK_DIR LUA LUAROCKS VERSION LUA_VERSION [LUA_DIR]
# where LUA_VERSION is the version LuaRocks knows the Lua by (5.1 for LuaJIT)
# and LUA_DIR the prefix of a Lua that LuaRocks would not find by itself (one
# built from its sources). Exits 77 when this LuaRocks cannot build for it.
set -euo pipefail
src=$1
work=$2
lua=$3
luarocks=$4
version=$5
luaversion=$6
luadir=${7:-}
rockspec=olvane-$version-1.rockspec
lr=("$luarocks" --lua-version "$luaversion")
[ -z "$luadir" ] || lr+=(--lua-dir "$luadir")

fail() {
    echo "FAIL [luarocks]: $*" >&2
    exit 1
}

[ -f "$src/$rockspec" ] || fail "no $rockspec for the project version $version"
grep -q "^version = \"$version-1\"" "$src/$rockspec" || fail "$rockspec names another version"

# luarocks builds in the folder it is run from: work on a copy of the sources.
rm -rf "$work"
mkdir -p "$work/src"
tar -C "$src" --exclude='./build*' --exclude='./_build*' --exclude=./.git -cf - . |
    tar -C "$work/src" -xf -
tree=$work/tree
if ! (cd "$work/src" && CMAKE_BUILD_PARALLEL_LEVEL=2 "${lr[@]}" make --tree "$tree" "$rockspec") \
    >"$work/make.log" 2>&1; then
    # LuaRocks 3.8 (Debian 12's) looks for LUA_VERSION_NUM in lua.h as a
    # literal number, which 5.5's lua.h computes: it finds no 5.5 headers.
    if [ "$luaversion" = 5.5 ] && grep -q "Lua header files\|Lua header mismatches" "$work/make.log"; then
        echo "skipped: $("$luarocks" --version | head -n 1) does not know Lua 5.5's headers:"
        grep "Lua header" "$work/make.log"
        exit 77
    fi
    cat "$work/make.log"
    fail "luarocks make"
fi

# The rock's module folder holds the module and the two libraries it loads.
held=$(cd "$tree/lib/lua/$luaversion" && LC_ALL=C ls | tr '\n' ' ')
[ "$held" = "Olvane.so libzemScript.so.1 libzemXML.so.1 " ] || fail "the rock holds $held"

suffix=${luaversion/./_}
unset LD_LIBRARY_PATH LUA_CPATH "LUA_CPATH_$suffix" LUA_PATH "LUA_PATH_$suffix"
eval "$("${lr[@]}" path --tree "$tree")"
found=$("$lua" -e '
    assert(require "Olvane" == true, "require does not yield true")
    assert(type(Olvane) == "table" and next(Olvane) == nil, "no empty global Olvane")
    local json = require "Olvane.json"
    assert(json.decode(json.encode({a = {1, 2}})).a[2] == 2, "Olvane.json does not round-trip")
    assert(require "Olvane.xml".decode("<a>1</a>").a == 1, "Olvane.xml does not read")
    print(package.searchpath("Olvane", package.cpath))')
case $found in
    "$tree/lib/lua/$luaversion"/*) ;;
    *) fail "require found $found, not the module in the tree" ;;
esac
echo "luarocks: ok ($found)"
