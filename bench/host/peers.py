#!/usr/bin/env python3
"""The peers beside vorn_bench_host: the shared perf harness's configurations at the host benchmark's
block sizes (its hosts' -b option), in the same loop and protocol, and the sums of the peers doing the
jobs of the factory chain and of the six-module chain.

    python3 bench/host/peers.py PERF_DIR [--cpu 7] [--seconds 10] [--runs 5] [--blocks 64,128,512,2048]
                                         [--ours HOST_OUTPUT]

PERF_DIR is a writable copy of the shared perf folder with its hosts built (see its README).
HOST_OUTPUT is vorn_bench_host's output from the same sitting; with it each sum gets our figure and the
ratio beside it.
"""
import argparse, os, re, subprocess, sys

TAGS = ('lsp-peq-x32-off', 'lsp-peq-x32-24bell')
# A peer the module goals compare with that no sum below holds: the limiter oversampled 4x.
ALONE = ('lsp-lim-os4',)

# Our job in vorn_bench_host, and the peers doing its modules' jobs.
SUMS = (
    ('factory chain at rest', ('lsp-peq-x32-off', 'lsp-comp', 'lsp-lim-os1', 'tap-tubewarmth')),
    ('six modules, all on', ('lsp-gate', 'lsp-peq-x32-off', 'lsp-comp', 'lsp-comp-deess', 'tap-tubewarmth',
                             'lsp-lim-os1')),
)


def figures_from(path):
    """{(job, block): ns per stereo sample} from vorn_bench_host's throughput table or this script's."""
    figures = {}
    with open(path) as f:
        for line in f:
            m = re.match(r'^(.*?)\s+(\d+)\s+([0-9.]+)\s+[0-9.]+(?:\s+[0-9.]+)?\s*$', line)
            if m:
                figures[(m.group(1).strip(), int(m.group(2)))] = float(m.group(3))
    return figures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('perf_dir')
    ap.add_argument('--cpu', type=int, default=7)
    ap.add_argument('--seconds', type=float, default=10)
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--blocks', default='64,128,512,2048')
    ap.add_argument('--ours')
    a = ap.parse_args()

    sys.path.insert(0, os.path.abspath(a.perf_dir))
    import suite
    wanted = set(TAGS) | set(ALONE) | {tag for _, peers in SUMS for tag in peers}
    configs = {tag: argv for tag, _, argv in suite.configs() if tag in wanted}
    lad = configs[TAGS[0]][0]
    ours = figures_from(a.ours) if a.ours else {}

    print('%-28s %6s %14s %12s' % ('job (median)', 'block', 'ns/stereo smp', 'us/block'))
    sums = []
    for block in (int(b) for b in a.blocks.split(',')):
        figures = {}
        jobs = [('floor: memcpy', [lad, '--memcpy'])] + [(tag, configs[tag]) for tag in sorted(wanted)]
        for tag, argv in jobs:
            cmd = [argv[0], '-c', str(a.cpu), '-t', str(a.seconds), '-w', '2', '-r', str(a.runs),
                   '-b', str(block), '-T', tag] + argv[1:]
            out = subprocess.run(cmd, capture_output=True, text=True)
            m = re.search(r'^RESULT .*ns_med=([0-9.]+)', out.stdout, re.M)
            if out.returncode or not m:
                sys.exit('FAILED %s\n%s\n%s' % (tag, out.stdout, out.stderr))
            figures[tag] = float(m.group(1))
            print('%-28s %6d %14.2f %12.2f' % (tag, block, figures[tag], figures[tag] * block * 1e-3), flush=True)
        for job, peers in SUMS:
            sums.append((job, block, sum(figures[tag] for tag in peers), len(peers)))

    print('\n%-28s %6s %14s %14s %8s' % ('peers summed for our job', 'block', 'peers ns/smp', 'ours ns/smp', 'ratio'))
    for job, block, total, count in sums:
        mine = ours.get((job, block))
        print('%-28s %6d %14.2f %14s %8s' % ('%s (%d)' % (job, count), block, total,
                                            '%.2f' % mine if mine else '-', '%.2f' % (mine / total) if mine else '-'))


if __name__ == '__main__':
    main()
