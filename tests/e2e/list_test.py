"""The page chooser makes the list of the page's tips after printing the
description, in static mode too: a window size below 1 fails there."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture  # noqa: E402

TAR_DESC = (
    b"Archiving utility.\n"
    b"Often combined with a compression method, such as gzip or bzip2.\n"
)


class ListSizeTest(unittest.TestCase):
    def test_line_size_below_one_fails_after_the_description(self):
        cases = [
            ("0", [], b"list size 0 must be greater than 0"),
            ("0", ["--static"], b"list size 0 must be greater than 0"),
            ("-3", ["-s"], b"list size -3 must be greater than 0"),
        ]
        with fixture.TempHome() as home:
            for size, flags, error in cases:
                with self.subTest(size=size, flags=flags):
                    r = fixture.run_vesk(flags + ["tar"], home, VESK_LINESIZE=size)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertEqual(r.stdout, TAR_DESC)  # and no tip
                    self.assertEqual(r.stderr, b"could not create list: " + error + b"\n")


if __name__ == "__main__":
    unittest.main()
