#!/usr/bin/env bash
# Checks the signature plug-ins as libraries:
#  1. the native shared libraries export exactly the nine functions;
#  2. the Windows DLLs, cross-built with mingw-w64 for i686 (the host's own architecture) and
#     x86_64, export exactly the nine undecorated names (cdecl, no "@n" or "_" decoration) and
#     import nothing but system DLLs;
#  3. when wine is installed, a Windows test host loads each DLL that wine can run, calls every
#     export and checks the results against tests/data/plugins.
#
# usage: windows_check.sh <source root> <work folder> <lynx library> <marlo library>
# Exits with 77 (skipped) when no mingw-w64 compiler is installed.
set -euo pipefail
root=$1
work=$2
shift 2
native=("$@")

expected=$(printf '%s\n' GetAuthor GetDescription GetDllInterfaceVersion GetDllType GetEmail \
    GetPlugInName GetSignature GetVersion GetWebPage)
failures=0

# Compares a sorted export list with the nine names.
check_names() {
    local what=$1 names=$2
    if [ "$names" = "$expected" ]; then
        echo "ok   $what exports the nine functions"
    else
        echo "FAIL $what exports:"
        diff <(echo "$expected") <(echo "$names") || true
        failures=$((failures + 1))
    fi
}

for library in "${native[@]}"; do
    check_names "$(basename "$library")" \
        "$(nm -D --defined-only --format=posix "$library" | awk '{print $1}' | sort)"
done

arches=()
for arch in i686 x86_64; do
    found=
    for variant in "" -win32 -posix; do
        command -v "$arch-w64-mingw32-g++$variant" >/dev/null && found=yes
    done
    if [ -n "$found" ] && command -v "$arch-w64-mingw32-objdump" >/dev/null; then
        arches+=("$arch")
    else
        echo "note no $arch-w64-mingw32 compiler and objdump"
    fi
done
if [ ${#arches[@]} -eq 0 ]; then
    echo "skip: no mingw-w64 cross compiler (scripts/deps.d/plugins.txt)"
    [ "$failures" -eq 0 ] && exit 77
    exit 1
fi

mkdir -p "$work"
for arch in "${arches[@]}"; do
    build=$work/$arch
    log=$work/$arch.log
    echo "=== cross build $arch"
    { cmake -S "$root/plugins" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        --toolchain "$root/plugins/mingw-$arch.cmake" && cmake --build "$build"; } >"$log" 2>&1 ||
        { cat "$log"; exit 1; }
    case $arch in
        i686) format=pei-i386 ;;
        x86_64) format=pei-x86-64 ;;
    esac
    for dll in lynx marlo; do
        file=$build/$dll.dll
        dump=$("$arch-w64-mingw32-objdump" -p "$file")
        if grep -q "file format $format\$" <<<"$dump"; then
            echo "ok   $arch/$dll.dll is $format"
        else
            echo "FAIL $arch/$dll.dll is not $format"
            failures=$((failures + 1))
        fi
        names=$(echo "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
            sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
        check_names "$arch/$dll.dll" "$names"
        imports=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u |
            tr '\n' ' ')
        if [ "$imports" = "kernel32.dll msvcrt.dll " ]; then
            echo "ok   $arch/$dll.dll imports only kernel32.dll and msvcrt.dll"
        else
            echo "FAIL $arch/$dll.dll imports: $imports"
            failures=$((failures + 1))
        fi
    done
done

# The Windows test host under wine, in a fresh wine prefix of our own.
if command -v wine >/dev/null; then
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/karvo-wine.XXXXXX")
    export WINEPREFIX
    trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
    data="Z:$root/tests/data/plugins"
    ran=0
    for arch in "${arches[@]}"; do
        host=$work/$arch/windows_host.exe
        # wine without its 32-bit part exits with 0 without running a 32-bit program, so
        # success is the host's own output, not the exit code.
        if [ "$(timeout 120 wine "$host" --probe 2>/dev/null | tr -d '\r')" != "probe ok" ]; then
            echo "note wine cannot run $arch programs here: $arch DLLs not loaded"
            continue
        fi
        ran=$((ran + 1))
        for dll in lynx marlo; do
            output=$(timeout 120 wine "$host" "Z:$work/$arch/$dll.dll" "$dll" "$data" 2>&1 |
                tr -d '\r') || true
            echo "$output"
            if ! grep -q "$dll: all checks passed" <<<"$output"; then
                echo "FAIL $arch/$dll.dll under wine"
                failures=$((failures + 1))
            fi
        done
    done
    if [ "$ran" -eq 0 ]; then
        echo "FAIL wine is installed but runs none of the test hosts"
        failures=$((failures + 1))
    fi
else
    echo "note wine not installed: the DLLs were not loaded"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all plug-in library checks passed"
