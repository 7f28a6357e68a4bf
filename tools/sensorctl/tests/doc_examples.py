#!/usr/bin/env python3
"""Runs the command examples of a Markdown document and compares their output.

Usage: doc_examples.py --program PATH/TO/sensorctl [--line N] [-v] DOC.md...

Every ```console block is an example: a line starting with "$ " is a command
(a line ending in "\\" goes on), the lines after it up to the next command are
its shown output. How the examples are run:

- Each block on its own: a fresh temporary folder as the working directory,
  HOME and XDG_STATE_HOME (so fresh state folders), `sensorctl` the program
  under test first on PATH, bash running each command. No block depends on
  another, so the blocks run in parallel.
- Shown output is compared with standard output and error together (as a
  terminal shows them), trailing blanks ignored. Nothing shown: not compared,
  and the command must succeed. A command may fail only when a line of its
  shown output is the tool's error ("sensorctl: ...").
- Elisions: a line "..." stands for any number of lines, and "..." inside a
  line for any text. Output shown as JSON (its first line starts with "{" or
  "[") is compared without the blanks and line breaks between its tokens, so
  a long answer may be wrapped; "..." there stands for any text, across lines.
- `sensorctl ... serve` runs in the background until the block ends (then it
  gets SIGINT and must stop cleanly), on a free loopback port; a block whose
  commands talk to localhost:8080 without starting a server gets
  `sensorctl --profile box serve` of its own. The real port is written as the
  doc's (8080, or what the shown output names for --listen 127.0.0.1:0) in
  the output, and the doc's port as the real one in the commands.
- A shown line "^C" ends the command: once the output before it has been
  shown, the command gets SIGINT (the program's own blank line after Ctrl-C
  stands for the echo); what follows "^C" is compared as well.
- A block of variable assignments alone (`J=...`) defines them for the rest
  of the document; an assignment inside a block, for the rest of the block.
- Marks in HTML comments right above the block's fence:
    <!-- doc-test: env NAME=VALUE ... -->  environment of the block's commands
                                           (e.g. SENSOR_CLOCK=19:58 where times
                                           are shown)
    <!-- doc-test: skip 'TEXT': WHY -->    the block's commands holding TEXT
                                           are not run, saying why
    <!-- doc-test: skip: WHY -->           the whole block is not run
  A skip that matches no command is an error, so marks stay true.

A failure names the document, the line of the command and of the first shown
line that differs, with the shown and the actual output.
"""

import argparse
import concurrent.futures
import difflib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

COMMAND_TIMEOUT = 120  # seconds; the sanitizer builds are slow
START_TIMEOUT = 60     # for a server's first line
STOP_TIMEOUT = 30
ELISION = "..."
INTERRUPT = "^C"
ASSIGNMENT = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)=\S*(\s+#.*)?$")
MARK = re.compile(r"^<!--\s*doc-test:\s*(.*?)\s*-->$")
SERVE = re.compile(r"\bsensorctl\b[^|;&#]*\bserve\b")
LISTEN = re.compile(r"--listen\s+(\S+)")
LOCAL = r"(127\.0\.0\.1|localhost|\[::1\])"
URL = re.compile(r"http://127\.0\.0\.1:(\d+)/")


class Command:
    def __init__(self, line, text):
        self.line = line  # of the "$ " line in the document
        self.text = text
        self.shown = []  # (line, text) of its shown output
        self.skip = None


class Block:
    def __init__(self, doc, line):
        self.doc = doc
        self.line = line
        self.commands = []
        self.env = {}
        self.skip = None
        self.definitions = {}  # of earlier definition blocks

    def where(self, line=None):
        return "%s:%d" % (self.doc, self.line if line is None else line)

    def defines_only(self):
        return self.commands and all(ASSIGNMENT.match(c.text) and not c.shown for c in self.commands)


class DocError(Exception):
    pass


def parse(path, shown_name):
    """The console blocks of a document, with their marks."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks = []
    i = 0
    while i < len(lines):
        if lines[i].strip() != "```console":
            i += 1
            continue
        block = Block(shown_name, i + 1)
        marks = []
        j = i - 1
        while j >= 0 and MARK.match(lines[j].strip()):
            marks.insert(0, (j + 1, MARK.match(lines[j].strip()).group(1)))
            j -= 1
        i += 1
        command = None
        while i < len(lines) and lines[i].strip() != "```":
            text = lines[i]
            if text.startswith("$ "):
                command = Command(i + 1, text[2:])
                while command.text.endswith("\\") and i + 1 < len(lines):
                    i += 1
                    command.text = command.text[:-1] + "\n" + lines[i]
                block.commands.append(command)
            elif command is None:
                raise DocError("%s: a console block starts with a command ('$ ...')" % block.where(i + 1))
            else:
                command.shown.append((i + 1, text))
            i += 1
        for command in block.commands:  # blank lines before the fence or the next command are layout
            while command.shown and not command.shown[-1][1].strip():
                command.shown.pop()
        apply_marks(block, marks)
        blocks.append(block)
        i += 1
    return blocks


def apply_marks(block, marks):
    for line, mark in marks:
        m = re.match(r"^skip\s*(?:'([^']*)')?\s*:\s*(\S.*)$", mark)
        if m and m.group(1) is None:
            block.skip = m.group(2)
        elif m:
            hits = [c for c in block.commands if m.group(1) in c.text]
            if not hits:
                raise DocError("%s: the mark skips '%s', which no command of the block holds" %
                               (block.where(line), m.group(1)))
            for command in hits:
                command.skip = m.group(2)
        elif mark.startswith("env "):
            for item in mark[4:].split():
                name, equals, value = item.partition("=")
                if not equals:
                    raise DocError("%s: 'env' wants NAME=VALUE, not '%s'" % (block.where(line), item))
                block.env[name] = value
        else:
            raise DocError("%s: unknown doc-test mark '%s'" % (block.where(line), mark))


# Matching shown output.

def glob_line(pattern, text):
    parts = [re.escape(p) for p in pattern.split(ELISION)]
    return re.fullmatch(".*".join(parts), text, re.S) is not None


def match_lines(pattern, actual):
    """pattern: (line, text) pairs, text ELISION for any lines, None for an
    optional blank line. True when the actual lines match it whole."""
    memo = {}

    def go(p, a):
        key = (p, a)
        if key in memo:
            return memo[key]
        if p == len(pattern):
            result = a == len(actual)
        else:
            text = pattern[p][1]
            if text == ELISION:
                result = go(p + 1, a) or (a < len(actual) and go(p, a + 1))
            elif text is None:
                result = go(p + 1, a) or (a < len(actual) and not actual[a] and go(p + 1, a + 1))
            else:
                result = a < len(actual) and glob_line(text, actual[a]) and go(p + 1, a + 1)
        memo[key] = result
        return result

    sys.setrecursionlimit(max(10000, 4 * (len(pattern) + len(actual))))
    return go(0, 0)


def first_difference(pattern, actual):
    """The doc line where a greedy walk first fails, for the message."""
    a = 0
    for p, (line, text) in enumerate(pattern):
        if text == ELISION:
            following = next((t for _, t in pattern[p + 1:] if t not in (ELISION, None)), None)
            while a < len(actual) and (following is None or not glob_line(following, actual[a])):
                a += 1
            continue
        if text is None:
            if a < len(actual) and not actual[a]:
                a += 1
            continue
        if a >= len(actual) or not glob_line(text, actual[a]):
            return line
        a += 1
    return pattern[-1][0] if pattern else None


def compact_json(text):
    """The text without blanks outside JSON strings; for each kept character
    the index of its source character."""
    out, where = [], []
    in_string = escaped = False
    for i, c in enumerate(text):
        if in_string:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c in " \t\r\n":
            continue
        out.append(c)
        where.append(i)
    return "".join(out), where


def match_json(shown, actual):
    """None when it matches, else the message. The shown text's parts between
    elisions are found in order; the first is the beginning, the last the end."""
    shown_text = "\n".join(t for _, t in shown)
    starts = [0]
    for _, t in shown:
        starts.append(starts[-1] + len(t) + 1)
    pattern, source = compact_json(shown_text)
    text, _ = compact_json(actual)

    def doc_line(index):
        offset = source[min(index, len(source) - 1)] if source else 0
        return next(shown[k][0] for k in range(len(shown)) if starts[k + 1] > offset)

    def around(t, i):
        return ("..." if i > 50 else "") + t[max(i - 50, 0):i] + " >>>" + t[i:i + 50] + ("..." if len(t) > i + 50 else "")

    parts, offsets, at = [], [], 0
    for piece in pattern.split(ELISION):
        parts.append(piece)
        offsets.append(at)
        at += len(piece) + len(ELISION)
    pos = 0
    for k, part in enumerate(parts):
        first, last = k == 0, k == len(parts) - 1
        if first and last:
            ok = text == part
        elif first:
            ok = text.startswith(part)
        elif last:
            ok = text.endswith(part) and len(text) - len(part) >= pos
        else:
            found = text.find(part, pos)
            ok = found >= 0
        if ok:
            pos = len(part) if first else found + len(part) if not last else len(text)
            continue
        if first:  # where the beginning parts ways
            c = 0
            while c < min(len(part), len(text)) and part[c] == text[c]:
                c += 1
            return "first difference at line %d (compared without blanks; >>> marks it)\nshown:  %s\nactual: %s" % (
                doc_line(c), around(part, c), around(text, c))
        if last:  # where the end parts ways, from the back
            c = 0
            while c < min(len(part), len(text) - pos) and part[-1 - c] == text[-1 - c]:
                c += 1
            return "the end differs at line %d (compared without blanks; the same after >>>)\nshown:  %s\nactual: %s" % (
                doc_line(offsets[k] + len(part) - c), around(part, len(part) - c), around(text, len(text) - c))
        return ("line %d: this part is not in the output after the text matched so far\nshown:  ...%s...\n"
                "actual: %s" % (doc_line(offsets[k]), part, around(text, pos)))
    return None


def is_json(shown):
    return bool(shown) and shown[0][1].lstrip()[:1] in ("{", "[")


def output_lines(text):
    lines = [line.rstrip() for line in text.split("\n")]
    if lines and not lines[-1]:
        lines.pop()
    return lines


def compare(block, command, shown, actual):
    """None when the actual output is what the doc shows, else the message."""
    if is_json(shown):
        message = match_json(shown, actual)
    else:
        pattern = [(line, None if text == INTERRUPT else text.rstrip()) for line, text in shown]
        lines = output_lines(actual)
        if match_lines(pattern, lines):
            return None
        line = first_difference(pattern, lines)
        diff = difflib.unified_diff([t if t is not None else "" for _, t in pattern if t != INTERRUPT], lines,
                                    "shown", "actual", lineterm="", n=2)
        message = "first difference at %s\n%s" % (block.where(line), "\n".join(diff))
    if message is None:
        return None
    whole = actual.rstrip()
    if len(whole) > 3000:
        whole = whole[:3000] + "... (%d more characters)" % (len(whole) - 3000)
    return "%s: `$ %s`: the output is not the one shown\n%s\n--- whole output:\n%s" % (
        block.where(command.line), command.text, message, whole)


# Running.

class Running:
    """A command in its own process group, its output gathered as it comes."""

    def __init__(self, text, cwd, env):
        self.process = subprocess.Popen(["bash", "-c", text], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        self.data = bytearray()
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for chunk in iter(lambda: self.process.stdout.read1(65536), b""):
            with self.lock:
                self.data += chunk

    def output(self):
        with self.lock:
            return self.data.decode("utf-8", "replace")

    def wait_for(self, ready, timeout):
        """Until ready(output) or the end of the process or the time."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if ready(self.output()):
                return True
            if self.process.poll() is not None:
                self.reader.join(5)
                return ready(self.output())
            time.sleep(0.05)
        return False

    def signal(self, number):
        try:
            os.killpg(self.process.pid, number)
        except ProcessLookupError:
            pass

    def finish(self, timeout):
        """The exit status, None when it would not end (it is killed then)."""
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.signal(signal.SIGKILL)
            self.process.wait()
            status = None
        self.reader.join(5)
        return status


class BlockRun:
    def __init__(self, block, program, keep):
        self.block = block
        self.program = program
        self.keep = keep
        self.servers = []  # (Running, command text, doc port, real port)
        self.ports = {}    # doc port -> real port
        self.log = []

    def env(self):
        env = dict(os.environ)
        for name in ("NO_COLOR", "SENSOR_CLOCK", "SENSOR_ROOT", "SENSORCTL_PROFILES", "CLICOLOR_FORCE"):
            env.pop(name, None)
        env.update(HOME=self.home, XDG_STATE_HOME=self.state, PATH=self.bin + os.pathsep + env.get("PATH", ""),
                   SENSOR_HOST_WAIT_US="0")  # init's first pass need not sleep its second
        env.update(self.block.definitions)
        env.update(self.block.env)
        env.update(self.variables)
        return env

    def to_real(self, text):
        for doc, real in self.ports.items():
            text = re.sub(LOCAL + ":%d\\b" % doc, lambda m: "%s:%d" % (m.group(1), real), text)
        return text

    def to_doc(self, text):
        for doc, real in self.ports.items():
            text = re.sub(LOCAL + ":%d\\b" % real, lambda m: "%s:%d" % (m.group(1), doc), text)
        return text

    def run(self):
        """None when every example holds, else the message."""
        top = tempfile.mkdtemp(prefix="doc-example-")
        self.home, self.state, self.work, self.bin = (os.path.join(top, d) for d in ("home", "state", "work", "bin"))
        for d in (self.home, self.state, self.work, self.bin):
            os.mkdir(d)
        os.symlink(self.program, os.path.join(self.bin, "sensorctl"))
        self.variables = {}
        failure = None
        try:
            commands = [c for c in self.block.commands if not c.skip]
            if any(re.search(LOCAL + r":8080\b", c.text) for c in commands) and \
                    not any(SERVE.search(c.text) for c in commands):
                failure = self.start_server(None, "sensorctl --profile box serve", [], 8080)
            for command in self.block.commands:
                if failure:
                    break
                if command.skip:
                    self.log.append("%s: skipped `$ %s`: %s" % (self.block.where(command.line), command.text,
                                                              command.skip))
                    continue
                failure = self.run_command(command)
        finally:
            failure = self.stop_servers(failure)
            if failure and self.keep:
                failure += "\n(the block's folder is kept: %s)" % top
            else:
                shutil.rmtree(top, ignore_errors=True)
        return failure

    def run_command(self, command):
        block = self.block
        assignment = ASSIGNMENT.match(command.text)
        if assignment:
            name = assignment.group(1)
            got = subprocess.run(["bash", "-c", command.text + '\nprintf %s "$' + name + '"'], env=self.env(),
                                 cwd=self.work, capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
            if got.returncode != 0:
                return "%s: `$ %s` failed: %s" % (block.where(command.line), command.text, got.stderr)
            self.variables[name] = got.stdout
            return None
        if SERVE.search(command.text):
            return self.start_server(command, command.text, command.shown, None)
        shown = command.shown
        interrupt = next((k for k, (_, t) in enumerate(shown) if t.strip() == INTERRUPT), None)
        running = Running(self.to_real(command.text), self.work, self.env())
        if interrupt is not None:
            before = shown[:interrupt] + [(shown[interrupt][0], ELISION)]
            if not running.wait_for(lambda out: match_lines([(l, t.rstrip()) for l, t in before],
                                                            output_lines(self.to_doc(out))), COMMAND_TIMEOUT):
                running.signal(signal.SIGINT)
                running.finish(STOP_TIMEOUT)
                return compare(block, command, shown[:interrupt], self.to_doc(running.output())) or \
                    "%s: `$ %s` ended before its output reached ^C" % (block.where(command.line), command.text)
            running.signal(signal.SIGINT)
        status = running.finish(COMMAND_TIMEOUT if interrupt is None else STOP_TIMEOUT)
        actual = self.to_doc(running.output())
        if status is None:
            return "%s: `$ %s` did not end within %d s; its output:\n%s" % (
                block.where(command.line), command.text, COMMAND_TIMEOUT, actual)
        if shown:
            message = compare(block, command, shown, actual)
            if message:
                return message
        if status != 0 and interrupt is None and not any(t.startswith("sensorctl: ") for _, t in shown):
            return "%s: `$ %s` failed (exit status %d), and the doc shows no error; its output:\n%s" % (
                block.where(command.line), command.text, status, actual)
        return None

    def start_server(self, command, text, shown, doc_port):
        where = self.block.where(command.line if command else self.block.line)
        listen = LISTEN.search(text)
        if listen:
            host, _, port = listen.group(1).rpartition(":")
            if host not in ("127.0.0.1", "localhost") or not port.isdigit():
                return "%s: `$ %s` listens off loopback; mark it skip with the reason" % (where, text)
            if int(port):
                doc_port = int(port)
            else:
                named = next((URL.search(t) for _, t in shown if URL.search(t)), None)
                doc_port = int(named.group(1)) if named else None
            text = text[:listen.start()] + "--listen 127.0.0.1:0" + text[listen.end():]
        else:
            doc_port = 8080
            m = re.search(r"\bserve\b", text)
            text = text[:m.end()] + " --listen 127.0.0.1:0" + text[m.end():]
        running = Running(text, self.work, self.env())
        ready = running.wait_for(lambda out: URL.search(out) is not None, START_TIMEOUT)
        real = URL.search(running.output())
        if not ready or not real:
            running.signal(signal.SIGINT)
            running.finish(STOP_TIMEOUT)
            return "%s: `$ %s` did not start serving within %d s; its output:\n%s" % (
                where, text, START_TIMEOUT, running.output())
        if doc_port is not None:
            self.ports[doc_port] = int(real.group(1))
        self.servers.append((running, text, where))
        if shown:
            pattern = [(l, t.rstrip()) for l, t in shown]
            running.wait_for(lambda out: match_lines(pattern, output_lines(self.to_doc(out))), 5)
            return compare(self.block, command, shown, self.to_doc(running.output()))
        return None

    def stop_servers(self, failure):
        for running, text, where in self.servers:
            running.signal(signal.SIGINT)
            status = running.finish(STOP_TIMEOUT)
            if status != 0 and not failure:
                failure = "%s: `$ %s` did not stop cleanly on SIGINT (exit status %s); its output:\n%s" % (
                    where, text, status, running.output())
        return failure


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True, help="the sensorctl program under test")
    parser.add_argument("--line", type=int, help="only the block holding this line")
    parser.add_argument("--jobs", type=int, default=3, help="blocks run at once")
    parser.add_argument("--keep", action="store_true", help="keep a failed block's folder")
    parser.add_argument("-v", "--verbose", action="store_true")
    parser.add_argument("docs", nargs="+")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    runs = []
    try:
        for doc in args.docs:
            definitions = {}
            for block in parse(doc, os.path.relpath(os.path.abspath(doc), repository_root(doc))):
                block.definitions = dict(definitions)
                if block.defines_only() and not block.skip:
                    # Later blocks need them: run at once, checked by being used.
                    run = BlockRun(block, program, args.keep)
                    failure = run.run()
                    if failure:
                        print("FAIL " + failure)
                        return 1
                    definitions.update(run.variables)
                    continue
                last = block.commands[-1] if block.commands else None
                end = last.line + len(last.shown) if last else block.line
                if args.line and not block.line <= args.line <= end + 1:
                    continue
                runs.append(block)
    except DocError as error:
        print("FAIL %s" % error)
        return 1

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        results = {}
        for block in runs:
            if block.skip:
                results[block] = None
                continue
            results[block] = pool.submit(lambda b=block: (lambda r: (r.run(), r.log))(BlockRun(b, program, args.keep)))
        for block in runs:
            if block.skip:
                print("skip %s: %s" % (block.where(), block.skip))
                continue
            failure, log = results[block].result()
            for line in log:
                print("skip " + line)
            if failure:
                failures += 1
                print("FAIL " + failure + "\n")
            elif args.verbose:
                print("ok   %s (%d commands)" % (block.where(), len(block.commands)))
    print("%d of %d blocks failed" % (failures, len(runs)) if failures else "%d blocks hold" % len(runs))
    return 1 if failures else 0


def repository_root(doc):
    folder = os.path.dirname(os.path.abspath(doc))
    while folder != os.path.dirname(folder):
        if os.path.exists(os.path.join(folder, ".git")):
            return folder
        folder = os.path.dirname(folder)
    return os.path.dirname(os.path.abspath(doc))


if __name__ == "__main__":
    sys.exit(main())
