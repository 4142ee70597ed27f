"""What the Python tests share: the demo set, a broken copy of it, the
runner, the golden scripts' key lines as controls."""
import io
import os
import subprocess
import zipfile

DEMO = os.environ.get("QUELBAR_DEMO", "")
RUNNER = os.environ.get("QUELBAR_RUN", "")
GOLDEN = os.environ.get("QUELBAR_GOLDEN", "")

# The keys of the golden scripts, as the controls they are bound to.
KEY_CONTROLS = {"5": "Coin", "1": "Start1", "2": "Start2", "Left": "Left", "Right": "Right",
                "Z": "Fire", "Space": "Fire", "LeftCtrl": "Fire", "X": "Shield", "LeftAlt": "Shield",
                "Down": "Shield"}


def demo_without(*names):
    """The demo set's bytes with the named files left out."""
    out = io.BytesIO()
    with zipfile.ZipFile(DEMO) as src, zipfile.ZipFile(out, "w") as dst:
        for info in src.infolist():
            if info.filename not in names:
                dst.writestr(info, src.read(info))
    return out.getvalue()


def script_controls(path, ticks):
    """The controls held in each of the first ticks of a script's key lines."""
    events = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if len(line) == 4 and line[1] == "key":
                events.setdefault(int(line[0]), []).append((line[2], line[3] == "down"))
    held, out = set(), []
    for t in range(ticks):
        for key, down in events.get(t, []):
            (held.add if down else held.discard)(KEY_CONTROLS[key])
        out.append(tuple(sorted(held)))
    return out


def runner(*args):
    """Runs the headless runner on the demo set; its standard output."""
    return subprocess.run([RUNNER, *args, DEMO], check=True, capture_output=True, text=True).stdout


def bcd_score(ram):
    """The score the game keeps in its work RAM (three BCD bytes at 0x381)."""
    def bcd(v):
        return (v >> 4) * 10 + (v & 15)
    return bcd(ram[0x381]) * 10000 + bcd(ram[0x382]) * 100 + bcd(ram[0x383])


def fire_left_right(obs):
    """A policy that moves and fires; deterministic in the observation."""
    return int(obs.sum()) % 6
