"""Presses an application's push button through the accessibility tree
(AT-SPI), as a screen reader would; exits 1 while there is no such button.

    press_button.py APPLICATION BUTTON_NAME
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def button(node, name):
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is None:
            continue
        if child.get_role() == Atspi.Role.PUSH_BUTTON and child.get_name() == name:
            return child
        found = button(child, name)
        if found is not None:
            return found
    return None


def main(application, name):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(index)
        if child is not None and child.get_name() == application:
            found = button(child, name)
            if found is not None:
                return 0 if found.get_action_iface().do_action(0) else 1
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
