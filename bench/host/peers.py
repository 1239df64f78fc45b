#!/usr/bin/env python3
"""The peers beside vorn_bench_host: the shared perf harness's LSP x32 configurations at the host
benchmark's block sizes (its hosts' -b option), in the same loop and protocol.

    python3 bench/host/peers.py PERF_DIR [--cpu 7] [--seconds 10] [--runs 5] [--blocks 64,128,512,2048]

PERF_DIR is a writable copy of the shared perf folder with its hosts built (see its README).
"""
import argparse, os, re, subprocess, sys

TAGS = ('lsp-peq-x32-off', 'lsp-peq-x32-24bell')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('perf_dir')
    ap.add_argument('--cpu', type=int, default=7)
    ap.add_argument('--seconds', type=float, default=10)
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--blocks', default='64,128,512,2048')
    a = ap.parse_args()

    sys.path.insert(0, os.path.abspath(a.perf_dir))
    import suite
    configs = {tag: argv for tag, _, argv in suite.configs() if tag in TAGS}
    lad = configs[TAGS[0]][0]

    print('%-22s %6s %14s %12s' % ('job (median)', 'block', 'ns/stereo smp', 'us/block'))
    for block in (int(b) for b in a.blocks.split(',')):
        jobs = [('floor: memcpy', [lad, '--memcpy'])] + [(tag, configs[tag]) for tag in TAGS]
        for tag, argv in jobs:
            cmd = [argv[0], '-c', str(a.cpu), '-t', str(a.seconds), '-w', '2', '-r', str(a.runs),
                   '-b', str(block), '-T', tag] + argv[1:]
            out = subprocess.run(cmd, capture_output=True, text=True)
            m = re.search(r'^RESULT .*ns_med=([0-9.]+)', out.stdout, re.M)
            if out.returncode or not m:
                sys.exit('FAILED %s\n%s\n%s' % (tag, out.stdout, out.stderr))
            ns = float(m.group(1))
            print('%-22s %6d %14.2f %12.2f' % (tag, block, ns, ns * block * 1e-3), flush=True)


if __name__ == '__main__':
    main()
