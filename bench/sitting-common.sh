# Sourced by the sitting scripts: the peers built once per sitting, the sitting's header and the load.
# Needs root, peers (empty: copy and build the shared perf folder), results (empty: a new folder named
# after $1 under /tmp), cpus (the CPUs' text for the header), rounds and seconds.

if [ -z "$peers" ]; then
    peers="$(mktemp -d /tmp/vorn-peers.XXXXXX)"
    cp -a /work/shared/perf/. "$peers"
    chmod -R u+w "$peers"
    sh "$peers/build.sh"
fi

results="${results:-$(mktemp -d "/tmp/$1.XXXXXX")}"
mkdir -p "$results"
{
    echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "commit: $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD || echo ' (modified)')"
    echo "cpu: $cpus of $(nproc), $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)"
    echo "rounds: $rounds, peer seconds: $seconds, peers: $peers"
} | tee "$results/sitting.txt"

load() { cut -d' ' -f1-3 /proc/loadavg; }
