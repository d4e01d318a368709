"""Writers for the Windows image formats the resource compiler and the loader take:
.bmp files, .ico and .cur files, and the raw RT_CURSOR / RT_GROUP_CURSOR resource bytes."""

import struct

from canvas import BLACK, WHITE, VGA_PALETTE, nearest_index, palette_256

_INFO_HEADER_SIZE = 40


def palette_for(bits, canvas=None):
    """The palette of an image: 1 and 4 bits use the fixed palettes; 8 bits takes the image's own
    colours when they fit (gradients stay smooth), else the fixed 256-colour palette."""
    if bits == 8 and canvas is not None:
        colours = sorted({c for row in canvas.pixels for c in row if c is not None} - {BLACK})
        if len(colours) < 256:
            return [BLACK] + colours + [BLACK] * (255 - len(colours))
    if bits == 1:
        return [BLACK, WHITE]
    if bits == 4:
        return VGA_PALETTE
    if bits == 8:
        return palette_256()
    raise ValueError(f"unsupported colour depth {bits}")


def _row_bytes(bits, width):
    return (bits * width + 31) // 32 * 4


def _pack_rows(rows, bits, width):
    """Packs rows of palette indices (top row first) bottom-up, each row padded to 32 bits."""
    out = bytearray()
    stride = _row_bytes(bits, width)
    for indices in reversed(rows):
        row = bytearray(stride)
        per_byte = 8 // bits
        for x, index in enumerate(indices):
            shift = (per_byte - 1 - x % per_byte) * bits
            row[x // per_byte] |= index << shift
        out.extend(row)
    return bytes(out)


def _info_header(width, height, bits, image_size):
    return struct.pack("<IiiHHIIiiII", _INFO_HEADER_SIZE, width, height, 1, bits, 0, image_size, 0, 0, 0, 0)


def _palette_bytes(palette):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)


def _indices(canvas, palette, transparent_index=0):
    cache = {}
    rows = []
    for y in range(canvas.height):
        row = []
        for x in range(canvas.width):
            colour = canvas.get(x, y)
            if colour is None:
                row.append(transparent_index)
                continue
            if colour not in cache:
                cache[colour] = nearest_index(colour, palette)
            row.append(cache[colour])
        rows.append(row)
    return rows


def _mask_rows(canvas):
    return [[1 if canvas.get(x, y) is None else 0 for x in range(canvas.width)] for y in range(canvas.height)]


def _true_colour_rows(canvas):
    out = bytearray()
    stride = _row_bytes(24, canvas.width)
    for y in reversed(range(canvas.height)):
        row = bytearray()
        for x in range(canvas.width):
            r, g, b = canvas.get(x, y) or BLACK
            row.extend((b, g, r))
        out.extend(row.ljust(stride, b"\0"))
    return bytes(out)


def bmp_file(canvas, bits):
    """A .bmp file (4, 8 or 24 bits): the resource compiler stores it without its 14-byte file
    header."""
    if bits == 24:
        pixels = _true_colour_rows(canvas)
        header = _info_header(canvas.width, canvas.height, bits, len(pixels))
    else:
        palette = palette_for(bits, canvas)
        pixels = _pack_rows(_indices(canvas, palette), bits, canvas.width)
        header = _info_header(canvas.width, canvas.height, bits, len(pixels)) + _palette_bytes(palette)
    offset = 14 + len(header)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + pixels


def _alpha_rows(canvas):
    """32 bits per pixel, bottom-up: blue, green, red, alpha; transparent pixels all zero."""
    return b"".join(bytes((b, g, r, a)) for y in reversed(range(canvas.height)) for x in range(canvas.width)
                    for (r, g, b, a) in [canvas.get(x, y) or (0, 0, 0, 0)])


def icon_image(canvas, bits):
    """One icon or cursor image: a DIB of double height, colour pixels then the 1-bit mask.
    Transparent pixels are black in the colour part and set in the mask. 32 bits: a canvas of
    (r, g, b, a) pixels, without a palette."""
    if bits == 32:
        palette = []
        xor = _alpha_rows(canvas)
    else:
        palette = palette_for(bits, canvas)
        xor = _pack_rows(_indices(canvas, palette), bits, canvas.width)
    mask = _pack_rows(_mask_rows(canvas), 1, canvas.width)
    header = _info_header(canvas.width, canvas.height * 2, bits, len(xor) + len(mask))
    return header + _palette_bytes(palette) + xor + mask


def _colour_count(bits):
    return 0 if bits >= 8 else 1 << bits


def ico_file(images):
    """`images`: list of (canvas, bits), in the order the group lists them; bits 4, 8 or 32."""
    blobs = [icon_image(canvas, bits) for canvas, bits in images]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for (canvas, bits), blob in zip(images, blobs):
        out.extend(struct.pack("<BBBBHHII", canvas.width % 256, canvas.height % 256, _colour_count(bits), 0,
                               1, bits, len(blob), offset))
        offset += len(blob)
    for blob in blobs:
        out.extend(blob)
    return bytes(out)


def cur_file(images):
    """`images`: list of (canvas, (hot_x, hot_y)); cursors are monochrome."""
    blobs = [icon_image(canvas, 1) for canvas, _ in images]
    out = bytearray(struct.pack("<HHH", 0, 2, len(images)))
    offset = 6 + 16 * len(images)
    for (canvas, (hot_x, hot_y)), blob in zip(images, blobs):
        out.extend(struct.pack("<BBBBHHII", canvas.width % 256, canvas.height % 256, 2, 0, hot_x, hot_y,
                               len(blob), offset))
        offset += len(blob)
    for blob in blobs:
        out.extend(blob)
    return bytes(out)


def cursor_resources(images, first_id):
    """The raw resources a resource compiler would make of a .cur file, with image ids chosen by
    the caller: a list of (id, RT_CURSOR bytes) and the RT_GROUP_CURSOR bytes. An image resource is
    its hot spot followed by the DIB; a group entry gives the DIB's doubled height."""
    parts = []
    group = bytearray(struct.pack("<HHH", 0, 2, len(images)))
    for offset, (canvas, (hot_x, hot_y)) in enumerate(images):
        data = struct.pack("<HH", hot_x, hot_y) + icon_image(canvas, 1)
        resource_id = first_id + offset
        parts.append((resource_id, data))
        group.extend(struct.pack("<HHHHIH", canvas.width, canvas.height * 2, 1, 1, len(data), resource_id))
    return parts, bytes(group)
