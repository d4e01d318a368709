"""A small raster canvas for build-time artwork: pixels are (r, g, b) tuples, (r, g, b, a) in a
canvas with an alpha channel, or None (transparent).

Three ways to draw: pixel operations for crisp small images (bitmaps, cursors); `render_shapes`
for palette icons, which rasterises outlined polygons given in unit coordinates at any size, so
that one drawing serves 16x16 to 48x48; and `render_alpha` for 32-bit icons, which paints areas
(circle, ring, rect, polygon, thick_line) in pixel coordinates with smooth, partly transparent
edges.
"""

import math

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)

# The 16 colours every display of the target era offers: 16-colour images use only these.
VGA_PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
DARK_GREY = VGA_PALETTE[8]
LIGHT_GREY = VGA_PALETTE[7]


def palette_256():
    """The 16 standard colours, a 6x6x6 colour cube and a grey ramp: 256 entries."""
    levels = [0, 51, 102, 153, 204, 255]
    cube = [(r, g, b) for r in levels for g in levels for b in levels]
    greys = [(v, v, v) for v in range(8, 248, 10)]  # 24 greys between the cube's
    palette = VGA_PALETTE + cube + greys
    assert len(palette) == 256
    return palette


class Canvas:
    def __init__(self, width, height, fill=None):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def get(self, x, y):
        return self.pixels[y][x]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x, y, width, height, colour):
        for row in range(y, y + height):
            for column in range(x, x + width):
                self.set(column, row, colour)

    def hline(self, x, y, length, colour):
        self.rect(x, y, length, 1, colour)

    def vline(self, x, y, length, colour):
        self.rect(x, y, 1, length, colour)

    def frame(self, x, y, width, height, top_left, bottom_right):
        """A one-pixel frame: `top_left` on the top and left edges, `bottom_right` on the others."""
        self.hline(x, y, width, top_left)
        self.vline(x, y, height, top_left)
        self.hline(x, y + height - 1, width, bottom_right)
        self.vline(x + width - 1, y, height, bottom_right)

    def blit(self, other, x, y):
        for row in range(other.height):
            for column in range(other.width):
                colour = other.get(column, row)
                if colour is not None:
                    self.set(x + column, y + row, colour)

    def draw_art(self, x, y, rows, colours):
        """Pixel art: one string per row, each character a key of `colours` (None: leave as is)."""
        for row, line in enumerate(rows):
            for column, key in enumerate(line):
                colour = colours[key]
                if colour is not None:
                    self.set(x + column, y + row, colour)


def from_art(rows, colours):
    """A canvas as large as the pixel art, transparent where the art maps to None."""
    width = max(len(line) for line in rows)
    canvas = Canvas(width, len(rows))
    canvas.draw_art(0, 0, rows, colours)
    return canvas


class Shape:
    """A filled polygon in unit coordinates (0..1 across the image) with an outline.

    `fill` is a colour or a function of the unit (x, y) giving one, for gradients.
    `outline_px` is the outline's width in pixels of the rendered image.
    """

    def __init__(self, points, fill, outline=None, outline_px=1.0):
        self.points = points
        self.fill = fill
        self.outline = outline
        self.outline_px = outline_px

    def colour_at(self, x, y, size):
        if not _inside(self.points, x, y):
            return None
        if self.outline is not None and _edge_distance(self.points, x, y) * size < self.outline_px:
            return self.outline
        return self.fill(x, y) if callable(self.fill) else self.fill


def vertical_gradient(top, bottom, y0=0.0, y1=1.0):
    def colour(_x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
    return colour


def _sampled_pixels(width, height, colour_at, samples):
    """Every pixel's position and the colours `colour_at(x, y)` gives at samples x samples points
    spread over it (pixel coordinates; None, a miss, is left out)."""
    step = 1.0 / samples
    for py in range(height):
        for px in range(width):
            hits = []
            for sy in range(samples):
                for sx in range(samples):
                    colour = colour_at(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    if colour is not None:
                        hits.append(colour)
            yield px, py, hits


def _mean(colours):
    return tuple(round(sum(c[i] for c in colours) / len(colours)) for i in range(3))


def render_shapes(shapes, size, samples=4):
    """Rasterises `shapes` (later ones on top) into a size x size canvas. A pixel is opaque when
    at least half of its samples hit a shape; its colour is the mean of the hit samples, so
    edges between shapes are smoothed while the outer edge stays crisp for a 1-bit mask."""
    def colour_at(x, y):
        for shape in reversed(shapes):
            colour = shape.colour_at(x / size, y / size, size)
            if colour is not None:
                return colour
        return None

    canvas = Canvas(size, size)
    for px, py, hits in _sampled_pixels(size, size, colour_at, samples):
        if len(hits) * 2 >= samples * samples:
            canvas.set(px, py, _mean(hits))
    return canvas


def render_alpha(width, height, layers, samples=4):
    """Paints `layers`, (area, colour) pairs in pixel coordinates with later ones on top, into a
    canvas of (r, g, b, a) pixels: the colour is the mean of the hit samples, the alpha the share
    of samples hit; a pixel no sample hits stays None."""
    def colour_at(x, y):
        for area, colour in reversed(layers):
            if area(x, y):
                return colour
        return None

    canvas = Canvas(width, height)
    for px, py, hits in _sampled_pixels(width, height, colour_at, samples):
        if hits:
            canvas.set(px, py, _mean(hits) + (round(255 * len(hits) / (samples * samples)),))
    return canvas


# Areas for render_alpha: functions (x, y) -> bool.
def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, outer, inner, start_deg=0, end_deg=360):
    """Between the two radii, from `start_deg` to `end_deg` counter-clockwise from 3 o'clock."""
    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not inner * inner <= d2 <= outer * outer:
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return start_deg <= angle <= end_deg
    return inside


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if radius <= 0:
            return True
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def polygon(points):
    return lambda x, y: _inside(points, x, y)


def thick_line(x0, y0, x1, y1, width):
    """A stroke with round ends."""
    length = math.hypot(x1 - x0, y1 - y0)
    ux, uy = (x1 - x0) / length, (y1 - y0) / length

    def inside(x, y):
        t = (x - x0) * ux + (y - y0) * uy
        t = min(max(t, 0.0), length)
        px, py = x0 + t * ux, y0 + t * uy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def nearest_index(colour, palette):
    return min(range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(colour, palette[i])))


def _inside(points, x, y):
    inside = False
    count = len(points)
    for i in range(count):
        (x1, y1), (x2, y2) = points[i], points[(i + 1) % count]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def _edge_distance(points, x, y):
    best = math.inf
    count = len(points)
    for i in range(count):
        (x1, y1), (x2, y2) = points[i], points[(i + 1) % count]
        dx, dy = x2 - x1, y2 - y1
        length2 = dx * dx + dy * dy
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / length2))
        best = min(best, math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)))
    return best
