#!/usr/bin/env python3
"""Each cost goal's figure from a sitting of bench/run-goals.sh: per round the ratio of ours to the
peers of the same round, then the median and range over the rounds, beside the goal's limit.

    python3 bench/goals.py RESULTS_DIR
"""
import glob, json, os, re, statistics, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'host'))
from peers import SUMS, ours_from  # noqa: E402

OVERSAMPLING = 8  # the Color processor's factor at 48 kHz: its goal is per oversampled stereo sample


def peers_from(path):
    """{(tag, block): ns per stereo sample} from peers.py's table."""
    figures = {}
    with open(path) as f:
        for line in f:
            m = re.match(r'^(\S+)\s+(\d+)\s+([0-9.]+)\s+[0-9.]+\s*$', line)
            if m:
                figures[(m.group(1), int(m.group(2)))] = float(m.group(3))
    return figures


def module_jobs(path):
    """{job: ns per host stereo sample} from a Google Benchmark JSON output's medians."""
    with open(path) as f:
        data = json.load(f)
    return {b['run_name'].split('/')[0]: 1.0e9 / b['items_per_second']
            for b in data['benchmarks'] if b.get('aggregate_name') == 'median'}


def host_extras(path):
    """Activation ms {block: (first, repeated)} and first-second {(job, block): (wall max/med, cpu max/med)}."""
    activation, calls = {}, {}
    with open(path) as f:
        for line in f:
            m = re.match(r'^activation\s+(\d+)\s+([0-9.]+)\s+([0-9.]+)\s*$', line)
            if m:
                activation[int(m.group(1))] = (float(m.group(2)), float(m.group(3)))
            m = re.match(r'^first second: (.*?)\s+(\d+)((?:\s+[0-9.]+){6})\s*$', line)
            if m:
                v = [float(x) for x in m.group(3).split()]
                calls[(m.group(1), int(m.group(2)))] = (v[2], v[5])
    return activation, calls


def main():
    results = sys.argv[1]
    rows = {}  # (goal, what) -> (limit, [figure per round])

    def add(goal, what, limit, figure):
        rows.setdefault((goal, what), (limit, []))[1].append(figure)

    for out in sorted(glob.glob(os.path.join(results, 'round*'))):
        ours = ours_from(os.path.join(out, 'host.txt'))
        peers = peers_from(os.path.join(out, 'peers.txt'))
        activation, calls = host_extras(os.path.join(out, 'host.txt'))

        for (job, tags), goal, limit in zip(SUMS, ('1', '2'), (2.5, 2.0)):
            for block in (64, 512):
                add(goal, '%s, %d-sample blocks, x the sum of %s' % (job, block, ' + '.join(tags)), limit,
                    ours[(job, block)] / sum(peers[(t, block)] for t in tags))

        limit = module_jobs(os.path.join(out, 'limit.json'))
        comp = module_jobs(os.path.join(out, 'comp.json'))
        color = module_jobs(os.path.join(out, 'color.json'))
        pick = lambda jobs, start: next(v for k, v in jobs.items() if k.startswith(start))
        add('3', 'limiter 1x x lsp-lim-os1', 1.0, pick(limit, 'limit: 1x') / peers[('lsp-lim-os1', 512)])
        add('3', 'limiter 4x x lsp-lim-os4', 1.0, pick(limit, 'limit: 4x') / peers[('lsp-lim-os4', 512)])
        add('3', 'compressor, automatic release x lsp-comp', 1.0, comp['comp: automatic release'] / peers[('lsp-comp', 512)])
        add('3', 'compressor, automatic release, 4x x lsp-comp', 1.5,
            comp['comp: automatic release, 4x'] / peers[('lsp-comp', 512)])
        for style in ('Preamp', 'Tube', 'Tape'):
            for state, cap in (('settled', 1.5), ('drive ramping', 2.0)):
                add('3', 'Color %s %s, per oversampled stereo sample, x tap-tubewarmth' % (style, state), cap,
                    color['processor, %s, %s' % (style, state)] / OVERSAMPLING / peers[('tap-tubewarmth', 512)])

        for block, (first, repeated) in sorted(activation.items()):
            add('4', 'first activation, ms, %d-sample blocks' % block, 15.0, first)
            add('4', 'repeated activation, ms, %d-sample blocks' % block, 5.0, repeated)
        for (job, block), (wall, cpu) in sorted(calls.items()):
            add('4', 'longest call / median, first second, %s, %d (wall; CPU time %s)' % (job, block, '%.1f'), 3.0, (wall, cpu))

    print('%-4s %-100s %8s %18s %6s' % ('goal', 'figure (median of the rounds, range)', 'limit', 'figure', 'met'))
    for (goal, what), (limit, figures) in rows.items():
        if isinstance(figures[0], tuple):
            what = what % statistics.median(f[1] for f in figures)
            figures = [f[0] for f in figures]
        m = statistics.median(figures)
        print('%-4s %-100s %8.2f %7.2f (%.2f-%.2f) %6s' % (goal, what, limit, m, min(figures), max(figures),
                                                           'yes' if m <= limit else 'NO'))


if __name__ == '__main__':
    main()
