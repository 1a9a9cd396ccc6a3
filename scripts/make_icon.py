#!/usr/bin/python3
"""Draws Lexmora's window icon (a white "L" with a book line on blue) and
writes it as data/c.ico with 16, 32, 48 and 256 pixel PNG images."""
import struct
import sys
import zlib


def png(size):
    def inside_l(x, y):
        u, v = x / size, y / size
        stem = 0.28 <= u <= 0.42 and 0.18 <= v <= 0.80
        foot = 0.28 <= u <= 0.74 and 0.66 <= v <= 0.80
        return stem or foot

    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            u, v = x / size, y / size
            # rounded square background
            cx = min(max(u, 0.12), 0.88)
            cy = min(max(v, 0.12), 0.88)
            if (u - cx) ** 2 + (v - cy) ** 2 > 0.12 ** 2:
                row += bytes([0, 0, 0, 0])
            elif inside_l(x, y):
                row += bytes([255, 255, 255, 255])
            elif 0.52 <= u <= 0.74 and 0.22 <= v <= 0.58 and int(v * size) % max(2, size // 8) < max(1, size // 16):
                row += bytes([173, 202, 232, 255])
            else:
                row += bytes([33, 98, 180, 255])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr)
            + chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b''))


def ico(sizes):
    images = [png(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        dim = 0 if s >= 256 else s
        out += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b''.join(images)


if __name__ == '__main__':
    target = sys.argv[1] if len(sys.argv) > 1 else 'data/c.ico'
    with open(target, 'wb') as f:
        f.write(ico([16, 32, 48, 256]))
