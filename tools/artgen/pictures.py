"""The pictures artgen can draw: PlugTuner's icons and the plug-in's icon, cursor and bitmaps. To
add one, write a function that returns its images and register it with @picture(name, kind):
  kind "icon":   returns [(canvas, bits), ...], written as <name>.ico, images in that order;
  kind "cursor": returns [(canvas, (hot_x, hot_y)), ...], monochrome, written as <name>.cur;
  kind "bitmap": returns (canvas, bits), written as <name>.bmp with 4, 8 or 24 bits per pixel
                 (transparent pixels become black).
Draw with the pixel operations of canvas.Canvas, pixel art (Canvas.draw_art, from_art), polygons
in unit coordinates for palette icons wanted at several sizes (Shape, render_shapes), or areas
with smooth edges for 32-bit icons (render_alpha).
"""

from canvas import (BLACK, DARK_GREY, LIGHT_GREY, WHITE, Canvas, Shape, circle, from_art, polygon, rect,
                    render_alpha, render_shapes, ring, thick_line, vertical_gradient)

PICTURES = {}
SUFFIXES = {"icon": ".ico", "cursor": ".cur", "bitmap": ".bmp"}


def picture(name, kind):
    if kind not in SUFFIXES:
        raise ValueError(f"unknown picture kind {kind!r}")

    def register(function):
        PICTURES[name] = (kind, function)
        return function
    return register


# ---- The plug-in's icon: a download whose path is bent away into our own tray --------------

# A thick arrow coming in from the left (the browser's way) and turned down into the tray.
_ARROW = [(0.04, 0.06), (0.64, 0.06), (0.64, 0.40), (0.86, 0.40), (0.51, 0.75), (0.16, 0.40),
          (0.38, 0.40), (0.38, 0.30), (0.04, 0.30)]
_TRAY = [(0.04, 0.56), (0.22, 0.56), (0.22, 0.76), (0.80, 0.76), (0.80, 0.56), (0.97, 0.56),
         (0.97, 0.96), (0.04, 0.96)]


def _plugin_icon_image(size, bits):
    outline_px = max(1.0, size / 28)
    if bits >= 8:
        arrow_fill = vertical_gradient((150, 240, 110), (10, 130, 30), 0.05, 0.75)
        tray_fill = vertical_gradient((110, 150, 210), (20, 50, 120), 0.55, 0.96)
    else:
        arrow_fill = (0, 255, 0)
        tray_fill = (0, 0, 255)
    shapes = [Shape(_TRAY, tray_fill, BLACK, outline_px), Shape(_ARROW, arrow_fill, BLACK, outline_px)]
    # 16 colours cannot show blended edges, and at 16x16 blending only blurs: one sample per pixel.
    return render_shapes(shapes, size, samples=4 if bits >= 8 and size > 16 else 1), bits


@picture("plugin-icon", "icon")
def plugin_icon():
    return [_plugin_icon_image(size, bits) for size, bits in ((16, 4), (16, 8), (32, 4), (32, 8), (48, 8))]


# ---- Context-help cursor: an arrow with a question mark beside it ---------------------------

_MONO = {".": None, "X": BLACK, "o": WHITE}


def _with_halo(rows):
    """Black pixel art ('X') grown by one pixel and ringed in white ('o'), so that it stays
    visible on dark backgrounds too."""
    height, width = len(rows) + 2, max(len(line) for line in rows) + 2
    black = {(x + 1, y + 1) for y, line in enumerate(rows) for x, key in enumerate(line) if key == "X"}
    def key(x, y):
        if (x, y) in black:
            return "X"
        near = any((x + dx, y + dy) in black for dx in (-1, 0, 1) for dy in (-1, 0, 1))
        return "o" if near else "."
    return ["".join(key(x, y) for x in range(width)) for y in range(height)]

_ARROW_32 = [
    "X..........",
    "XX.........",
    "XoX........",
    "XooX.......",
    "XoooX......",
    "XooooX.....",
    "XoooooX....",
    "XooooooX...",
    "XoooooooX..",
    "XooooooooX.",
    "XoooooXXXXX",
    "XooXooX....",
    "XoX.XooX...",
    "XX..XooX...",
    "X....XooX..",
    ".....XooX..",
    "......XX...",
]
_QUESTION_32 = [
    "..oooooo..",
    ".oXXXXXXo.",
    "oXXooooXXo",
    "oXXo..oXXo",
    ".oo..oXXXo",
    "....oXXXo.",
    "...oXXXo..",
    "...oXXo...",
    "...oXXo...",
    "....oo....",
    "...oXXo...",
    "...oXXo...",
    "....oo....",
]
_ARROW_16 = [
    "X......",
    "XX.....",
    "XoX....",
    "XooX...",
    "XoooX..",
    "XooooX.",
    "XoooXXX",
    "XoXoX..",
    "XX.XoX.",
    "X..XoX.",
    "....X..",
]
_QUESTION_16 = _with_halo([
    ".XXX.",
    "X...X",
    "....X",
    "...X.",
    "..X..",
    ".....",
    "..X..",
])


@picture("help-cursor", "cursor")
def help_cursor():
    large = Canvas(32, 32)
    large.draw_art(2, 2, _ARROW_32, _MONO)
    large.draw_art(16, 3, _QUESTION_32, _MONO)
    small = Canvas(16, 16)
    small.draw_art(1, 1, _ARROW_16, _MONO)
    small.draw_art(8, 0, _QUESTION_16, _MONO)
    return [(large, (2, 2)), (small, (1, 1))]


# ---- Check boxes, option buttons and check-list marks (16 colours) --------------------------

_TICK_7 = [
    "......X",
    ".....XX",
    "X...XXX",
    "XX.XXX.",
    "XXXXX..",
    ".XXX...",
    "..X....",
]


def _tick(canvas, x, y, colour):
    canvas.draw_art(x, y, _TICK_7, {".": None, "X": colour})


def _sunken_box(canvas, x, y, size, face):
    """A 3-D sunken square with a two-pixel edge."""
    canvas.rect(x, y, size, size, face)
    canvas.frame(x, y, size, size, DARK_GREY, WHITE)
    canvas.frame(x + 1, y + 1, size - 2, size - 2, BLACK, LIGHT_GREY)


def _flat_box(canvas, x, y, size, face):
    canvas.rect(x, y, size, size, face)
    canvas.frame(x, y, size, size, DARK_GREY, DARK_GREY)


_OPTION = [
    "....DDDD....",
    "..DDKKKKDD..",
    ".DKKffffKKL.",
    ".DKffffffLW.",
    "DKffffffffLW",
    "DKffffffffLW",
    "DKffffffffLW",
    "DKffffffffLW",
    ".DKffffffLW.",
    ".DLLffffLLW.",
    "..WWLLLLWW..",
    "....WWWW....",
]
_OPTION_DOT = [".XX.", "XXXX", "XXXX", ".XX."]


def _option(canvas, x, y, face, dot=None):
    canvas.draw_art(x, y, _OPTION, {".": None, "D": DARK_GREY, "K": BLACK, "L": LIGHT_GREY, "W": WHITE,
                                    "f": face})
    if dot is not None:
        canvas.draw_art(x + 4, y + 4, _OPTION_DOT, {".": None, "X": dot})


@picture("check-strip", "bitmap")
def check_strip():
    """5 columns by 3 rows of 14x13 cells: check boxes, option buttons, pressed and flat boxes."""
    canvas = Canvas(70, 39, LIGHT_GREY)

    def cell(column, row):
        return column * 14, row * 13

    boxes = [  # (face, tick colour or None)
        (WHITE, None), (WHITE, BLACK), (LIGHT_GREY, None), (LIGHT_GREY, DARK_GREY), (LIGHT_GREY, BLACK),
    ]
    for column, (face, tick) in enumerate(boxes):
        x, y = cell(column, 0)
        _sunken_box(canvas, x, y, 13, face)
        if tick is not None:
            _tick(canvas, x + 3, y + 3, tick)
    options = [(WHITE, None), (WHITE, BLACK), (LIGHT_GREY, None), (LIGHT_GREY, DARK_GREY), (LIGHT_GREY, BLACK)]
    for column, (face, dot) in enumerate(options):
        x, y = cell(column, 1)
        _option(canvas, x, y, face, dot)
    pressed_and_flat = [
        (_sunken_box, LIGHT_GREY, None), (_sunken_box, LIGHT_GREY, BLACK),
        (_flat_box, WHITE, None), (_flat_box, WHITE, BLACK), (_flat_box, LIGHT_GREY, DARK_GREY),
    ]
    for column, (draw, face, tick) in enumerate(pressed_and_flat):
        x, y = cell(column, 2)
        draw(canvas, x, y, 13, face)
        if tick is not None:
            _tick(canvas, x + 3, y + 3, tick)
    return canvas, 4


@picture("system-menu-button", "bitmap")
def system_menu_button():
    """The raised button of a small window's system menu: a bar, as on a folded menu."""
    canvas = Canvas(12, 10, LIGHT_GREY)
    canvas.frame(0, 0, 12, 10, WHITE, BLACK)
    canvas.frame(1, 1, 10, 8, LIGHT_GREY, DARK_GREY)
    canvas.rect(3, 4, 6, 2, BLACK)
    canvas.hline(4, 6, 6, WHITE)
    return canvas, 4


def _marks(cell_size, box):
    """Three marks side by side: clear, ticked, indeterminate (greyed face, grey tick)."""
    canvas = Canvas(cell_size * 3, cell_size, LIGHT_GREY)
    tick_offset = (cell_size - 7) // 2
    for index, (face, tick) in enumerate([(WHITE, None), (WHITE, BLACK), (LIGHT_GREY, DARK_GREY)]):
        x = index * cell_size
        box(canvas, x, 0, cell_size, face)
        if tick is not None:
            _tick(canvas, x + tick_offset, tick_offset, tick)
    return canvas


@picture("check-marks-3d", "bitmap")
def check_marks_3d():
    return _marks(13, _sunken_box), 4


@picture("check-marks-flat", "bitmap")
def check_marks_flat():
    return _marks(11, _flat_box), 4


# ---- PlugTuner's icons: 32 bits with alpha ---------------------------------------------------

_BLUE = (38, 104, 178)
_LIGHT_BLUE = (120, 178, 232)
_GREEN = (46, 150, 64)
_RED = (196, 48, 40)
_ORANGE = (232, 140, 28)
_GREY = (120, 120, 120)
_PAPER = (250, 250, 246)


# Each draws at the size asked for, in coordinates of that size.
def _globe_with_arrow(size):
    s = size / 32.0
    return render_alpha(size, size, [
        (circle(15 * s, 15 * s, 13.5 * s), _BLUE),
        (circle(15 * s, 15 * s, 12 * s), _LIGHT_BLUE),
        (ring(15 * s, 15 * s, 12 * s, 10.8 * s), _BLUE),
        (rect(14.4 * s, 3 * s, 15.6 * s, 27 * s), _BLUE),
        (rect(3 * s, 14.4 * s, 27 * s, 15.6 * s), _BLUE),
        (ring(15 * s, 15 * s, 6.6 * s, 5.4 * s, 0, 360), _BLUE),
        (rect(19 * s, 14 * s, 27 * s, 24 * s), _GREEN),
        (polygon([(15 * s, 23 * s), (31 * s, 23 * s), (23 * s, 31.5 * s)]), _GREEN),
    ]), 32


def _plug(size):
    s = size / 40.0
    return render_alpha(size, size, [
        (rect(4 * s, 6 * s, 36 * s, 34 * s, 5 * s), _BLUE),
        (rect(6 * s, 8 * s, 34 * s, 32 * s, 4 * s), _LIGHT_BLUE),
        (rect(13 * s, 2 * s, 17 * s, 10 * s), _GREY),
        (rect(23 * s, 2 * s, 27 * s, 10 * s), _GREY),
        (rect(17 * s, 13 * s, 23 * s, 22 * s), WHITE),
        (polygon([(11 * s, 21 * s), (29 * s, 21 * s), (20 * s, 30 * s)]), WHITE),
    ]), 32


def _pages(width, height):
    s = width / 36.0
    return render_alpha(width, height, [
        (rect(8 * s, 2 * s, 34 * s, 38 * s, 1.5 * s), _GREY),
        (rect(9 * s, 3 * s, 33 * s, 37 * s, 1 * s), _PAPER),
        (rect(2 * s, 10 * s, 28 * s, height - 2 * s, 1.5 * s), _GREY),
        (rect(3 * s, 11 * s, 27 * s, height - 3 * s, 1 * s), _PAPER),
        (rect(7 * s, 17 * s, 23 * s, 18.5 * s), _LIGHT_BLUE),
        (rect(7 * s, 22 * s, 21 * s, 23.5 * s), _LIGHT_BLUE),
        (rect(7 * s, 27 * s, 23 * s, 28.5 * s), _LIGHT_BLUE),
        (rect(7 * s, 32 * s, 18 * s, 33.5 * s), _LIGHT_BLUE),
        (circle(22 * s, height - 12 * s, 7 * s), _ORANGE),
        (rect(18 * s, height - 13 * s, 26 * s, height - 11 * s), WHITE),
        (rect(21 * s, height - 16 * s, 23 * s, height - 8 * s), WHITE),
    ]), 32


def _button_picture(layers):
    """A 16 x 16 button picture; `layers` are drawn at s = 1.0."""
    return render_alpha(16, 16, layers), 32


@picture("plugtuner", "icon")
def plugtuner():
    return [_globe_with_arrow(16), _globe_with_arrow(32), _globe_with_arrow(48)]


@picture("header", "icon")
def header():
    return [_globe_with_arrow(32)]


@picture("plug", "icon")
def plug():
    return [_plug(40)]


@picture("pages", "icon")
def pages():
    return [_pages(36, 52)]


@picture("pages-small", "icon")
def pages_small():
    return [_pages(36, 44)]


@picture("add", "icon")
def add():
    return [_button_picture([
        (circle(8, 8, 7.5), _GREEN),
        (rect(4, 7, 12, 9), WHITE),
        (rect(7, 4, 9, 12), WHITE),
    ])]


@picture("set", "icon")
def set_():
    return [_button_picture([
        (thick_line(2.5, 8.5, 6.5, 12.5, 3), _GREEN),
        (thick_line(6.5, 12.5, 13.5, 3.5, 3), _GREEN),
    ])]


@picture("abort", "icon")
def abort():
    return [_button_picture([
        (thick_line(3.5, 3.5, 12.5, 12.5, 3), _RED),
        (thick_line(12.5, 3.5, 3.5, 12.5, 3), _RED),
    ])]


@picture("reset", "icon")
def reset():
    return [_button_picture([
        (ring(8, 8, 6.5, 4, 0, 290), _BLUE),
        (polygon([(9, 0.5), (14.5, 3.5), (9, 7)]), _BLUE),
    ])]


@picture("marker", "icon")
def marker():
    return [(render_alpha(9, 9, [(polygon([(1, 0.5), (8.5, 4.5), (1, 8.5)]), _ORANGE)]), 32)]
