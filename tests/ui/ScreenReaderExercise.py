# What a screen reader hears from an exercise tab of the real window, read
# over the accessibility bus. Run by ShellRealWindowTest inside its own
# session bus:
#   python3 ScreenReaderExercise.py ZELQA PROJECT.rap EXERCISE REFERENCE_FILE ANSWER_FILE
# Opens EXERCISE from the explorer, types the answer, checks it (F6), and
# reads the verdict, the Counterexample page and every text the tab offers:
# no line of the reference (but those the answer shares) may be among them.
# Prints one line per check and exits 1 when one fails.
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_reader import failures, check, find, key, start, texts  # noqa: E402  (the folder of this script)

zelqa, project, exercise, reference_file, answer_file = sys.argv[1:6]
def type_lines(text):
    for line in text.splitlines():
        if line.strip():
            subprocess.run(["xdotool", "type", "--delay", "20", line], check=False)
            key("Return")


with open(reference_file, encoding="utf-8") as f:
    reference = f.read()
with open(answer_file, encoding="utf-8") as f:
    answer = "\n".join(l for l in f.read().splitlines() if not l.strip().startswith("//"))

program, app = start(zelqa, project)
try:

    # The exercise, chosen in the explorer and opened with Enter, as from the keyboard.
    explorer = find(app, "tree", name="Project Explorer")
    item = None
    if explorer is not None:
        item = find(explorer, "tree item", starts=exercise + "  (not tried)", timeout=10, shown=False) or \
            find(explorer, "table cell", starts=exercise + "  (not tried)", timeout=1, shown=False)
    check("the explorer lists the exercise with its state", item is not None)
    if item is None:
        sys.exit(1)
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "ZELQA", "windowactivate", "--sync"], check=False)
    box = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + min(box.width // 2, 40)), str(box.y + box.height // 2),
                    "click", "1"], check=False)
    time.sleep(0.5)
    key("Return")
    statement = find(app, "text", name="Exercise statement", timeout=15)
    check("the statement is read by its name", statement is not None)
    time.sleep(0.5)
    type_lines(answer)
    key("F6")
    verdict = find(app, "label", starts="Not yet: ", timeout=60)
    check("the verdict is heard", verdict is not None, verdict.name if verdict else "")

    page = find(app, "page tab", name="Counterexample", timeout=10)
    check("the Counterexample page is named", page is not None)
    for role, name in (("list", "Counterexample tables"), ("table", "Counterexample rows"),
                       ("table", "Expected result"), ("table", "Your result"),
                       ("tree", "Steps of your query"), ("table", "Rows on the counterexample")):
        check("the page's %s \"%s\" is named" % (role, name), find(app, role, name=name, timeout=5) is not None)
    tables = find(app, "list", name="Counterexample tables", timeout=1)
    first = tables.getChildAtIndex(0) if tables is not None and tables.childCount else None
    check("each table of the counterexample is read with its rows", first is not None and " row" in (first.name or ""),
          first.name if first else "")
    caption = find(app, "label", starts="On the counterexample \u2014 your query (", timeout=10)
    check("the rows of the answer on the counterexample are read under their caption", caption is not None,
          caption.name if caption else "")
    run = find(app, "push button", name="Run your query on these rows", timeout=5)
    check("the run on the counterexample is a named button", run is not None)

    said = texts(app)
    own = [l.strip() for l in answer.splitlines() if l.strip()][-1]
    check("the walk reads the tab's texts: the answer's own last line is heard", any(own in t for t in said), own)
    hidden = [l.strip() for l in reference.splitlines()
              if l.strip() and not l.strip().startswith("//") and l.strip() not in answer]
    check("the reference has lines of its own to look for", len(hidden) > 0)
    for line in hidden:
        heard = [t for t in said if line in t]
        check("the reference line \"%s\" is heard nowhere" % line, not heard, "; ".join(heard)[:200])
finally:
    program.kill()
    program.wait()
sys.exit(1 if failures else 0)
