# tolm_add_symbol_map(<target>)
# After every link of <target>, writes "<executable>.map" beside it: the
# text symbols from `nm -C --defined-only -n` in the layout that the crash
# diagnostics read (Platform/_crashdiag.h): a segment section naming the
# executable, then one " 0001:<link address> <symbol>" line per function.
find_program(TOLM_NM_PROGRAM NAMES nm)

set(TOLM_SYMBOL_MAP_SCRIPT ${CMAKE_BINARY_DIR}/tolm_symbol_map.sh)
file(WRITE ${TOLM_SYMBOL_MAP_SCRIPT} [=[#!/bin/sh
# symbol map writer: $1 = nm, $2 = executable
nm="$1"
exe="$2"
tmp="$exe.map.tmp"
{
  printf 'Detailed map of segments\n'
  printf ' 0001:0000000000000000 FFFFFFFFFFFFFFFF C=CODE S=.text G=(none) M=%s ACBP=A9\n' "$exe"
  printf '\n  Address         Publics by Value\n\n'
  "$nm" -C --defined-only -n "$exe" |
    awk '$2 ~ /^[TtWwi]$/ { name = substr($0, length($1) + 4); if (name != "") printf " 0001:%s       %s\n", $1, name }'
  printf '\n'
} > "$tmp" && mv -f "$tmp" "$exe.map"
]=])

function(tolm_add_symbol_map target)
  if(NOT TARGET ${target})
    return()  # e.g. test executables when tests are not built
  endif()
  if(NOT TOLM_NM_PROGRAM)
    message(WARNING "nm not found: no symbol map for ${target}")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND sh ${TOLM_SYMBOL_MAP_SCRIPT} ${TOLM_NM_PROGRAM} $<TARGET_FILE:${target}>
    COMMENT "Writing symbol map of ${target}"
    VERBATIM)
endfunction()
