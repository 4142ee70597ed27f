#!/usr/bin/env python3
"""Writes the seed corpora under corpus/<target>/. Run by hand when the
inputs change; the output is checked in. Everything is made here from
scratch: small ROM sets with a test program, JSON files, programs, texts,
input scripts and sound scripts. The save states are made by running the
emulation (fuzz_seeds, from make_seeds.cpp), after this script: it leaves
their folders alone."""
import io
import os
import shutil
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

# The board's fourteen files: name, region, size.
ROM_FILES = [
    ("ic45", 2048), ("ic46", 2048), ("ic47", 2048), ("ic48", 2048),
    ("h5ic49.5a", 2048), ("h6ic50.6a", 2048), ("h7ic51.7a", 2048), ("h8ic52.8a", 2048),
    ("ic23.3d", 2048), ("ic24.4d", 2048), ("b1ic39.3b", 2048), ("b2ic40.4b", 2048),
    ("mmi6301.ic40", 256), ("mmi6301.ic41", 256),
]

# Fills the background map with tile 1, then forever copies the input byte
# into video RAM and both sound registers.
PROGRAM = bytes([
    0x31, 0xF0, 0x4F,  # LXI SP,4FF0h
    0x21, 0x00, 0x48,  # LXI H,4800h
    0x36, 0x01,        # MVI M,01h
    0x23,              # INX H
    0x7C,              # MOV A,H
    0xFE, 0x4C,        # CPI 4Ch
    0xC2, 0x06, 0x00,  # JNZ 0006h
    0x3A, 0x00, 0x70,  # LDA 7000h
    0x32, 0x00, 0x44,  # STA 4400h
    0x32, 0x00, 0x60,  # STA 6000h
    0x32, 0x00, 0x68,  # STA 6800h
    0xC3, 0x0F, 0x00,  # JMP 000Fh
])

# Waits for vertical blank, flips the page and palette bank, scrolls, writes
# the sound registers from a counter, and halts after a while.
PROGRAM_VIDEO = bytes([
    0x31, 0xF0, 0x4F,  # 0000 LXI SP,4FF0h
    0x0E, 0x00,        # 0003 MVI C,00h
    0x3A, 0x00, 0x78,  # 0005 LDA 7800h       switches, bit 7 = not blanking
    0x07,              # 0008 RLC
    0xDA, 0x05, 0x00,  # 0009 JC 0005h        wait for blanking
    0x0C,              # 000C INR C
    0x79,              # 000D MOV A,C
    0x32, 0x00, 0x50,  # 000E STA 5000h       page and palette bank
    0x32, 0x00, 0x58,  # 0011 STA 5800h       scroll
    0x32, 0x00, 0x60,  # 0014 STA 6000h       sound A
    0x32, 0x00, 0x68,  # 0017 STA 6800h       sound B
    0xCD, 0x20, 0x00,  # 001A CALL 0020h
    0xC3, 0x05, 0x00,  # 001D JMP 0005h
    0xE3,              # 0020 XTHL
    0xE3,              # 0021 XTHL
    0xC9,              # 0022 RET
])

PROGRAM_HALT = bytes([0xFB, 0x00, 0x76])  # EI; NOP; HLT


def pattern(n, seed):
    return bytes((i * 7 + (i >> 8) + seed * 31) & 0xFF for i in range(n))


def full_set(program=PROGRAM):
    main = program + bytes(16384 - len(program))
    out = []
    for row, (name, size) in enumerate(ROM_FILES):
        data = main[row * 2048:(row + 1) * 2048] if row < 8 else pattern(size, row)
        out.append((name, data))
    return out


def archive(entries, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return buf.getvalue()


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def roms():
    write("fuzz_roms", "full-deflate.zip", archive(full_set()))
    write("fuzz_roms", "full-stored.zip", archive(full_set(), zipfile.ZIP_STORED))
    write("fuzz_roms", "upper-in-folder.zip",
          archive([("ROMS/" + n.upper().replace("IC", "IC-", 1), d) for n, d in full_set()]))
    write("fuzz_roms", "program-only.zip", archive(full_set()[:8]))
    short = full_set()
    short[0] = ("ic45", short[0][1][:100])
    write("fuzz_roms", "short-entry.zip", archive(short + [("readme.txt", b"hello")]))
    write("fuzz_roms", "empty.zip", archive([]))


def zips():
    # Small archives: the reader's paths without the loader's table.
    write("fuzz_zip", "mixed.zip", archive([("a/one", pattern(300, 1)), ("two", b"")]))
    write("fuzz_zip", "stored.zip", archive([("x", pattern(64, 2)), ("dir/", b"")], zipfile.ZIP_STORED))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.comment = b"a comment PK\x05\x06 inside"
        with z.open(zipfile.ZipInfo("big64", date_time=(2020, 1, 1, 0, 0, 0)), "w", force_zip64=True) as f:
            f.write(pattern(200, 3))
    write("fuzz_zip", "zip64-comment.zip", buf.getvalue())
    write("fuzz_zip", "empty.zip", archive([]))


def stats():
    write("fuzz_stats", "stats.json",
          '{\n "Games": 3,\n "Shots": 120,\n "Hits": 45,\n "Shields": 7,\n'
          ' "Motherships": 2,\n "ShipsLost": 9,\n "BestScore": 12350\n}')
    write("fuzz_stats", "stats-mixed.json",
          '{"bestscore": 99, "SHOTS": 1.5, "Hits": "7", "Games": -4, "ShipsLost": 9223372036854775807,'
          ' "Shields": null, "extra": [1, {"a": true}]}')
    write("fuzz_stats", "settings.json", '{\n "View": 1,\n "Plus": false,\n "DSW0": 97\n}')
    write("fuzz_stats", "settings-odd.json", '{"view": 7, "plus": 1, "dsw0": null, "View": -1}')
    write("fuzz_stats", "not-json.json", '{"View": 1,, "Plus": tru')
    write("fuzz_stats", "unicode.json", '{"\\u0056iew": 1, "Plus\\u0000": false, "DSW0": 1e3}')


def board():
    # DSW0, In0 of three frames, then the program.
    write("fuzz_board", "mirror.bin", bytes([0x60, 0xFF, 0xEF, 0x7F]) + PROGRAM)
    write("fuzz_board", "video.bin", bytes([0x60, 0xFF, 0xFF, 0xFF]) + PROGRAM_VIDEO)
    write("fuzz_board", "halt.bin", bytes([0x00, 0x00, 0x00, 0x00]) + PROGRAM_HALT)


def text():
    # Scale/position byte, x and y (big-endian 32-bit), wrap width + 64, text.
    def case(name, ctl, x, y, width, s):
        head = bytes([ctl]) + struct.pack(">ii", x, y) + struct.pack(">H", width + 64)
        write("fuzz_text", name, head + s.encode("utf-8", "surrogatepass"))
    case("panel.txt", 0x00, 2, 3, 60, "PRESS TAB TO CLOSE THE SWITCHES")
    case("scaled.txt", 0x02, -5, 1, 20, "LIVES: 3  BONUS 10000")
    case("far.txt", 0x04 | 0x20, 7, -9, 0, "A B C")
    case("utf8.txt", 0x01, 0, 0, 11, "\u00c4 x \u20ac y \U0001F600 z")
    write("fuzz_text", "malformed.txt",
          bytes([0x01, 0, 0, 0, 1, 0, 0, 0, 1, 0, 80]) + b"\xc3 \xe0\x80 \xed\xa0\x80 \xf4\x90 ok ")


def scripts():
    # The lines of input scripts and of recordings, comments and blank lines.
    write("fuzz_script", "game.txt",
          "# a coin, a start, moves and shots\n30 key 5 down\n33 key 5 up\n60 key 1 down\n64 key 1 up\n"
          "100 key Left down\n105 key Z down\n107 key Z up\n130 key Left up\n140 key X down\n150 key X up\n"
          "160 key Tab down\n160 key Tab up\n170 key Escape down\n172 key Escape up\n")
    write("fuzz_script", "recording.txt",
          "# quelbar recording\n0 dsw 97\n0 view classic\n0 plus off\n0 screen 1278 720\n"
          "3 mouse 151.5 685\n4 click\n5 touch 10 20\n5 touch 30.25 40\n9 state rec.txt.1.state\n"
          "12 screen 640 480\n")
    write("fuzz_script", "pad.txt",
          "10 pad Back down\n12 pad Back up\n20 pad Start down\n22 pad Start up\n30 axis X -0.75\n"
          "31 axis Y 1\n40 axis X 0\n41 pad RB down\n41 pad RB up\n50 pad LS down\t# the switches\r\n"
          "52 pad LS up\n60 pad Guide down\n61 pad Guide up\n")
    write("fuzz_script", "same-tick.txt",
          "5 key Z down\n5 key Z up\n5 key Z down\n6 key Z up\n6 key Z down\n2 key F5 down\n2 key F5 up\n"
          "7 key Backquote down\n9 key Backquote up\n")
    write("fuzz_script", "bad.txt", "10 key Z down\n11 key Q down\n")


def sound_scripts():
    write("fuzz_sound_script", "effects.txt",
          "# an effect on A, a tune on B\n0 A 0x4F\n0.5\tB 200   # a comment\r\n\n0.5 b 0XfF\n1.25 a 7\nend 3.25\n")
    write("fuzz_sound_script", "short.txt", "0 A 0x0F\n0 B 8\n0.03 A 0\nend 0.05\n")
    write("fuzz_sound_script", "default-end.txt", "0.000001 A 1\n0.01 B 0x40\n")
    write("fuzz_sound_script", "bad.txt", "0 A 1\n0.5 C 1\n")


def main():
    for target in ("fuzz_roms", "fuzz_zip", "fuzz_stats", "fuzz_board", "fuzz_text", "fuzz_script",
                   "fuzz_sound_script"):
        shutil.rmtree(os.path.join(CORPUS, target), ignore_errors=True)
    roms()
    zips()
    stats()
    board()
    text()
    scripts()
    sound_scripts()


if __name__ == "__main__":
    main()
