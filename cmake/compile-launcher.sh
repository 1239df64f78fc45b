#!/usr/bin/env bash
# Compiler launcher: runs the compile through ccache (when present) and caps the compiles running at
# once across every build tree on this machine, so that plain and sanitizer builds side by side do not
# run it out of memory (one JUCE unit takes over 1 GB).
slots="${VORN_COMPILE_SLOTS:-$(nproc)}"
lockdir="${TMPDIR:-/tmp}/vorn-compile-slots"
mkdir -p "$lockdir" 2>/dev/null

if command -v ccache >/dev/null 2>&1; then
    set -- ccache "$@"
fi

for ((i = 1; i <= slots; ++i)); do
    exec {fd}>"$lockdir/$i" || continue
    if flock -n "$fd"; then
        "$@"
        exit $?
    fi
    exec {fd}>&-
done

# Every slot is busy: queue on one of them rather than polling.
exec {fd}>"$lockdir/$((RANDOM % slots + 1))"
flock "$fd"
"$@"
