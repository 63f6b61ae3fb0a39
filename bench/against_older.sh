# Sourced by the benchmark scripts that time a tool of this tree (tools/<tool>.cpp) against the
# same tool built from an older commit (today's code before the change under test):
#
#   build_against_older TOOL FOLDER OLDER JOBS
#
# builds this tree's release TOOL in build/FOLDER/this and sets `new` to it; sets `old` to OLDER
# when that is a program, else exports the commit OLDER with git archive into
# build/FOLDER/<commit>/src once, puts this tree's tools/TOOL.cpp into it (it uses only
# interfaces the older code has) and builds its release TOOL there. Builds use -j JOBS.

build_tool_release() # source folder, build folder, tool, jobs
{
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARVO_TESTS=OFF \
        -DKARVO_BENCH=OFF -DKARVO_GUI=OFF >/dev/null
    cmake --build "$2" -j "$4" --target "$3" >/dev/null
}

build_against_older() # tool, folder, older commit or program, jobs
{
    local tool=$1 folder=$2 older=$3 jobs=$4 root commit tree
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    build_tool_release "$root" "$root/build/$folder/this" "$tool" "$jobs"
    new=$root/build/$folder/this/$tool
    if [ -x "$older" ]; then
        old=$(realpath "$older")
        return
    fi
    commit=$(git -C "$root" rev-parse --short "$older")
    tree=$root/build/$folder/$commit
    if [ ! -d "$tree/src" ]; then
        mkdir -p "$tree/src"
        git -C "$root" archive "$commit" | tar -x -C "$tree/src"
    fi
    cmp -s "$root/tools/$tool.cpp" "$tree/src/tools/$tool.cpp" ||
        cp "$root/tools/$tool.cpp" "$tree/src/tools/$tool.cpp"
    build_tool_release "$tree/src" "$tree/build" "$tool" "$jobs"
    old=$tree/build/$tool
}
