#!/usr/bin/env bash
# Every plug-in in the output folder exports only the entry points of the plug-in
# contract, and the host exports nothing of its own.
set -u
out=$1
allowed='^(MMGetButton|MMGetTopPanel|MMGetPage|MMGetCtlPanel|MMGetInfo|MMSetInfo|MMUninit)$'
linker='^(_init|_fini|_edata|_end|__bss_start|_IO_stdin_used)$'
status=0
for lib in "$out"/*Plugin.so; do
  extra=$(nm -D --defined-only "$lib" | awk '{print $NF}' | grep -Ev "$allowed" | grep -Ev "$linker")
  if [ -n "$extra" ]; then
    echo "$lib exports more than the entry points:"; echo "$extra" | head -20; status=1
  fi
  n=$(nm -D --defined-only "$lib" | awk '{print $NF}' | grep -Ec "$allowed")
  [ "$n" -eq 7 ] || { echo "$lib exports $n of the 7 entry points"; status=1; }
done
extra=$(nm -D --defined-only "$out/Corvanta" | awk '{print $NF}' | grep -Ev "$linker")
if [ -n "$extra" ]; then
  echo "Corvanta exports symbols:"; echo "$extra" | head -20; status=1
fi
[ $status -eq 0 ] && echo "exports ok"
exit $status
