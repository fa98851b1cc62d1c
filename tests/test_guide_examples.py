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


def parameter_rows(guide, heading):
    """(name, default) of the first table of parameters after the heading."""
    import re
    section = guide[guide.index("\n" + heading + "\n"):]
    section = section[section.index("| parameter |"):]
    section = section[:section.index("\n\n")]
    return re.findall(r"^\| `([a-z0-9_]+)` \| (?:whole|decimal) \| ([^ |]+) \|", section, re.M)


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

    def test_the_repeatable_options_are_the_programs(self):
        """The guide's sentence on the options that may be given more than once names, for each
        command, the options its --help marks "Repeatable."."""
        import re
        guide = " ".join(DOCUMENTS[0].read_text(encoding="utf-8").split())
        sentence = re.search(r'marks "Repeatable\.": (.*?); nothing may follow', guide).group(1)
        listed = {}
        for options, commands in re.findall(r"((?:`--[a-z0-9-]+`(?:,? and |, )?)+) \(of ([^)]*)\)", sentence):
            for command in re.findall(r"`(\w+)`", commands):
                listed.setdefault(command, set()).update(re.findall(r"`--([a-z0-9-]+)`", options))
        self.assertTrue(listed, "the guide names the repeatable options")
        marked = {}
        for command in ("run", "compare", "capacity", "profiles"):
            help_text = subprocess.run([CLI, command, "--help"], capture_output=True, text=True).stdout
            blocks = re.split(r"\n  (?=--|-h, --help)", help_text)
            names = {re.match(r"--([a-z0-9-]+)", b).group(1) for b in blocks if b.startswith("--") and "Repeatable." in b}
            if names:
                marked[command] = names
        self.assertEqual(listed, marked)

    def test_the_parameter_table_is_the_programs(self):
        """The guide's table of scenario parameters holds the parameters --help lists, in its
        order, with their defaults."""
        import re
        guide = DOCUMENTS[0].read_text(encoding="utf-8")
        help_text = subprocess.run([CLI, "run", "--help"], capture_output=True, text=True).stdout
        listed = re.findall(r"^  ([a-z0-9_]+) \(default ([^;]+);", help_text, re.M)
        self.assertTrue(listed, "run --help lists the parameters")
        # The table of the scenarios, then the energy measure's own.
        table = parameter_rows(guide, "## Scenarios") + parameter_rows(guide, "### The energy measure")
        self.assertEqual(table, listed)

    def test_the_lists_of_columns_are_the_programs(self):
        """The guide's lists of the CSV columns of compare and capacity are the headers the
        program writes: the keys of the table of summary metrics, the parameters after
        length,lane, and capacity's parameters and columns."""
        import re
        guide = DOCUMENTS[0].read_text(encoding="utf-8")

        def header(*arguments):
            with tempfile.TemporaryDirectory() as folder:
                done = subprocess.run([CLI, *arguments, "--csv", "c.csv"], cwd=folder, capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stderr)
                return (Path(folder) / "c.csv").read_text().split("\n")[0].split(",")

        # The metrics' keys, from the key column of the table of summary metrics: X a detector's
        # metres, G a group of vehicles, "with `_tick`, ..." the keys named after a key's stem.
        section = guide[guide.index("### Summary metrics"):]
        section = section[:section.index("\n\n", section.index("| metric | key |"))]
        groups = re.search(r"^G is one of \w+ groups[^:]*: `(\w+)`.*? and `(\w+)`", guide, re.M | re.S).groups()
        keys, suffixes = [], []
        for line in section.split("\n"):
            cells = re.split(r"(?<!\\)\|", line)
            if len(cells) < 4 or cells[2].strip() in ("key", "---"):
                continue
            cell = re.sub(r"\(JSON:[^)]*\)", "", cells[2])
            named, stems = [], []
            for match in re.finditer(r"`([^`]+)`|with the same three", cell):
                name = match.group(1)
                if name is None:  # the suffixes of the row that named them
                    named += [stems[-1] + suffix for suffix in suffixes]
                elif name.startswith("_"):  # a key named after the stem of the key before
                    named.append(stems[-1] + name)
                else:
                    named.append(name)
                    stems.append(re.sub(r"_(m|s|mps2|mps3)$", "", name))
            given = [m.group(1) for m in re.finditer(r"`(_\w+)`", cell)]
            if given:
                suffixes = given
            keys += named
        self.assertGreater(len(keys), 20)
        expanded = []
        for key in keys:
            for group in (groups if "_G_" in key else [None]):
                expanded.append((key.replace("_G_", f"_{group}_") if group else key).replace("X", "700"))
        plain = header("compare", "--lengths", "1", "--ticks", "1", "--detector", "700")
        self.assertEqual(plain[:2], ["length", "lane"])
        missing, unknown = sorted(set(plain[2:]) - set(expanded)), sorted(set(expanded) - set(plain[2:]))
        self.assertEqual((missing, unknown), ([], []), "the CSV's columns the guide's table of metrics lacks, and "
                                                       "the keys it names that the CSV does not have")
        self.assertEqual(len(expanded), len(set(expanded)), "each key once")
        # With a sweep, a column per parameter after length,lane, in the order of the guide's table.
        parameters = [name for name, _ in parameter_rows(guide, "## Scenarios")]
        swept = header("compare", "--lengths", "1", "--ticks", "1", "--detector", "700", "--sweep", "slow_mps=3.5")
        self.assertEqual(swept, plain[:2] + parameters + plain[2:])
        # Capacity's: the parameters but the spacing as the guide lists them, then the columns of
        # its table's example.
        listed = re.search(r"a column per parameter but the spacing in CSV \(`([a-z_,]+)`, after\s+`length,lane`\)",
                           guide).group(1).split(",")
        self.assertEqual(listed, [p for p in parameters if p != "spacing_px"])
        table = re.search(r"^length lane (capacity_px .*)$", guide, re.M).group(1).split()
        capacity = header("capacity", "--lengths", "1", "--spacings", "6:7", "--sweep", "slow_mps=3.5")
        self.assertEqual(capacity, ["length", "lane"] + listed + table)


if __name__ == "__main__":
    unittest.main(verbosity=2)
