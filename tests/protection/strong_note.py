#!/usr/bin/env python3
"""Opens and writes the strong sealed form of a note folder with PyNaCl, from
docs/sealed-format-v2.md alone (no code of the program):

  setup.kvl  line 0 "lock", line 1 "KVS2:" + base64(header || nonce ||
             wrapped data key), the other nine lines as in a clear note;
  start.kvl  one line "KVS2:" + base64(nonce || sealed UTF-8 text), CR LF;
  pic<k><ext>.prt  "KVS2" || nonce || sealed picture.

    strong_note.py open FOLDER PASSWORD_FILE
        prints "text<TAB>hex of the opened text in the ANSI code page" and
        "picture<TAB>pic<k><ext><TAB>hex" per sealed picture; exit 1 with the
        reason when the password does not open it or a byte was changed.
    strong_note.py write FOLDER PASSWORD_FILE TEXT_FILE [K=PICTURE...]
        writes a strongly protected note (Argon2id with 2 passes over 64 KiB,
        limits other than the program's, which it must read from the header).

The password is read from the first line of PASSWORD_FILE (UTF-8).
"""
import base64
import os
import struct
import sys

from nacl import bindings as b
from nacl.exceptions import CryptoError

ANSI = "cp1251"
HEADER = 32
NONCE = 24


class Refused(Exception):
    pass


def read_password(path):
    with open(path, "rb") as f:
        return f.readline().rstrip(b"\r\n").decode("utf-8")


def split_lines(text):
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    if lines[-1] == "":
        lines.pop()
    return lines


def decode_line(line):
    if not line.startswith("KVS2:"):
        raise Refused("not the strong form")
    data = base64.b64decode(line[5:], validate=True)
    if base64.b64encode(data).decode("ascii") != line[5:]:
        raise Refused("not canonical base64")
    return data


def password_key(header, password):
    magic, version, kdf, aead, reserved, ops, mem_kib = struct.unpack("<4sBBBBII", header[:16])
    if (magic, version, kdf, aead, reserved) != (b"KVSF", 2, 1, 1, 0):
        raise Refused("unknown header")
    if not (1 <= ops <= 16 and 8 <= mem_kib <= 256 * 1024):
        raise Refused("limits out of bounds")
    return b.crypto_pwhash_alg(32, password.encode("utf-8"), header[16:32], ops, mem_kib * 1024,
                               b.crypto_pwhash_ALG_ARGON2ID13)


def aead_open(key, header, purpose, blob):
    if len(blob) < NONCE + 16:
        raise Refused("too short")
    try:
        return b.crypto_aead_xchacha20poly1305_ietf_decrypt(blob[NONCE:], header + purpose, blob[:NONCE], key)
    except CryptoError:
        raise Refused("wrong password or damaged file")


def aead_seal(key, header, purpose, plain):
    nonce = os.urandom(NONCE)
    return nonce + b.crypto_aead_xchacha20poly1305_ietf_encrypt(plain, header + purpose, nonce, key)


def read_settings(folder):
    with open(os.path.join(folder, "setup.kvl"), "rb") as f:
        return split_lines(f.read().decode(ANSI))


def only_line(path):
    with open(path, "rb") as f:
        data = f.read()
    lines = data.decode("ascii").split("\r\n")
    if len(lines) != 2 or lines[1] != "":
        raise Refused(f"{path}: one line with CR LF expected")
    return lines[0]


def slot_names(settings):
    return [(slot, f"pic{slot}{settings[7 + slot]}") for slot in (1, 2, 3) if settings[4 + slot] != "0"]


def open_note(folder, password):
    settings = read_settings(folder)
    if len(settings) != 11 or settings[0] != "lock":
        raise Refused("setup.kvl is not that of a protected note")
    check = decode_line(settings[1])
    if len(check) != HEADER + NONCE + 32 + 16:
        raise Refused("check line of the wrong size")
    header = check[:HEADER]
    data_key = aead_open(password_key(header, password), header, b"K", check[HEADER:])
    text = aead_open(data_key, header, b"T", decode_line(only_line(os.path.join(folder, "start.kvl"))))
    print("text\t" + text.decode("utf-8").encode(ANSI).hex())
    for _, name in slot_names(settings):
        with open(os.path.join(folder, name + ".prt"), "rb") as f:
            prt = f.read()
        if not prt.startswith(b"KVS2"):
            raise Refused(f"{name}.prt: not the strong form")
        print(f"picture\t{name}\t{aead_open(data_key, header, b'P', prt[4:]).hex()}")


def write_note(folder, password, text_file, pictures):
    with open(text_file, "rb") as f:
        clear = f.read().decode(ANSI)
    text = "".join(line + "\r\n" for line in split_lines(clear))
    header = struct.pack("<4sBBBBII", b"KVSF", 2, 1, 1, 0, 2, 64) + os.urandom(16)
    data_key = os.urandom(32)
    check = header + aead_seal(password_key(header, password), header, b"K", data_key)
    slots, extensions = ["0", "0", "0"], [".jpg", ".jpg", ".jpg"]
    os.makedirs(folder, exist_ok=True)
    for spec in pictures:
        slot, path = spec.split("=", 1)
        slot = int(slot)
        with open(path, "rb") as f:
            picture = f.read()
        extensions[slot - 1] = os.path.splitext(path)[1]
        slots[slot - 1] = "1"
        with open(os.path.join(folder, f"pic{slot}{extensions[slot - 1]}.prt"), "wb") as f:
            f.write(b"KVS2" + aead_seal(data_key, header, b"P", picture))
    line = "KVS2:" + base64.b64encode(check).decode("ascii")
    settings = ["lock", line, "8", "2280959", "2762786"] + slots + extensions
    with open(os.path.join(folder, "setup.kvl"), "wb") as f:
        f.write("".join(s + "\r\n" for s in settings).encode(ANSI))
    sealed = aead_seal(data_key, header, b"T", text.encode("utf-8"))
    with open(os.path.join(folder, "start.kvl"), "wb") as f:
        f.write(b"KVS2:" + base64.b64encode(sealed) + b"\r\n")


def main(argv):
    if len(argv) >= 3 and argv[0] == "open":
        open_note(argv[1], read_password(argv[2]))
    elif len(argv) >= 4 and argv[0] == "write":
        write_note(argv[1], read_password(argv[2]), argv[3], argv[4:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Refused as e:
        print(f"strong_note.py: {e}", file=sys.stderr)
        sys.exit(1)
