#!/usr/bin/env python3
"""The rules of doc_examples.py on small documents of their own: elisions
match what they stand for and nothing else, ^C ends a command, marks are
checked, and a failure names the document's line.

Usage: doc_examples_test.py PATH/TO/sensorctl
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import doc_examples  # noqa: E402

PROGRAM = None


def shown(*lines):
    return [(10 + i, line) for i, line in enumerate(lines)]


class Matching(unittest.TestCase):
    def test_text(self):
        cases = [  # shown lines, actual output, matches
            (["a", "b"], "a\nb\n", True),
            (["a", "b"], "a\nb\nc\n", False),
            (["a", "...", "d"], "a\nb\nc\nd\n", True),
            (["a", "...", "d"], "a\nd\n", True),
            (["a", "...", "d"], "a\nb\n", False),
            (["x ... z"], "x y y z\n", True),
            (["x ... z"], "x y\nz\n", False),     # in a line, not across lines
            (["brightness 60"], "brightness 60   \n", True),  # trailing blanks
            (["start", "^C", "end"], "start\n\nend\n", True),
            (["start", "^C", "end"], "start\nend\n", True),
            (["start", "^C", "end"], "start\nmore\nend\n", False),
        ]
        block = doc_examples.Block("DOC.md", 9)
        for lines, actual, matches in cases:
            command = doc_examples.Command(9, "cmd")
            message = doc_examples.compare(block, command, shown(*lines), actual)
            self.assertEqual(message is None, matches, (lines, actual, message))

    def test_json(self):
        cases = [
            (['{"a":1,', ' "b":[1, 2]}'], '{"a":1,"b":[1,2]}\n', True),
            (['{"a":1,...}'], '{"a":1,"b":{"c":2}}', True),
            (['{"a":...,"c":3}'], '{"a":1,"b":2,"c":3}', True),
            (['{"a":...,"c":3}'], '{"a":1,"b":2,"c":4}', False),
            (['{"a":1}'], '{"a":1,"b":2}', False),
            (['{"a":"x y"}'], '{"a":"xy"}', False),   # blanks inside strings count
            (['{"a":[...]}', ], '{"a":[]}', True),
        ]
        block = doc_examples.Block("DOC.md", 9)
        for lines, actual, matches in cases:
            command = doc_examples.Command(9, "cmd")
            message = doc_examples.compare(block, command, shown(*lines), actual)
            self.assertEqual(message is None, matches, (lines, actual, message))


class Documents(unittest.TestCase):
    def run_doc(self, text):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "DOC.md")
            with open(path, "w") as f:
                f.write(textwrap.dedent(text))
            run = subprocess.run([sys.executable, os.path.join(HERE, "doc_examples.py"), "--program", PROGRAM, path],
                                 capture_output=True, text=True, timeout=300)
            return run.returncode, run.stdout + run.stderr

    def test_a_true_document_holds(self):
        status, out = self.run_doc("""\
            Text.

            ```console
            $ V=-Hx:y
            ```

            <!-- doc-test: env GREETING=hello -->
            ```console
            $ echo "$GREETING $V"; echo ignored >/dev/null
            hello -Hx:y
            $ (echo started; sleep 60)
            started
            ^C
            $ sensorctl get brightness
            SETTING     KEY  VALUE  LABEL
            brightness  34   50     Brightness
            ```

            <!-- doc-test: skip 'false': it cannot run here -->
            ```console
            $ false
            $ ls "$XDG_STATE_HOME" | wc -l
            0
            $ sensorctl set brightness=70 >/dev/null && ls "$XDG_STATE_HOME/sensorctl"
            box
            ```
            """)
        self.assertEqual(status, 0, out)
        self.assertIn("skipped `$ false`: it cannot run here", out)

    def test_a_difference_names_the_line(self):
        status, out = self.run_doc("""\
            ```console
            $ printf 'a\\nb\\n'
            a
            c
            ```
            """)
        self.assertEqual(status, 1, out)
        self.assertRegex(out, r"DOC\.md:2: `\$ printf")
        self.assertRegex(out, r"first difference at \S*DOC\.md:4\n")

    def test_a_failure_not_shown_fails(self):
        status, out = self.run_doc("""\
            ```console
            $ sensorctl set brightness=150
            ```
            """)
        self.assertEqual(status, 1, out)
        self.assertIn("failed (exit status 2)", out)

    def test_marks_are_checked(self):
        for mark, error in [("skip 'nowhere': why", "no command of the block holds"),
                            ("frobnicate", "unknown doc-test mark")]:
            status, out = self.run_doc("<!-- doc-test: %s -->\n```console\n$ true\n```\n" % mark)
            self.assertEqual(status, 1, out)
            self.assertIn(error, out)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
