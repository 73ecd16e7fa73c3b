# What the screen-reader scripts of ShellRealWindowTest share: the walk over
# the accessibility bus, keys typed through xdotool, and the program started
# with accessibility on. Each check prints one line; `failures` collects them.
import os
import subprocess
import sys
import time

import pyatspi

failures = []


def check(what, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + what + (": " + detail if detail else ""), flush=True)
    if not ok:
        failures.append(what)


def nodes(root):
    out, stack = [], [root]
    while stack:
        n = stack.pop()
        try:
            out.append(n)
            stack.extend(n.getChildAtIndex(i) for i in range(n.childCount - 1, -1, -1))
        except Exception:
            pass
    return out


def showing(n):
    try:
        return n.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find(root, role, name=None, starts=None, timeout=20, shown=True):
    end = time.time() + timeout
    while time.time() < end:
        for n in nodes(root):
            try:
                if n.getRoleName() != role or (shown and not showing(n)):
                    continue
                if name is not None and n.name != name:
                    continue
                if starts is not None and not (n.name or "").startswith(starts):
                    continue
                return n
            except Exception:
                continue
        time.sleep(0.3)
    return None


def texts(root):
    # Every name, description and text a screen reader can read under root.
    out = []
    for n in nodes(root):
        try:
            out += [n.name or "", n.description or ""]
        except Exception:
            continue
        try:
            t = n.queryText()
            out.append(t.getText(0, t.characterCount))
        except Exception:
            pass
    return out


def press(node, wanted=("Press", "press", "click")):
    # The action a screen reader offers under that name (a toggle button's
    # "Toggle" is the one that used to be lost).
    actions = node.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    for i, n in enumerate(names):
        if n in wanted:
            actions.doAction(i)
            return n
    actions.doAction(0)
    return names[0] if names else ""


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=False)



def start(zelqa, project):
    # The program with accessibility on, and its application on the bus;
    # exits when it never shows there.
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen([zelqa, project], env=env)
    app = None
    end = time.time() + 60
    while app is None and time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and (a.name or "").lower() == "zelqa":
                app = a
        time.sleep(0.5)
    check("the program is on the accessibility bus", app is not None)
    if app is None:
        program.kill()
        program.wait()
        sys.exit(1)
    return program, app
