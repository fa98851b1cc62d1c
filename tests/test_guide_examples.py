"""Every example of the guide and the README whose output they show, run with the built
traincmp-cli: the lines shown are the lines it prints, in order ("..." standing for lines left out)."""
import os
import shlex
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
DOCUMENTS = [SOURCE / "docs" / "traincmp-cli.md", SOURCE / "README.md"]
CLI = os.environ.get("TRAINCMP_CLI", "")


def examples(path):
    """(line number, command, lines shown) of each code block that starts with "$ traincmp-cli"."""
    found = []
    lines = path.read_text(encoding="utf-8").split("\n")
    i = 0
    while i < len(lines):
        if lines[i].startswith("```") and i + 1 < len(lines) and lines[i + 1].startswith("$ traincmp-cli "):
            start = i + 1
            end = start + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            found.append((start + 1, lines[start][2:], lines[start + 1:end]))
            i = end
        i += 1
    return found


def segments(shown):
    """The runs of lines between "..." lines."""
    parts, current = [], []
    for line in shown:
        if line.strip() == "...":
            parts.append(current)
            current = []
        else:
            current.append(line)
    parts.append(current)
    return [p for p in parts if p]


class TestGuideExamples(unittest.TestCase):
    def test_every_example_prints_what_is_shown(self):
        self.assertTrue(os.path.exists(CLI), "TRAINCMP_CLI names the built traincmp-cli")
        cases = [(path, *example) for path in DOCUMENTS for example in examples(path)]
        self.assertTrue(cases, "the guide shows examples")
        for path, number, command, shown in cases:
            with self.subTest(f"{path.name}:{number}: {command}"):
                arguments = shlex.split(command)[1:]
                with tempfile.TemporaryDirectory() as folder:
                    done = subprocess.run([CLI] + arguments, cwd=folder, capture_output=True, text=True,
                                          env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=600)
                self.assertEqual(done.returncode, 0, done.stderr)
                printed = done.stdout.rstrip("\n").split("\n")
                at = 0
                for part in segments(shown):
                    # Each run of shown lines is in the output, after the one before it.
                    while at <= len(printed) - len(part) and printed[at:at + len(part)] != part:
                        at += 1
                    self.assertLessEqual(at, len(printed) - len(part),
                                         f"{path.name}:{number}: not printed as shown:\n" + "\n".join(part[:5]))
                    at += len(part)
                # Without "...", the block is the whole output.
                if "..." not in [line.strip() for line in shown]:
                    self.assertEqual(printed, shown)

    def test_every_synopsis_lists_every_option(self):
        """The synopsis of each command in the guide names every option of its --help, the
        repeatable ones with "..." after them."""
        import re
        guide = DOCUMENTS[0].read_text(encoding="utf-8")
        for command in ("run", "compare", "capacity", "profiles"):
            with self.subTest(command):
                help_text = subprocess.run([CLI, command, "--help"], capture_output=True, text=True).stdout
                options = re.findall(r"^  --([a-z0-9-]+)(.*)$", help_text, re.M)
                # The option's own paragraph, up to the next option, for its "Repeatable." mark.
                blocks = re.split(r"\n  (?=--|-h, --help)", help_text)
                repeatable = {re.match(r"--([a-z0-9-]+)", b).group(1) for b in blocks
                              if b.startswith("--") and "Repeatable." in b}
                synopsis = re.search(r"```\ntraincmp-cli " + command + r"\b(.*?)```", guide, re.S)
                self.assertIsNotNone(synopsis, f"the guide has a synopsis of {command}")
                for name, _ in options:
                    self.assertRegex(synopsis.group(1), r"--" + re.escape(name) + r"\b", f"--{name}")
                    if name in repeatable:
                        self.assertRegex(synopsis.group(1), r"--" + re.escape(name) + r"( [^ \n]*)?\]\.\.\.",
                                         f"--{name} marked repeatable")

    def test_the_parameter_table_is_the_programs(self):
        """The guide's table of scenario parameters holds the parameters --help lists, in its
        order, with their defaults."""
        import re
        guide = DOCUMENTS[0].read_text(encoding="utf-8")
        help_text = subprocess.run([CLI, "run", "--help"], capture_output=True, text=True).stdout
        listed = re.findall(r"^  ([a-z_]+) \(default ([^;]+);", help_text, re.M)
        self.assertTrue(listed, "run --help lists the parameters")
        table = re.findall(r"^\| `([a-z_]+)` \| (?:whole|decimal) \| ([^ |]+) \|", guide, re.M)
        self.assertEqual(table, listed)


if __name__ == "__main__":
    unittest.main(verbosity=2)
