# Sourced by the sitting scripts after their build: checks that every peer loads, then writes the sitting's
# header (what ran where) and defines load. Needs root, build (the benchmark build folder), results (empty:
# a new folder named after $1 under /tmp), cpus (the CPUs' text for the header), rounds and seconds.

# A peer that is missing or does not load stops the sitting here, before anything is timed; the message
# names the peer and its Debian package.
"$build/bench/vorn_bench_peers" --list >/dev/null

results="${results:-$(mktemp -d "/tmp/$1.XXXXXX")}"
mkdir -p "$results"
cpuinfo() { sed -n "s/^$1\s*: //p" /proc/cpuinfo | head -1; }
{
    echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "commit: $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD || echo ' (modified)')"
    echo "cpu: $cpus of $(nproc), $(cpuinfo 'model name'), family $(cpuinfo 'cpu family'), model $(cpuinfo model)," \
         "$(grep -qw avx512f /proc/cpuinfo && echo 'with AVX-512' || echo 'without AVX-512')$(grep -qw avx2 /proc/cpuinfo || echo ', without AVX2')"
    echo "rounds: $rounds, peer seconds: $seconds, peers: $(dpkg-query -W -f='${Package} ${Version}  ' lsp-plugins-ladspa tap-plugins 2>/dev/null)"
} | tee "$results/sitting.txt"

load() { cut -d' ' -f1-3 /proc/loadavg; }
