#!/usr/bin/env bash
# Checks of the Windows deliverables of one tree, run by its CTest:
#   windows_check.sh CHECK PLATFORM WINDOWS_TREE LINUX_TREE OBJDUMP [CROSS_CHECK]
# CHECK is one of
#   pe_files     each deliverable exports exactly its platform's gateway and
#                imports the two stand-ins and system DLLs only; the stand-ins
#                and tovlex-run.exe import system DLLs (and the stand-ins)
#                only; on 32-bit no x87 arithmetic in the blocks' code
#   wine_prefix  creates the tree's wine prefix
#   describe     --describe of each deliverable under wine equals the Linux
#                build's, without the diagnostic call on 32-bit
#   measurement  two seconds of the modulated signal through each deliverable
#                under wine against the Linux build (the 32-bit test blocks
#                for the 32-bit deliverables), by tovlex-cross-check
#   interrupt    tovlex-run.exe interrupted (SIGINT to its wine process, a
#                Ctrl-C) while it writes a file: exit status 58
#                (STATUS_CONTROL_C_EXIT), no temporary file left, the old
#                file as it was
#   link_target  an --output that is a symbolic link stays a link, and the
#                file it leads to is written
#   load_failure a deliverable that is no library, named with its suffix in
#                capitals: loaded as a path, a message without '%' inserts
# The describe and measurement checks need the Linux build (README).
set -euo pipefail

check=$1 platform=$2 tree=$3 linux=$4 objdump=$5
names=(tovlex_pclass_12800_sf tovlex_pclass_10000_sf tovlex_pclass_4000_sf
  tovlex_mclass_12800_sf tovlex_mclass_10000_sf tovlex_mclass_4000_sf)
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if [[ $platform == mexw32 ]]; then gateway=_mexFunction; else gateway=mexFunction; fi
system_dlls='^(kernel32|msvcrt|user32|advapi32|ntdll|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'

# The names in a PE file's export table, one a line.
exports() { "$objdump" -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\t\[ *[0-9]*\] //p'; }
# The DLLs a PE file imports, one a line.
imports() { "$objdump" -p "$1" | sed -n 's/^\tDLL Name: //p'; }

# Fails unless FILE imports only system DLLs and those of the list given.
check_imports() {
  local file=$1
  shift
  local dll
  while read -r dll; do
    local allowed=0 own
    for own in "$@"; do [[ $dll == "$own" ]] && allowed=1; done
    if ((allowed == 0)) && ! [[ ${dll,,} =~ $system_dlls ]]; then fail "$file imports $dll"; fi
  done < <(imports "$file")
}

require_linux_build() {
  if [[ ! -x $linux/tovlex-run || ! -x $linux/tests/tovlex-cross-check ]]; then
    echo "FAIL: no Linux build in $linux (build it first: see the README)"
    exit 1
  fi
}

pe_files() {
  local name file
  for name in "${names[@]}"; do
    file=$tree/deliverables/$name.$platform
    if [[ ! -f $file ]]; then
      fail "$file missing"
      continue
    fi
    [[ $(exports "$file") == "$gateway" ]] || fail "$file exports '$(exports "$file" | tr '\n' ' ')', not only $gateway"
    imports "$file" | grep -qx libmx.dll || fail "$file does not import libmx.dll"
    imports "$file" | grep -qx libmex.dll || fail "$file does not import libmex.dll"
    check_imports "$file" libmx.dll libmex.dll
    echo "$name.$platform: exports $(exports "$file"), imports $(imports "$file" | tr '\n' ' ')"
  done
  for file in "$tree"/deliverables/libmx.dll "$tree"/deliverables/libmex.dll "$tree"/tovlex-run.exe; do
    check_imports "$file" libmx.dll libmex.dll
  done
  if [[ $platform == mexw32 ]]; then
    # Loads and stores of st(0) carry doubles across the 32-bit calling
    # convention; any other x87 instruction would compute in it. The scan
    # must find each deliverable's object and the stages' objects, and
    # disassemble them, or it has checked nothing.
    local block_objects=() stage_objects=() objects o listing='' instructions x87
    mapfile -t block_objects < <(find "$tree/builds" -name '*.obj' 2>/dev/null)
    mapfile -t stage_objects < <(find "$tree/p_class" -name '*.obj' 2>/dev/null)
    for name in "${names[@]}"; do
      [[ " ${block_objects[*]##*/} " == *" $name.cpp.obj "* ]] || fail "x87 scan: no object of $name in $tree/builds"
    done
    ((${#stage_objects[@]} > 0)) || fail "x87 scan: no object of the stages in $tree/p_class"
    objects=("${block_objects[@]}" "${stage_objects[@]}")
    for o in "${objects[@]}"; do
      listing+=$("$objdump" -d --no-show-raw-insn "$o")$'\n' || fail "x87 scan: $objdump cannot disassemble $o"
    done
    instructions=$(awk -F'\t' '$1 ~ /^ *[0-9a-f]+:$/ && $2 != ""' <<<"$listing" | wc -l)
    ((instructions > 0)) || fail "x87 scan: no instruction disassembled"
    x87=$(awk -F'\t' '$2 ~ /^f[a-z0-9]*( |$)/ { split($2, w, " "); print w[1] }' <<<"$listing" |
      grep -Ev '^f(ld[slt]?|ldz|ld1|stp?[slt]?|xch)$' | sort | uniq -c || true)
    [[ -z $x87 ]] || fail "x87 arithmetic in the blocks' code: $x87"
    echo "x87 scan: ${#objects[@]} objects, $instructions instructions"
  fi
}

wine_prefix() {
  "$WINE" wineboot --init
  "$WINE" cmd /c exit 0
}

# The describe output without the generic-service entry of code 268, whose
# text runs to the line that closes the diagnostic.
without_diagnostic() { awk '/^generic 268:/ { skip = 1 } !skip { print } skip && /<\/diag_root>$/ { skip = 0 }'; }

describe() {
  require_linux_build
  local name got want
  for name in "${names[@]}"; do
    got=$("$WINE" "$tree/tovlex-run.exe" --block "$name" --describe) || {
      fail "$name: tovlex-run.exe failed"
      continue
    }
    want=$("$linux/tovlex-run" --block "$name" --describe)
    if [[ $platform == mexw32 ]]; then
      grep -q '^generic 268:' <<<"$want" || fail "$name: the Linux build registers no diagnostic"
      want=$(without_diagnostic <<<"$want")
    fi
    if [[ $got == "$want" ]]; then
      echo "$name.$platform: --describe as on Linux ($(grep -c '^generic' <<<"$got") generic service calls)"
    else
      fail "$name.$platform: --describe differs from the Linux build's"
      diff <(echo "$want") <(echo "$got") | head -20
    fi
  done
}

measurement() {
  require_linux_build
  local cross_check=$6 records=$tree/cross-check-records reference=$linux/deliverables
  [[ $platform == mexw32 ]] && reference=$linux/tests/native32
  rm -rf "$records"
  mkdir -p "$records"
  local name linux_blocks=() windows_blocks=()
  for name in "${names[@]}"; do
    linux_blocks+=("$reference/$name.mexa64")
    windows_blocks+=("$tree/deliverables/$name.$platform")
  done
  "$linux/tests/tovlex-cross-check" --write "$records" "${linux_blocks[@]}"
  "$WINE" "$cross_check" --compare "$records" "${windows_blocks[@]}" || fail "measurement under wine"
}

# A fresh scratch folder of this tree for CHECK.
scratch() {
  local dir=$tree/$1-check
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "$dir"
}

# The process that runs tovlex-run.exe with the argument ARG: wine starts it
# from a launcher of its own.
run_pid() {
  local proc args
  for proc in /proc/[0-9]*; do
    args=$(tr '\0' '\n' <"$proc/cmdline" 2>/dev/null) || continue
    if [[ $(head -1 <<<"$args") == *tovlex-run.exe ]] && grep -qxF -- "$1" <<<"$args"; then
      echo "${proc#/proc/}"
      return
    fi
  done
}

interrupt() {
  local dir pid="" launcher status=0 tries
  dir=$(scratch interrupt)
  echo previous >"$dir/out.csv"
  # Job control, so that the background run does not ignore SIGINT.
  set -m
  "$WINE" "$tree/tovlex-run.exe" --block tovlex_pclass_12800_sf --signal seconds=600 --output "$dir/out.csv" \
    >"$dir/stdout" 2>&1 &
  launcher=$!
  set +m
  for ((tries = 0; tries < 600; tries++)); do
    [[ -n $pid ]] || pid=$(run_pid "$dir/out.csv")
    [[ -n $pid ]] && compgen -G "$dir/.tovlex-*" >/dev/null && break
    sleep 0.1
  done
  if [[ -z $pid ]] || ! compgen -G "$dir/.tovlex-*" >/dev/null; then
    fail "no run with a temporary file appeared"
    [[ -z $pid ]] || kill -KILL "$pid"
    wait "$launcher" || true
    return
  fi
  sleep 0.2
  kill -INT "$pid"
  wait "$launcher" || status=$?
  ((status == 58)) || fail "interrupted run: exit status $status, not 58 ($(<"$dir/stdout"))"
  local left
  left=$(cd "$dir" && ls -A | grep -vx stdout || true)
  [[ $left == out.csv ]] || fail "interrupted run left: $left"
  [[ $(<"$dir/out.csv") == previous ]] || fail "interrupted run changed the old file"
  echo "interrupted: exit status $status, $left as it was"
}

link_target() {
  local dir
  dir=$(scratch link)
  mkdir "$dir/data"
  echo previous >"$dir/data/out.csv"
  ln -s data/out.csv "$dir/link.csv"
  "$WINE" "$tree/tovlex-run.exe" --block tovlex_pclass_12800_sf --signal seconds=0.01 --output "$dir/link.csv" ||
    fail "run to a link failed"
  [[ -L $dir/link.csv ]] || fail "the link was replaced"
  [[ $(head -1 "$dir/data/out.csv") == step,* ]] || fail "the file the link leads to was not written"
  [[ $(ls -A "$dir/data") == out.csv ]] || fail "left in the link's folder: $(ls -A "$dir/data")"
  echo "link target: $(readlink "$dir/link.csv") written, the link kept"
}

load_failure() {
  local dir message status=0 suffix=${platform^^}
  dir=$(scratch load)
  echo "not a library" >"$dir/TEXT.$suffix"
  message=$(cd "$dir" && "$WINE" "$tree/tovlex-run.exe" --block "TEXT.$suffix" 2>&1 >/dev/null) || status=$?
  ((status == 2)) || fail "a file that is no library: exit status $status"
  [[ $message == "tovlex-run: cannot load block 'TEXT.$suffix': "* ]] || fail "unexpected message: $message"
  [[ $message != *%* ]] || fail "a system message insert is shown: $message"
  echo "load failure: $message"
}

case $check in
  pe_files | wine_prefix | describe | interrupt | link_target | load_failure) "$check" ;;
  measurement) measurement "$@" ;;
  *)
    echo "unknown check $check"
    exit 2
    ;;
esac
((failures == 0))
