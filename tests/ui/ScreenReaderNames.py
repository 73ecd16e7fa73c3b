# What a screen reader hears from the real window, read over the
# accessibility bus. Run by ShellRealWindowTest inside its own session bus:
#   python3 ScreenReaderNames.py ZELQA PROJECT.rap [LOCK_FOLDER]
# With LOCK_FOLDER it asks the test to hold the project's lock (the file
# "request"; the test answers with "held") and checks that Compile says so.
# Prints one line per check and exits 1 when one fails.
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_reader import failures, check, find, key, press, start  # noqa: E402  (the folder of this script)

zelqa, project = sys.argv[1], sys.argv[2]
lock_folder = sys.argv[3] if len(sys.argv) > 3 else None
program, app = start(zelqa, project)
try:
    name = os.path.splitext(os.path.basename(project))[0]
    frame = find(app, "frame", starts=name + " \u2014 ZELQA : Database Learning Platform - Version ")
    check("the caption names the project", frame is not None)
    check("the footer's path is read as the path", find(app, "label", name=project) is not None)

    press(find(app, "push button", name="New Algebraic Query"))
    blocks = find(app, "toggle button", name="Code Blocks") or find(app, "check box", name="Code Blocks")
    check("Code Blocks is a toggle", blocks is not None)
    if blocks is not None:
        print("     Code Blocks offers", [blocks.queryAction().getName(i) for i in range(blocks.queryAction().nActions)])
        press(blocks, ("Toggle", "toggle"))
        check("pressed through the bus, Code Blocks shows the code blocks",
              find(app, "list", name="Code blocks", timeout=5) is not None)
    full = find(app, "toggle button", name="Full Screen") or find(app, "check box", name="Full Screen")
    check("Full Screen is a toggle", full is not None)
    if full is not None:
        press(full, ("Toggle", "toggle"))
        time.sleep(1)
        check("pressed through the bus, Full Screen hides the ribbon",
              find(app, "push button", name="New Algebraic Query", timeout=2) is None)
        press(full, ("Toggle", "toggle"))
        check("pressed again, the ribbon is back",
              find(app, "push button", name="New Algebraic Query", timeout=5) is not None)

    editor = find(app, "text", name="Query editor") or find(app, "editbar", name="Query editor")
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "ZELQA", "windowactivate", "--sync"], check=False)
    time.sleep(0.5)
    subprocess.run(["xdotool", "type", "--delay", "20", "r<-Project(Student,City)"], check=False)
    key("F5")
    rows = find(app, "label", starts="Rows : ", timeout=20)
    check("the row count is read with its value", rows is not None, rows.name if rows else "")
    check("the column count is read with its value", find(app, "label", starts="Columns : ", timeout=5) is not None)

    if lock_folder:
        open(os.path.join(lock_folder, "request"), "w").close()
        end = time.time() + 30
        while not os.path.exists(os.path.join(lock_folder, "held")) and time.time() < end:
            time.sleep(0.2)
        key("F4")
        message = find(app, "list item", starts="The project is in use by another program", timeout=30)
        check("while another program holds the lock, Compile says so", message is not None,
              message.name if message else "")
        check("and not that the table is no relation",
              find(app, "list item", starts="Row 1: The First Parameter", timeout=1) is None)
        open(os.path.join(lock_folder, "done"), "w").close()

    tab = find(app, "page tab", name="Algebraic Tree")
    if tab is not None:
        print("     the tab offers", [tab.queryAction().getName(i) for i in range(tab.queryAction().nActions)])
        press(tab, ("Switch", "switch", "Press", "click"))
    for button in ("Turn the tree", "Save the tree as a picture"):
        check("the tree's button \"%s\" is exposed" % button, find(app, "push button", name=button, timeout=10) is not None)

    key("F1")
    version = find(app, "label", name="1.0.0.0", timeout=10)
    check("the about box's version is read as the version", version is not None)
    key("Escape")
finally:
    program.kill()
    program.wait()
sys.exit(1 if failures else 0)
