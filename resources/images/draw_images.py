#!/usr/bin/env python3
"""Draws the tree image strip and the program icon as XPM files.

    python3 draw_images.py           writes tree_images.xpm, icon32.xpm and icon16.xpm here
    python3 draw_images.py --check   fails when the files here differ from what it draws

The XPM files are committed too, so the build needs no Python. Edit the pictures here and run
the script again.
"""

import pathlib
import sys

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


def information_diamond(fill, edge):
    """A diamond with a white "i", in the colour of the message's weight."""
    cell = tree_cell()
    for y in range(20):
        reach = min(y, 19 - y)
        cell.fill(12 - reach, y, 13 + reach, y, fill)
        cell.dot(12 - reach, y, edge)
        cell.dot(13 + reach, y, edge)
    cell.fill(12, 0, 13, 0, edge)
    cell.fill(12, 19, 13, 19, edge)
    cell.fill(12, 4, 13, 5, "w")
    cell.fill(11, 8, 13, 8, "w")
    cell.fill(12, 9, 13, 14, "w")
    cell.fill(11, 15, 14, 15, "w")
    return cell


def tree_images():
    cells = [
        building(),
        door(),
        door_with_exclamation_mark(),
        information_diamond("e", "G"),
        information_diamond("o", "Y"),
        information_diamond("r", "R"),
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
    }


def main(arguments):
    stale = []
    for file_name, text in drawings().items():
        path = HERE / file_name
        if "--check" in arguments:
            if not path.exists() or path.read_text() != text:
                stale.append(file_name)
        else:
            path.write_text(text)
    if stale:
        print("not what draw_images.py draws; run it again:", ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
