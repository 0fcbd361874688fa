#!/usr/bin/env python3
"""The layer check fails on a bad edge of each kind and on a namespace out of
its folder, added to the real tree through its --add-link, --add-include and
--add-namespace rather than by editing a source.

    test_check_layers.py SOURCE_DIR GRAPHVIZ_DOT
"""
import subprocess
import sys
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name("check_layers.py")

# What is added, and lines the check must print for it.
BAD_EDGES = [
    ("a window library on the command line", ["--add-link", "ardenza_app_lib", "ardenza_cli_lib"],
     {"ardenza_app_lib reaches ardenza_cli_lib", "ardenza-config reaches ardenza_cli_lib"}),
    ("the emulator on the command line", ["--add-link", "ardenza_sim_lib", "ardenza_cli_lib"],
     {"ardenza_sim_lib reaches ardenza_cli_lib", "ardenza_sim_lib reaches CLI11::CLI11"}),
    ("the engine on the board", ["--add-link", "ardenza_station", "ardenza_board"],
     {"ardenza_station reaches ardenza_board"}),
    ("a target without a row", ["--add-link", "ardenza_extra", "ardenza_registers"],
     {"ardenza_extra: a target without a row in docs/architecture.md"}),
    ("records including the station", ["--add-include", "src/records/store/RecordStore.cpp", "station/PortReport.h"],
     {"src/records/store/RecordStore.cpp includes station/PortReport.h"}),
    ("the board including the engine", ["--add-include", "src/board/BoardServer.cpp", "station/JobRunner.h"],
     {"src/board/BoardServer.cpp includes station/JobRunner.h"}),
    ("the emulator including the command line", ["--add-include", "sim/main.cpp", "cli/CommandLine.h"],
     {"sim/main.cpp includes cli/CommandLine.h"}),
    ("the registers in the plain namespace", ["--add-namespace", "src/registers/Catalogue.cpp", "ardenza"],
     {"src/registers/Catalogue.cpp declares ardenza"}),
    ("records defining in the station's namespace",
     ["--add-namespace", "src/records/store/RecordStore.h", "ardenza::station"],
     {"src/records/store/RecordStore.h declares ardenza::station"}),
    ("the emulator in the link's namespace", ["--add-namespace", "sim/main.cpp", "ardenza::link"],
     {"sim/main.cpp declares ardenza::link"}),
    ("a cycle at the bottom", ["--add-link", "ardenza_registers", "ardenza_link"],
     {"ardenza_registers is part of a cycle", "ardenza_link is part of a cycle"}),
]


# Both may reach anything of ours, so only the cycle is wrong.
CYCLE_ALONE = (["--add-link", "ardenza_test_support", "test_cli_commands"],
               {"ardenza_test_support is part of a cycle", "test_cli_commands is part of a cycle"})


def check(*added):
    run = subprocess.run([sys.executable, CHECK, SOURCE_DIR, DOT_FILE, *added], capture_output=True, text=True)
    return run.returncode, set(run.stdout.splitlines()), run.stderr


class CheckLayersTest(unittest.TestCase):
    def test_the_tree_as_it_is_passes(self):
        self.assertEqual(check(), (0, set(), ""))

    def test_each_bad_edge_fails(self):
        for name, added, expected in BAD_EDGES:
            with self.subTest(name):
                code, lines, _ = check(*added)
                self.assertEqual(code, 1)
                self.assertLessEqual(expected, lines)

    def test_a_cycle_alone_is_found(self):
        added, expected = CYCLE_ALONE
        self.assertEqual(check(*added)[:2], (1, expected))


if __name__ == "__main__":
    SOURCE_DIR, DOT_FILE = sys.argv[1:3]
    del sys.argv[1:3]
    sys.exit(0 if unittest.main(exit=False, verbosity=2).result.wasSuccessful() else 1)
