#!/usr/bin/python3
"""Prints "x y width height" of a push button of the program with the given
process id, as the accessibility bus reports it: a named button laid out on
the screen, not one of the window's own title-bar buttons.
   atspi_button.py PID"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TITLE_BAR = {"Minimize", "Maximize", "Close"}


def buttons(accessible):
    try:
        role = accessible.get_role_name()
        count = accessible.get_child_count()
    except Exception:
        return
    if role == "push button":
        yield accessible
    for i in range(count):
        child = accessible.get_child_at_index(i)
        if child is not None:
            yield from buttons(child)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for button in buttons(app):
            name = button.get_name()
            box = button.get_extents(Atspi.CoordType.SCREEN)
            if name and name not in TITLE_BAR and box.width > 20 and box.height > 10 and box.x >= 0 and box.y >= 0:
                print(box.x, box.y, box.width, box.height)
                return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
