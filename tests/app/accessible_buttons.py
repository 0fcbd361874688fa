"""Prints the names of an application's push buttons as the accessibility
tree (AT-SPI) gives them to a screen reader, as one JSON array; prints
nothing while no application of that name is registered."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def push_button_names(node):
    names = []
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is None:
            continue
        if child.get_role() == Atspi.Role.PUSH_BUTTON:
            names.append(child.get_name())
        names += push_button_names(child)
    return names


def main(application):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(index)
        if child is not None and child.get_name() == application:
            print(json.dumps(push_button_names(child)))
            return


if __name__ == "__main__":
    main(sys.argv[1])
