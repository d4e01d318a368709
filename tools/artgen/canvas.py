"""A small raster canvas for build-time artwork: pixels are (r, g, b) tuples or None (transparent).

Two ways to draw: pixel operations for crisp small images (bitmaps, cursors), and `render_shapes`
for icons, which rasterises polygons given in unit coordinates at any size, so that one drawing
serves 16x16 to 48x48.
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


def render_shapes(shapes, size, samples=4):
    """Rasterises `shapes` (later ones on top) into a size x size canvas. A pixel is opaque when
    at least half of its samples hit a shape; its colour is the mean of the hit samples, so
    edges between shapes are smoothed while the outer edge stays crisp for a 1-bit mask."""
    canvas = Canvas(size, size)
    step = 1.0 / samples
    for py in range(size):
        for px in range(size):
            hits = []
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) * step) / size
                    y = (py + (sy + 0.5) * step) / size
                    for shape in reversed(shapes):
                        colour = shape.colour_at(x, y, size)
                        if colour is not None:
                            hits.append(colour)
                            break
            if len(hits) * 2 >= samples * samples:
                canvas.set(px, py, tuple(round(sum(c[i] for c in hits) / len(hits)) for i in range(3)))
    return canvas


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
