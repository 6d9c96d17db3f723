#!/usr/bin/env bash
# `luarocks make` of the rockspec into a fresh tree, then require from that tree
# with the paths that `luarocks path` gives:
#   luarocks_make.sh SOURCE_DIR WORK_DIR LUA LUAROCKS VERSION LUA_VERSION
# where LUA_VERSION is the version LuaRocks knows the Lua by (5.1 for LuaJIT).
set -euo pipefail
src=$1
work=$2
lua=$3
luarocks=$4
version=$5
luaversion=$6
rockspec=olvane-$version-1.rockspec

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
(cd "$work/src" && CMAKE_BUILD_PARALLEL_LEVEL=2 "$luarocks" --lua-version "$luaversion" make --tree "$tree" \
    "$rockspec") >"$work/make.log" 2>&1 || { cat "$work/make.log"; fail "luarocks make"; }

# The rock's module folder holds the module and the two libraries it loads.
held=$(cd "$tree/lib/lua/$luaversion" && LC_ALL=C ls | tr '\n' ' ')
[ "$held" = "Olvane.so libzemScript.so.1 libzemXML.so.1 " ] || fail "the rock holds $held"

suffix=${luaversion/./_}
unset LD_LIBRARY_PATH LUA_CPATH "LUA_CPATH_$suffix" LUA_PATH "LUA_PATH_$suffix"
eval "$("$luarocks" --lua-version "$luaversion" path --tree "$tree")"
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
