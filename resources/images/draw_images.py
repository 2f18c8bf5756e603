#!/usr/bin/env python3
"""Draws the tree image strip and the program icon: XPM files for the window, and the desktop
icon as SVG and as PNG files in the sizes of the hicolor icon theme.

    python3 draw_images.py           writes tree_images.xpm, icon32.xpm, icon16.xpm, valdex4.svg
                                     and valdex4-16.png ... valdex4-256.png here
    python3 draw_images.py --check   fails when the files here differ from what it draws

The drawn files are committed too, so the build needs no Python. Edit the pictures here and run
the script again.
"""

import math
import pathlib
import struct
import sys
import zlib

HERE = pathlib.Path(__file__).resolve().parent

# One character per colour in the XPM files. White is the tree images' transparent colour.
PALETTE = {
    " ": "None",
    "w": "#FFFFFF",
    "k": "#000000",
    "g": "#808080",
    "s": "#C0C0C0",
    "B": "#5C3317",  # door frame
    "b": "#A0642D",  # door
    "l": "#C8894B",  # door panels
    "y": "#FFD700",  # door knob
    "r": "#E00000",
    "G": "#007A33",
    "e": "#00A651",
    "Y": "#A07800",
    "o": "#F0B800",
    "R": "#900000",
    "O": "#FF8000",
    "d": "#003000",  # counter display
    "n": "#40FF40",  # counter digits
}

TREE_SIZE = (26, 20)


class Canvas:
    def __init__(self, width, height, ground):
        self.width = width
        self.height = height
        self.rows = [[ground] * width for _ in range(height)]

    def dot(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        """Fills the rectangle from x0,y0 to x1,y1, both corners included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        self.fill(x0, y0, x1, y0, colour)
        self.fill(x0, y1, x1, y1, colour)
        self.fill(x0, y0, x0, y1, colour)
        self.fill(x1, y0, x1, y1, colour)

    def line(self, x0, y0, x1, y1, colour):
        """A straight line by Bresenham's method, both ends included."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        step_x, step_y = (1 if x1 > x0 else -1), (1 if y1 > y0 else -1)
        error = dx + dy
        while True:
            self.dot(x0, y0, colour)
            if (x0, y0) == (x1, y1):
                return
            twice = 2 * error
            if twice >= dy:
                error += dy
                x0 += step_x
            if twice <= dx:
                error += dx
                y0 += step_y

    def paste(self, other, left, top):
        for y, row in enumerate(other.rows):
            for x, colour in enumerate(row):
                self.dot(left + x, top + y, colour)


def tree_cell():
    return Canvas(*TREE_SIZE, "w")


def draw_door(canvas, left, top, height=18):
    """A panelled door 10 pixels wide with its knob on the right."""
    right, bottom = left + 9, top + height - 1
    canvas.fill(left, top, right, bottom, "b")
    canvas.frame(left, top, right, bottom, "B")
    middle = top + height // 2
    canvas.frame(left + 2, top + 2, right - 2, middle - 2, "l")
    canvas.frame(left + 2, middle + 1, right - 2, bottom - 2, "l")
    canvas.fill(right - 2, middle - 1, right - 2, middle, "y")


def building():
    """The root item: the outline of a store with its door and two windows."""
    cell = tree_cell()
    cell.line(1, 8, 12, 1, "k")
    cell.line(13, 1, 24, 8, "k")
    cell.fill(1, 8, 24, 8, "k")
    cell.fill(3, 8, 3, 18, "k")
    cell.fill(22, 8, 22, 18, "k")
    cell.fill(3, 18, 22, 18, "k")
    cell.frame(10, 12, 15, 18, "k")
    cell.frame(5, 11, 8, 14, "k")
    cell.frame(17, 11, 20, 14, "k")
    return cell


def door():
    cell = tree_cell()
    draw_door(cell, 8, 1)
    return cell


def door_with_exclamation_mark():
    cell = tree_cell()
    draw_door(cell, 3, 1)
    cell.fill(18, 2, 20, 11, "r")
    cell.fill(19, 12, 19, 13, "r")
    cell.fill(18, 16, 20, 18, "r")
    return cell


def door_with_arrow():
    cell = tree_cell()
    draw_door(cell, 3, 1)
    cell.fill(14, 8, 19, 11, "O")
    for step in range(5):
        cell.fill(20 + step, 5 + step, 20 + step, 14 - step, "O")
    return cell


def outlined(cell, inside, fill, edge):
    """Fills the pixels for which inside(x, y) holds; those next to an outside pixel get the edge
    colour."""
    for y in range(cell.height):
        for x in range(cell.width):
            if not inside(x, y):
                continue
            neighbours = ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1))
            on_edge = any(not inside(*near) for near in neighbours)
            cell.dot(x, y, edge if on_edge else fill)


# The message marks are centred on the cell: pixel centres stand at x + 0.5, y + 0.5.
CENTRE_X, CENTRE_Y = TREE_SIZE[0] / 2, TREE_SIZE[1] / 2


def information_mark():
    """A white "i" in a green circle."""
    cell = tree_cell()

    def inside(x, y):
        return (x + 0.5 - CENTRE_X) ** 2 + (y + 0.5 - CENTRE_Y) ** 2 <= 10.0**2

    outlined(cell, inside, "e", "G")
    cell.fill(12, 3, 13, 4, "w")
    cell.fill(11, 7, 13, 7, "w")
    cell.fill(12, 8, 13, 14, "w")
    cell.fill(11, 15, 14, 15, "w")
    return cell


def warning_mark():
    """A white "!" in a gold triangle standing on its base."""
    cell = tree_cell()

    def inside(x, y):
        reach = y * 12 // 19
        return 0 <= y < TREE_SIZE[1] and 12 - reach <= x <= 13 + reach

    outlined(cell, inside, "o", "Y")
    cell.fill(12, 6, 13, 13, "w")
    cell.fill(12, 16, 13, 17, "w")
    return cell


def error_mark():
    """A white "x" on a red octagon, the shape of a stop sign."""
    cell = tree_cell()

    def inside(x, y):
        across, down = abs(x + 0.5 - CENTRE_X), abs(y + 0.5 - CENTRE_Y)
        return across <= 10 and down <= 10 and across + down <= 14

    outlined(cell, inside, "r", "R")
    for offset in (0, 1):
        cell.line(8 + offset, 5, 16 + offset, 14, "w")
        cell.line(16 + offset, 5, 8 + offset, 14, "w")
    return cell


def tree_images():
    cells = [
        building(),
        door(),
        door_with_exclamation_mark(),
        information_mark(),
        warning_mark(),
        error_mark(),
        door_with_arrow(),
    ]
    strip = Canvas(TREE_SIZE[0] * len(cells), TREE_SIZE[1], "w")
    for index, cell in enumerate(cells):
        strip.paste(cell, index * TREE_SIZE[0], 0)
    return strip


def counter_digit(canvas, left, top, segments, width=4, height=6):
    """One seven-segment digit; segments names the lit ones, a to g as on a display."""
    right, bottom, middle = left + width - 1, top + height - 1, top + (height - 1) // 2
    bars = {
        "a": (left, top, right, top),
        "b": (right, top, right, middle),
        "c": (right, middle, right, bottom),
        "d": (left, bottom, right, bottom),
        "e": (left, middle, left, bottom),
        "f": (left, top, left, middle),
        "g": (left, middle, right, middle),
    }
    for name in segments:
        canvas.fill(*bars[name], "n")


def icon32():
    """A door with a counter over it and an arrow of people walking in."""
    icon = Canvas(32, 32, " ")
    icon.fill(1, 11, 20, 31, "s")
    icon.frame(1, 11, 20, 31, "g")
    draw_door(icon, 5, 13, height=19)
    icon.fill(0, 0, 17, 9, "k")
    icon.fill(1, 1, 16, 8, "d")
    counter_digit(icon, 3, 2, "bc")
    counter_digit(icon, 10, 2, "abged")
    icon.fill(24, 19, 31, 23, "O")
    for step in range(6):
        icon.fill(23 - step, 15 + step, 23 - step, 27 - step, "O")
    return icon


def icon16():
    icon = Canvas(16, 16, " ")
    icon.fill(0, 5, 9, 15, "s")
    icon.frame(0, 5, 9, 15, "g")
    icon.fill(2, 7, 7, 15, "b")
    icon.frame(2, 7, 7, 15, "B")
    icon.dot(6, 11, "y")
    icon.fill(0, 0, 8, 4, "k")
    icon.fill(1, 1, 7, 3, "d")
    icon.fill(2, 2, 6, 2, "n")
    icon.fill(13, 9, 15, 11, "O")
    for step in range(4):
        icon.fill(12 - step, 7 + step, 12 - step, 13 - step, "O")
    return icon


# The desktop icon, the same picture as icon32 as shapes on a 32-unit square, each painted over
# those before it: rectangles given by their left, top, right and bottom edges, and polygons by
# their corners.
ICON_UNITS = 32
ICON_SHAPES = [
    ("rect", (1, 11, 21, 32), "g"),  # the wall
    ("rect", (2, 12, 20, 31), "s"),
    ("rect", (5, 13, 15, 32), "B"),  # the door
    ("rect", (6, 14, 14, 31), "b"),
    ("rect", (7, 15, 13, 21), "l"),
    ("rect", (8, 16, 12, 20), "b"),
    ("rect", (7, 23, 13, 30), "l"),
    ("rect", (8, 24, 12, 29), "b"),
    ("rect", (12, 21, 13, 23), "y"),
    ("rect", (0, 0, 18, 10), "k"),  # the counter and its display, reading 12
    ("rect", (1, 1, 17, 9), "d"),
    ("rect", (6, 2, 7, 8), "n"),
    ("rect", (10, 2, 14, 3), "n"),
    ("rect", (13, 2, 14, 5), "n"),
    ("rect", (10, 4, 14, 5), "n"),
    ("rect", (10, 4, 11, 8), "n"),
    ("rect", (10, 7, 14, 8), "n"),
    ("rect", (24, 19, 32, 24), "O"),  # the arrow of people walking in
    ("polygon", ((24, 14.5), (24, 28.5), (17, 21.5)), "O"),
]


def stepped_arrow_head(tip, middle, steps, key):
    """An arrow head pointing left, as columns of whole pixels: the tip's column two pixels high
    around the line y = middle, each further column one pixel longer at both ends."""
    return [
        ("rect", (tip + i, middle - 1 - i, tip + i + 1, middle + 1 + i), key) for i in range(steps)
    ]


# The same picture drawn for 24 and for 22 pixels on whole pixels, so that no edge is blurred
# across two of them as when the 32-unit picture is scaled; the arrow head is a staircase. The
# door's panels are solid at 22 pixels, where a frame around them would fill them.
ICON_SHAPES_24 = [
    ("rect", (1, 10, 17, 24), "g"),  # the wall
    ("rect", (2, 11, 16, 23), "s"),
    ("rect", (4, 12, 12, 24), "B"),  # the door
    ("rect", (5, 13, 11, 23), "b"),
    ("rect", (6, 14, 10, 17), "l"),
    ("rect", (7, 15, 9, 16), "b"),
    ("rect", (6, 19, 10, 22), "l"),
    ("rect", (7, 20, 9, 21), "b"),
    ("rect", (10, 17, 11, 19), "y"),
    ("rect", (0, 0, 14, 9), "k"),  # the counter and its display, reading 12
    ("rect", (1, 1, 13, 8), "d"),
    ("rect", (4, 2, 5, 7), "n"),
    ("rect", (7, 2, 10, 3), "n"),
    ("rect", (9, 2, 10, 5), "n"),
    ("rect", (7, 4, 10, 5), "n"),
    ("rect", (7, 4, 8, 7), "n"),
    ("rect", (7, 6, 10, 7), "n"),
    ("rect", (19, 14, 24, 18), "O"),  # the arrow of people walking in
    *stepped_arrow_head(13, 16, 6, "O"),
]
ICON_SHAPES_22 = [
    ("rect", (1, 10, 16, 22), "g"),  # the wall
    ("rect", (2, 11, 15, 21), "s"),
    ("rect", (4, 12, 11, 22), "B"),  # the door
    ("rect", (5, 13, 10, 21), "b"),
    ("rect", (6, 14, 9, 16), "l"),
    ("rect", (6, 18, 9, 20), "l"),
    ("rect", (9, 16, 10, 18), "y"),
    ("rect", (0, 0, 13, 9), "k"),  # the counter and its display, reading 12
    ("rect", (1, 1, 12, 8), "d"),
    ("rect", (4, 2, 5, 7), "n"),
    ("rect", (6, 2, 9, 3), "n"),
    ("rect", (8, 2, 9, 5), "n"),
    ("rect", (6, 4, 9, 5), "n"),
    ("rect", (6, 4, 7, 7), "n"),
    ("rect", (6, 6, 9, 7), "n"),
    ("rect", (18, 13, 22, 17), "O"),  # the arrow of people walking in
    *stepped_arrow_head(12, 15, 6, "O"),
]
PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# Each side of a pixel is sampled this often where a slanted edge may cross it.
SAMPLES = 4


def rgb(key):
    colour = PALETTE[key]
    return tuple(int(colour[i : i + 2], 16) / 255 for i in (1, 3, 5))


def icon_svg():
    lines = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}" '
        'viewBox="0 0 {0} {0}">'.format(ICON_UNITS)
    ]
    for kind, where, key in ICON_SHAPES:
        if kind == "rect":
            left, top, right, bottom = where
            lines.append(
                f'  <rect x="{left}" y="{top}" width="{right - left}" height="{bottom - top}" '
                f'fill="{PALETTE[key]}"/>'
            )
        else:
            corners = " ".join(f"{x},{y}" for x, y in where)
            lines.append(f'  <polygon points="{corners}" fill="{PALETTE[key]}"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


class Picture:
    """Premultiplied red, green, blue and alpha per pixel, painted over with partial cover."""

    def __init__(self, size):
        self.size = size
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    def cover(self, x, y, part, colour):
        pixel = self.pixels[y * self.size + x]
        keep = 1 - part
        for channel in range(3):
            pixel[channel] = colour[channel] * part + pixel[channel] * keep
        pixel[3] = part + pixel[3] * keep

    def rect(self, left, top, right, bottom, colour):
        """The area of the rectangle in each pixel it touches is that pixel's cover."""
        for y in range(math.floor(top), min(self.size, math.ceil(bottom))):
            down = min(bottom, y + 1) - max(top, y)
            for x in range(math.floor(left), min(self.size, math.ceil(right))):
                across = min(right, x + 1) - max(left, x)
                if across > 0 and down > 0:
                    self.cover(x, y, across * down, colour)

    def polygon(self, corners, colour):
        """The share of samples inside the polygon is each pixel's cover."""
        xs, ys = [x for x, _ in corners], [y for _, y in corners]
        for y in range(max(0, math.floor(min(ys))), min(self.size, math.ceil(max(ys)))):
            for x in range(max(0, math.floor(min(xs))), min(self.size, math.ceil(max(xs)))):
                inside = sum(
                    contains(corners, x + (i + 0.5) / SAMPLES, y + (j + 0.5) / SAMPLES)
                    for i in range(SAMPLES)
                    for j in range(SAMPLES)
                )
                if inside:
                    self.cover(x, y, inside / SAMPLES**2, colour)

    def rows(self):
        """Rows of 8-bit red, green, blue and alpha, not premultiplied."""
        for y in range(self.size):
            row = bytearray()
            for pixel in self.pixels[y * self.size : (y + 1) * self.size]:
                alpha = pixel[3]
                colour = [pixel[c] / alpha if alpha else 0.0 for c in range(3)] + [alpha]
                row += bytes(round(min(1.0, value) * 255) for value in colour)
            yield bytes(row)


def contains(corners, x, y):
    """Whether x, y lies inside the polygon, by counting the edges crossed to its left."""
    inside = False
    for (x0, y0), (x1, y1) in zip(corners, corners[1:] + corners[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def icon_picture(size, shapes=ICON_SHAPES, units=ICON_UNITS):
    """The shapes, drawn on a square of `units`, painted on `size` pixels."""
    picture = Picture(size)
    scale = size / units
    for kind, where, key in shapes:
        if kind == "rect":
            picture.rect(*(edge * scale for edge in where), rgb(key))
        else:
            picture.polygon(tuple((x * scale, y * scale) for x, y in where), rgb(key))
    return list(picture.rows())


def canvas_rows(canvas):
    """A pixel canvas as rows of 8-bit red, green, blue and alpha; "None" is transparent."""
    rows = []
    for row in canvas.rows:
        line = bytearray()
        for key in row:
            if PALETTE[key] == "None":
                line += bytes(4)
            else:
                line += bytes(round(c * 255) for c in rgb(key)) + b"\xff"
        rows.append(bytes(line))
    return rows


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_parts(rows):
    """The header and the filtered pixel data of an 8-bit RGBA PNG."""
    header = struct.pack(">IIBBBBB", len(rows[0]) // 4, len(rows), 8, 6, 0, 0, 0)
    return header, b"".join(b"\0" + row for row in rows)


def to_png(rows):
    header, data = png_parts(rows)
    return (
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", header)
        + png_chunk(b"IDAT", zlib.compress(data, 9))
        + png_chunk(b"IEND", b"")
    )


def same_png(path, rows):
    """Whether the PNG file holds these pixels. The pixels are compared, not the bytes, which
    differ with the zlib that compressed them."""
    data = path.read_bytes()
    at, header, compressed = 8, None, b""
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            compressed += body
        at += 12 + length
    try:
        return (header, zlib.decompress(compressed)) == png_parts(rows)
    except zlib.error:
        return False


def icon_png_rows():
    """The PNG icon of each size, each drawn on whole pixels: 16 is the hand-drawn icon16, 22 and
    24 their own pictures, 48 the 24-pixel one at twice its size, and the others the 32-unit
    picture at whole multiples of it."""
    drawn = {
        16: canvas_rows(icon16()),
        22: icon_picture(22, ICON_SHAPES_22, 22),
        24: icon_picture(24, ICON_SHAPES_24, 24),
        48: icon_picture(48, ICON_SHAPES_24, 24),
    }
    return {size: drawn.get(size) or icon_picture(size) for size in PNG_SIZES}


def to_xpm(canvas, name):
    used = sorted({colour for row in canvas.rows for colour in row})
    lines = [
        "/* XPM */",
        f"static const char *{name}[] = {{",
        f'"{canvas.width} {canvas.height} {len(used)} 1",',
    ]
    lines += [f'"{key} c {PALETTE[key]}",' for key in used]
    lines += [f'"{"".join(row)}",' for row in canvas.rows]
    lines[-1] = lines[-1].rstrip(",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def drawings():
    return {
        "tree_images.xpm": to_xpm(tree_images(), "tree_images"),
        "icon32.xpm": to_xpm(icon32(), "icon32"),
        "icon16.xpm": to_xpm(icon16(), "icon16"),
        "valdex4.svg": icon_svg(),
    }


def main(arguments):
    checking = "--check" in arguments
    stale = []
    for file_name, text in drawings().items():
        path = HERE / file_name
        if checking:
            if not path.exists() or path.read_text() != text:
                stale.append(file_name)
        else:
            path.write_text(text)
    for size, rows in icon_png_rows().items():
        path = HERE / f"valdex4-{size}.png"
        if checking:
            if not path.exists() or not same_png(path, rows):
                stale.append(path.name)
        else:
            path.write_bytes(to_png(rows))
    if stale:
        print("not what draw_images.py draws; run it again:", ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
