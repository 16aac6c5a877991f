#!/usr/bin/env bash
# Every plug-in in the output folder exports only the entry points of the plug-in
# contract (the seven, and the optional MMExport), and the host exports nothing of its own.
set -u
out=$1
allowed='^(MMGetButton|MMGetTopPanel|MMGetPage|MMGetCtlPanel|MMGetInfo|MMSetInfo|MMUninit|MMExport)$'
seven='^(MMGetButton|MMGetTopPanel|MMGetPage|MMGetCtlPanel|MMGetInfo|MMSetInfo|MMUninit)$'
linker='^(_init|_fini|_edata|_end|__bss_start|_IO_stdin_used)$'
# The C++ runtime's templates and Qt's classes keep their libraries' default
# visibility whatever we compile with (their type information is shared with
# libstdc++ and Qt; the sanitizer build emits more of it); they are not ours.
runtime='^((typeinfo|typeinfo name|vtable|guard variable) for )?(std::|Q[A-Z])'
ours() { nm -DC --defined-only "$1" | cut -d' ' -f3- | grep -Ev "$linker" | grep -Ev "$runtime"; }
status=0
for lib in "$out"/*Plugin.so; do
  extra=$(ours "$lib" | grep -Ev "$allowed")
  if [ -n "$extra" ]; then
    echo "$lib exports more than the entry points:"; echo "$extra" | head -20; status=1
  fi
  n=$(nm -D --defined-only "$lib" | awk '{print $NF}' | grep -Ec "$seven")
  [ "$n" -eq 7 ] || { echo "$lib exports $n of the 7 entry points"; status=1; }
done
extra=$(ours "$out/Corvanta")
if [ -n "$extra" ]; then
  echo "Corvanta exports symbols:"; echo "$extra" | head -20; status=1
fi
[ $status -eq 0 ] && echo "exports ok"
exit $status
