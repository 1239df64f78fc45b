#!/usr/bin/env bash
# Installs what the build needs when it is missing, and unpacks JUCE into third_party/juce.
#   scripts/deps.sh            what the plug-in's build needs
#   scripts/deps.sh --tests    that and what the tests build and run besides (the benchmark programs, which
#                              the test build compiles, and the peers they load; a real DAW's VST3 scanner)
#   scripts/deps.sh --bench    that and what the benchmarks run: the open-source peers they are timed beside
# Idempotent: when everything is there it only checks and returns.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
juce_dir="$root/third_party/juce"
juce_version="8.0.6+ds-2"
juce_suite="trixie"

packages=(
    g++ cmake ninja-build pkg-config ccache dpkg-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxrender-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev libjpeg-dev libpng-dev zlib1g-dev
    libgtest-dev xvfb xauth
    fonts-dejavu-core
)
# The benchmark programs (Google Benchmark, the LADSPA header of the peers' host) and the open-source peers
# they time, by Debian package (bench/peers/peers.json names each peer's).
bench=(libbenchmark-dev ladspa-sdk lsp-plugins-ladspa tap-plugins)
case "${1:-}" in
    "") ;;
    --tests) packages+=("${bench[@]}" ardour) ;;
    --bench) packages+=("${bench[@]}" python3 util-linux) ;;
    *) echo "deps: unknown option $1 (--tests or --bench)" >&2; exit 2 ;;
esac

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "deps: installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f "$juce_dir/.unpacked" ]; then
    exit 0
fi

# A private apt setup: a deb-src entry for the JUCE suite on the same Debian mirror this
# machine already uses, so the system's own apt configuration is never touched.
mirror_uri() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk '
            /^URIs:/   { uri = $2 }
            /^Suites:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) ok = 1 }
            /^$/       { if (uri != "" && ok && uri !~ /security/) { print uri; exit } uri = ""; ok = 0 }
            END        { if (uri != "" && ok && uri !~ /security/) print uri }
        ' "$f"
    done
    if [ -f /etc/apt/sources.list ]; then
        awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list
    fi
}

uri="$(mirror_uri | head -n 1)"
if [ -z "$uri" ]; then
    echo "deps: no Debian apt entry found on this machine to fetch JUCE from" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
echo "deb-src [signed-by=$keyring] $uri $juce_suite main" > "$work/sources.list"
apt_opts=(
    -o "Dir::Etc::SourceList=$work/sources.list"
    -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$work/lists"
    -o "Dir::Cache=$work/cache"
    -o "APT::Sandbox::User=root"
)
apt-get "${apt_opts[@]}" -qq update

cd "$work/src"
if ! apt-get "${apt_opts[@]}" -qq source --download-only "juce=$juce_version" >/dev/null 2>&1; then
    # The pinned upload is gone: take the suite's current source if it is still JUCE 8.0.x.
    current="$(apt-cache "${apt_opts[@]}" showsrc juce 2>/dev/null | awk '/^Version:/ { print $2; exit }')"
    case "$current" in
        8.0.*) echo "deps: juce $juce_version is no longer served, using $current" ;;
        *) echo "deps: no JUCE 8.0.x source in $juce_suite (found '${current:-none}')" >&2; exit 1 ;;
    esac
    apt-get "${apt_opts[@]}" -qq source --download-only "juce=$current" >/dev/null
fi

dsc="$(ls juce_*.dsc | head -n 1)"
dpkg-source -q -x "$dsc" unpacked >/dev/null 2>&1
rm -rf "$juce_dir"
mkdir -p "$(dirname "$juce_dir")"
mv unpacked "$juce_dir"
echo "${dsc%.dsc}" > "$juce_dir/.unpacked"
echo "deps: unpacked ${dsc%.dsc} into third_party/juce"
