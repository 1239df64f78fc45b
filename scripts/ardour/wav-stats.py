"""Peak, RMS and finiteness of each channel of a 32-bit float WAV file, after SKIP seconds."""
import math
import struct
import sys


def channels(path):
    data = open(path, 'rb').read()
    fmt = samples = None
    pos = 12
    while pos < len(data):
        chunk, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b'fmt ':
            fmt = struct.unpack('<HHIIHH', body[:16])
        elif chunk == b'data':
            samples = body
        pos += 8 + size + (size & 1)
    tag, count, rate, _, _, bits = fmt
    if bits != 32 or tag not in (3, 0xFFFE):
        sys.exit(path + ": not 32-bit float")
    values = struct.unpack('<%df' % (len(samples) // 4), samples)
    return rate, [values[c::count] for c in range(count)]


def main():
    rate, chans = channels(sys.argv[1])
    skip = int(float(sys.argv[2]) * rate) if len(sys.argv) > 2 else 0
    for c, x in enumerate(chans):
        y = x[skip:]
        peak = max(abs(v) for v in y)
        rms = math.sqrt(sum(v * v for v in y) / len(y))
        db = lambda v: 20 * math.log10(v) if v > 0 else float('-inf')
        print('channel %d: %d samples at %d Hz, peak %.2f dBFS, RMS %.2f dBFS, all finite: %s'
              % (c, len(x), rate, db(peak), db(rms), all(math.isfinite(v) for v in y)))


if __name__ == '__main__':
    main()
