# SPDX-License-Identifier: MIT
# Deflate streams made by Python's zlib at every level and strategy, with the
# data they came from, for the inflate suite: NAME.deflate and NAME.raw in
# the folder given, then names.txt listing the names. The build runs it once
# (tests/CMakeLists.txt) so that no test process waits for it.
import os, random, sys, zlib
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
random.seed(20240611)
vocab = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(1, 10)))
         for _ in range(3000)]
def text(n):
    s = []
    size = 0
    while size < n:
        w = random.choice(vocab) + random.choice('  \n,.')
        s.append(w)
        size += len(w)
    return ''.join(s)[:n].encode()
def mixed(n):
    # random runs, copies from far back (beyond the 32 KiB window too),
    # byte runs and text, so matches cross the window's end many times
    b = bytearray()
    while len(b) < n:
        k = random.randint(0, 3)
        if k == 0:
            b += os.urandom(random.randint(1, 3000))
        elif k == 1 and len(b) > 100:
            start = random.randint(max(0, len(b) - 70000), len(b) - 1)
            b += b[start:start + random.randint(3, 5000)]
        elif k == 2:
            b += bytes([random.randint(0, 255)]) * random.randint(1, 1000)
        else:
            b += text(random.randint(10, 4000))
    return bytes(b[:n])
data = {
    'empty': b'',
    'byte': b'x',
    'text': text(150000),
    'mixed': mixed(300000),
    'random': os.urandom(70000),
}
def deflate(d, level=6, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    return c.compress(d) + c.flush()
def emit(name, raw, comp):
    open(os.path.join(out, name + '.raw'), 'wb').write(raw)
    open(os.path.join(out, name + '.deflate'), 'wb').write(comp)
for dn, d in data.items():
    for level in range(10):
        emit('%s_level%d' % (dn, level), d, deflate(d, level))
    for sn, s in (('filtered', zlib.Z_FILTERED), ('huffman', zlib.Z_HUFFMAN_ONLY),
                  ('rle', zlib.Z_RLE), ('fixed', zlib.Z_FIXED)):
        emit('%s_%s' % (dn, sn), d, deflate(d, 6, s))
# sync and full flushes put empty stored blocks in the middle of a stream
d = data['mixed']
c = zlib.compressobj(6, zlib.DEFLATED, -15)
parts = []
for i in range(0, len(d), 7000):
    parts.append(c.compress(d[i:i + 7000]))
    parts.append(c.flush(zlib.Z_SYNC_FLUSH if (i // 7000) % 2 else zlib.Z_FULL_FLUSH))
parts.append(c.flush())
emit('mixed_flushes', d, b''.join(parts))
big = mixed(1500000) + text(2500000)
emit('big_level1', big, deflate(big, 1))
emit('big_level9', big, deflate(big, 9))
names = sorted(f[:-4] for f in os.listdir(out) if f.endswith('.raw'))
open(os.path.join(out, 'names.txt'), 'w').write('\n'.join(names) + '\n')
