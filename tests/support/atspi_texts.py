#!/usr/bin/python3
"""Prints the texts of the labels in the windows of the program with the
given process id, as the accessibility bus reports them: what a message box
tells the user.
   atspi_texts.py PID"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def labels(accessible):
    try:
        role = accessible.get_role_name()
        count = accessible.get_child_count()
    except Exception:
        return
    if role == "label":
        yield accessible
    for i in range(count):
        child = accessible.get_child_at_index(i)
        if child is not None:
            yield from labels(child)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    found = False
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for label in labels(app):
            text = label.get_name()
            if not text:
                try:
                    text = label.get_text(0, -1)
                except Exception:
                    text = ""
            if text:
                print(text)
                found = True
    return 0 if found else 1


if __name__ == "__main__":
    sys.exit(main())
