"""Where a level step starts in a file of automation-glide.lua, against the automation point and
Ardour's blocks: channel 1 holds the level, channel 2 each sample's place in its block.
   glide-stats.py FILE POINT [KEPT]   KEPT: the sample where Ardour keeps the point, if it moved it"""
import importlib.util
import math
import os
import sys

spec = importlib.util.spec_from_file_location('wav_stats', os.path.join(os.path.dirname(__file__), 'wav-stats.py'))
wav_stats = importlib.util.module_from_spec(spec)
spec.loader.exec_module(wav_stats)

path, point = sys.argv[1], int(sys.argv[2])
kept = int(sys.argv[3]) if len(sys.argv) > 3 else point
rate, (level, mark) = wav_stats.channels(path)
starts = [i for i, m in enumerate(mark) if m == 0]
sizes = sorted({b - a for a, b in zip(starts, starts[1:])})


def block_of(i):
    start = max(s for s in starts if s <= i)
    return start, min([s for s in starts if s > i] + [len(mark)]) - 1


# Steady a quarter of a second before and after the point; the tolerance is far above float rounding.
window = range(point - rate // 4, point + rate // 4)
before, after = level[window[0]], level[window[-1]]
change = after - before
tolerance = 1e-4 * abs(change)
first = next(i for i in window if abs(level[i] - before) > tolerance)
arrived = next(i for i in window if i > first and all(abs(v - after) <= tolerance for v in level[i:window[-1]]))
step = max(abs(level[i + 1] - level[i]) for i in window[:-1])
db = lambda v: 20 * math.log10(abs(v))
held = block_of(kept)
began = block_of(first)
print('point %d%s, in the block %d..%d (%d into it; blocks of %s samples); level %.2f dBFS before, %.2f after'
      % (point, ' (kept at %d)' % kept if kept != point else '', held[0], held[1], kept - held[0],
         '/'.join(map(str, sizes)), db(before), db(after)))
print('  the level moves from sample %d (%+d from the point, %d into the block %d..%d) and arrives at sample %d '
      '(%d samples); largest one-sample step %.3f %% of the change'
      % (first, first - point, first - began[0], began[0], began[1], arrived, arrived - first + 1,
         100 * step / abs(change)))
