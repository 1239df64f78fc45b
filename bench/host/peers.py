#!/usr/bin/env python3
"""The peers beside vorn_bench_host: vorn_bench_peers times every peer a goal names at the host benchmark's
block sizes, in the same loop and protocol, then the peers doing the jobs of the factory chain and of the
six-module chain are summed.

    python3 bench/host/peers.py PEERS_PROGRAM [--cpu 7] [--seconds 10] [--runs 5] [--blocks 64,128,512,2048]
                                              [--ours HOST_OUTPUT]

PEERS_PROGRAM is the built vorn_bench_peers (build-bench/bench/vorn_bench_peers). HOST_OUTPUT is
vorn_bench_host's output from the same sitting; with it each sum gets our figure and the ratio beside it.
A peer that is missing or fails to load stops the run with vorn_bench_peers' message, which names its
Debian package.
"""
import argparse, re, subprocess, sys

TAGS = ('lsp-peq-x32-off', 'lsp-peq-x32-24bell')
# The peers the module goals compare with that no sum below holds: the limiter oversampled 4x.
ALONE = ('lsp-lim-os4',)

# Our job in vorn_bench_host, and the peers doing its modules' jobs.
SUMS = (
    ('factory chain at rest', ('lsp-peq-x32-off', 'lsp-comp', 'lsp-lim-os1', 'tap-tubewarmth')),
    ('six modules, all on', ('lsp-gate', 'lsp-peq-x32-off', 'lsp-comp', 'lsp-comp-deess', 'tap-tubewarmth',
                             'lsp-lim-os1')),
)


def figures_in(lines):
    """{(job, block): ns per stereo sample} from the lines of vorn_bench_host's or vorn_bench_peers' throughput
    table or this script's."""
    figures = {}
    for line in lines:
        m = re.match(r'^(.*?)\s+(\d+)\s+([0-9.]+)\s+[0-9.]+(?:\s+[-+0-9.]+)?\s*$', line)
        if m:
            figures[(m.group(1).strip(), int(m.group(2)))] = float(m.group(3))
    return figures


def figures_from(path):
    """figures_in of a file."""
    with open(path) as f:
        return figures_in(f)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('program')
    ap.add_argument('--cpu', type=int, default=7)
    ap.add_argument('--seconds', type=float, default=10)
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--blocks', default='64,128,512,2048')
    ap.add_argument('--ours')
    a = ap.parse_args()

    wanted = sorted(set(TAGS) | set(ALONE) | {tag for _, peers in SUMS for tag in peers})
    out = subprocess.run([a.program, '--cpu', str(a.cpu), '--seconds', str(a.seconds), '--runs', str(a.runs),
                          '--blocks', a.blocks, '--only', ','.join(wanted)], capture_output=True, text=True)
    if out.returncode:
        sys.exit('the peers did not run:\n%s%s' % (out.stdout, out.stderr))
    print(out.stdout, end='', flush=True)

    figures = figures_in(out.stdout.splitlines())
    ours = figures_from(a.ours) if a.ours else {}

    print('\n%-28s %6s %14s %14s %8s' % ('peers summed for our job', 'block', 'peers ns/smp', 'ours ns/smp', 'ratio'))
    for block in (int(b) for b in a.blocks.split(',')):
        for job, peers in SUMS:
            missing = [tag for tag in peers if (tag, block) not in figures]
            if missing:
                sys.exit('no figure for %s at %d-sample blocks' % (', '.join(missing), block))
            total = sum(figures[(tag, block)] for tag in peers)
            mine = ours.get((job, block))
            print('%-28s %6d %14.2f %14s %8s' % ('%s (%d)' % (job, len(peers)), block, total,
                                                '%.2f' % mine if mine else '-', '%.2f' % (mine / total) if mine else '-'))


if __name__ == '__main__':
    main()
