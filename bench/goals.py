#!/usr/bin/env python3
"""Each cost goal's figure from a sitting of bench/run-goals.sh: per round the ratio of ours to the
peers of the same round, then the median and range over the rounds, beside the goal's limit. Where the
sitting also timed builds pinned to one instruction set (run-goals.sh -i), a clone-against-clone table
follows: each goal's ratio and each job's figure under each set beside the normal build (every clone,
picked at load), and each set's figure over the normal build's of the same round. Where it timed other
optimised build types (run-goals.sh -t), the same tables follow for them against the Release build,
each figure over the Release build's held to BUILD_TYPE_LIMIT.

    python3 bench/goals.py RESULTS_DIR
"""
import glob, json, os, re, statistics, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'host'))
from peers import SUMS, figures_from  # noqa: E402

OVERSAMPLING = 8  # the Color processor's factor at 48 kHz: its goal is per oversampled stereo sample
ISA_ORDER = ('default', 'avx2', 'avx512')  # run-goals.sh -i's sets, narrowest first
BUILD_TYPE_ORDER = ('relwithdebinfo', 'distribution', 'minsizerel')  # run-goals.sh -t's builds
BUILD_TYPE_LIMIT = 1.1  # every optimised build costs what the Release build costs, within this


def module_jobs(path):
    """{job: ns per host stereo sample} from a Google Benchmark JSON output's medians."""
    with open(path) as f:
        data = json.load(f)
    return {b['run_name'].split('/')[0]: 1.0e9 / b['items_per_second']
            for b in data['benchmarks'] if b.get('aggregate_name') == 'median'}


def host_extras(path):
    """Activation ms {block: (first, repeated)}, first-second {(job, block): (wall max/med, cpu max/med)}
    (the floor's stand-in rows among them) and
    the first call against the median back to back {block: ratio}."""
    activation, calls, backToBack = {}, {}, {}
    with open(path) as f:
        for line in f:
            m = re.match(r'^activation\s+(\d+)\s+([0-9.]+)\s+([0-9.]+)\s*$', line)
            if m:
                activation[int(m.group(1))] = (float(m.group(2)), float(m.group(3)))
            m = re.match(r'^first second: back to back \(cpu\)\s+(\d+)((?:\s+[0-9.]+){5})\s*$', line)
            if m:
                v = [float(x) for x in m.group(2).split()]
                backToBack[int(m.group(1))] = v[2]
            m = re.match(r'^(first second|floor): (.*?)\s+(\d+)((?:\s+[0-9.]+){6})\s*$', line)
            if m:
                v = [float(x) for x in m.group(4).split()]
                job = m.group(2) if m.group(1) == 'first second' else 'floor, ' + m.group(2)
                calls[(job, int(m.group(3)))] = (v[2], v[5])
    return activation, calls, backToBack


def round_figures(out, prefix, peers):
    """[(goal, what, limit, figure)] of one build in one round; figure is a (wall, CPU) pair for the
    first-second rows. None where the build's outputs are missing."""
    host = os.path.join(out, prefix + 'host.txt')
    if not os.path.exists(host):
        return None
    ours = figures_from(host)
    activation, calls, backToBack = host_extras(host)
    rows = []

    for (job, tags), goal, limit in zip(SUMS, ('1', '2'), (2.0, 2.0)):
        for block in (64, 512):
            rows.append((goal, '%s, %d-sample blocks, x the sum of %s' % (job, block, ' + '.join(tags)), limit,
                         ours[(job, block)] / sum(peers[(t, block)] for t in tags)))

    limit = module_jobs(os.path.join(out, prefix + 'limit.json'))
    comp = module_jobs(os.path.join(out, prefix + 'comp.json'))
    color = module_jobs(os.path.join(out, prefix + 'color.json'))
    pick = lambda jobs, start: next(v for k, v in jobs.items() if k.startswith(start))
    rows.append(('3', 'limiter 1x x lsp-lim-os1', 1.0, pick(limit, 'limit: 1x') / peers[('lsp-lim-os1', 512)]))
    rows.append(('3', 'limiter 4x x lsp-lim-os4', 1.0, pick(limit, 'limit: 4x') / peers[('lsp-lim-os4', 512)]))
    rows.append(('3', 'compressor, automatic release x lsp-comp', 1.0,
                 comp['comp: automatic release'] / peers[('lsp-comp', 512)]))
    rows.append(('3', 'compressor, automatic release, 4x x lsp-comp', 1.5,
                 comp['comp: automatic release, 4x'] / peers[('lsp-comp', 512)]))
    for style in ('Preamp', 'Tube', 'Tape'):
        for state, cap in (('settled', 1.5), ('drive ramping', 2.0)):
            rows.append(('3', 'Color %s %s, per oversampled stereo sample, x tap-tubewarmth' % (style, state), cap,
                         color['processor, %s, %s' % (style, state)] / OVERSAMPLING / peers[('tap-tubewarmth', 512)]))

    for block, (first, repeated) in sorted(activation.items()):
        rows.append(('4', 'first activation, ms, %d-sample blocks' % block, 15.0, first))
        rows.append(('4', 'repeated activation, ms, %d-sample blocks' % block, 5.0, repeated))
    # The floor's rows (a stand-in for the plug-in) say what the machine allows; they are no goal: "(4)".
    for (job, block), pair in sorted(calls.items()):
        rows.append(('(4)' if job.startswith('floor') else '4',
                     'longest call / median, first second, %s, %d (wall; CPU time %%.1f)' % (job, block), 3.0, pair))
    for block, ratio in sorted(backToBack.items()):
        rows.append(('4', 'first call / median, back to back (thread CPU), %d' % block, 3.0, ratio))
    return rows


def round_absolutes(out, prefix, peers):
    """{what: ns per stereo sample} of one build in one round (per oversampled one for the Color), with
    the peers' when prefix is empty."""
    host = os.path.join(out, prefix + 'host.txt')
    if not os.path.exists(host):
        return {}
    ours = figures_from(host)
    figures = {}
    for job, tags in SUMS:
        for block in (64, 512):
            figures['%s, %d' % (job, block)] = ours[(job, block)]
            if not prefix:
                figures['peers: %s, %d' % (job, block)] = sum(peers[(t, block)] for t in tags)
    for name in ('limit', 'comp', 'color'):
        for job, ns in module_jobs(os.path.join(out, prefix + name + '.json')).items():
            if not job.startswith('floor'):
                figures[job] = ns / OVERSAMPLING if job.startswith('processor') else ns
    if not prefix:
        for tag in ('lsp-lim-os1', 'lsp-lim-os4', 'lsp-comp', 'tap-tubewarmth'):
            figures['peer: ' + tag] = peers[(tag, 512)]
    return figures


def summary(figures):
    """The figure's text: median (range) over the rounds, and the median alone."""
    if isinstance(figures[0], tuple):
        cpu = statistics.median(f[1] for f in figures)
        figures = [f[0] for f in figures]
    else:
        cpu = None
    m = statistics.median(figures)
    return '%.2f (%.2f-%.2f)' % (m, min(figures), max(figures)), m, cpu


def variants(results, kind, order):
    """The builds of one kind the sitting timed beside the normal one, from their outputs' names
    (KIND-NAME-host.txt: 'isa' for run-goals.sh -i, 'type' for -t), in the given order."""
    found = {re.match(r'%s-(.*)-host\.txt$' % kind, os.path.basename(p)).group(1)
             for p in glob.glob(os.path.join(results, 'round*', '%s-*-host.txt' % kind))}
    return sorted(found, key=lambda name: (order.index(name) if name in order else len(order), name))


def variant_tables(title, normal, names, first, rows, absolutes, limit=None):
    """Each goal's ratio and each job's figure under every build named beside the normal build's, then
    each one's figure over the normal build's of the same round (below 1: that build is faster), held to
    limit where one is given. first is the first named build's index among the sitting's prefixes."""
    heads = [normal] + names
    picked = lambda columns: [columns[0]] + columns[first:first + len(names)]
    print('\n%s: each goal under each build, median of the rounds (range)' % title)
    print('%-4s %-100s %6s%s' % ('goal', 'figure', 'limit', ''.join('  %20s' % h for h in heads)))
    for (goal, what), columns in rows.items():
        if not columns[1]:
            continue
        # The first-second rows' CPU time would be one build's: the table gives the wall clock only.
        cells = [summary(c)[0] if c else '' for c in picked(columns[1:])]
        print('%-4s %-100s %6.2f%s' % (goal, what.replace('; CPU time %.1f', ''), columns[0],
                                       ''.join('  %20s' % c for c in cells)))

    print('\n%-80s%s' % ('ns per stereo sample (Color: per oversampled one), median (range)', ''.join('  %20s' % h for h in heads)))
    for what, columns in absolutes.items():
        if what.startswith('peer'):
            continue
        print('%-80s%s' % (what, ''.join('  %20s' % (summary(c)[0] if c else '') for c in picked(columns))))

    print('\n%-80s%s' % ('the same over the %s build\'s of the same round, median (range)%s'
                          % (normal, ', limit %.2f' % limit if limit else ''), ''.join('  %20s' % h for h in names)))
    missed = []
    for what, columns in absolutes.items():
        if what.startswith('peer'):
            continue
        cells = []
        for name, per in zip(names, picked(columns)[1:]):
            ratios = [ns / base for ns, base in zip(per, columns[0])] if len(per) == len(columns[0]) else []
            text, m, _ = summary(ratios) if ratios else ('', None, None)
            if limit and m is not None and m > limit:
                missed.append('%s, %s: %.2f' % (name, what, m))
                text = '**' + text
            cells.append(text)
        print('%-80s%s' % (what, ''.join('  %20s' % c for c in cells)))
    if limit:
        print('every figure within %.2fx of the %s build: %s' % (limit, normal, 'yes' if not missed else
                                                                 'NO (** above: %s)' % '; '.join(missed)))


def main():
    results = sys.argv[1]
    isas = variants(results, 'isa', ISA_ORDER)
    types = variants(results, 'type', BUILD_TYPE_ORDER)
    prefixes = ['', 'before-'] + ['isa-%s-' % isa for isa in isas] + ['type-%s-' % t for t in types]
    rows = {}  # (goal, what) -> [limit, now per round, before per round, each other build's per round]

    for out in sorted(glob.glob(os.path.join(results, 'round*'))):
        peers = figures_from(os.path.join(out, 'peers.txt'))
        for column, prefix in enumerate(prefixes, 1):
            for goal, what, limit, figure in round_figures(out, prefix, peers) or []:
                rows.setdefault((goal, what), [limit] + [[] for _ in prefixes])[column].append(figure)

    absolutes = {}  # what -> [now per round, before per round, each other build's per round]
    for out in sorted(glob.glob(os.path.join(results, 'round*'))):
        peers = figures_from(os.path.join(out, 'peers.txt'))
        for column, prefix in enumerate(prefixes):
            for what, ns in round_absolutes(out, prefix, peers).items():
                absolutes.setdefault(what, [[] for _ in prefixes])[column].append(ns)

    anyBefore = any(row[2] for row in rows.values())
    print('%-4s %-100s %6s %20s %4s%s' % ('goal', 'figure (median of the rounds, range)', 'limit', 'now', 'met',
                                          '  %20s' % 'before' if anyBefore else ''))
    for (goal, what), (limit, now, before, *_) in rows.items():
        if not now:
            continue
        text, m, cpu = summary(now)
        if cpu is not None:
            what = what % cpu
        was = summary(before)[0] if before else ''
        print('%-4s %-100s %6.2f %20s %4s%s' % (goal, what, limit, text, 'yes' if m <= limit else 'NO',
                                               '  %20s' % was if anyBefore else ''))


    print('\n%-80s %20s%s' % ('ns per stereo sample (Color: per oversampled one), median (range)', 'now',
                               '  %20s' % 'before' if anyBefore else ''))
    for what, (now, before, *_) in absolutes.items():
        print('%-80s %20s%s' % (what, summary(now)[0], '  %20s' % (summary(before)[0] if before else '') if anyBefore else ''))

    if isas:
        variant_tables('clone against clone, each instruction set alone', 'all clones', isas, 2, rows, absolutes)
    if types:
        variant_tables('every optimised build type', 'Release', types, 2 + len(isas), rows, absolutes,
                       BUILD_TYPE_LIMIT)


if __name__ == '__main__':
    main()
