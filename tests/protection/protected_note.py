#!/usr/bin/env python3
"""Opens and writes the protected form of a note folder, away from the C++ code.

The cipher is the one of make_cipher_fixtures.py (the AES block from
`openssl enc`, the chaining written out in Python); this script adds the
opening direction and the layout of a protected note folder:

  setup.kvl  line 0 "lock", line 1 the NoteId sealed with the password, the
             other nine lines as in a clear note (picture slots on lines 5 to
             7, their extensions on lines 8 to 10);
  start.kvl  one line: the note text sealed, the text being the clear
             file's lines joined with CR LF after every line;
  pic<k><ext>.prt  for each slot in use: the picture as upper-case hex
             digits and the filler pair "00", sealed, then CR LF.

    protected_note.py open FOLDER NOTEID PASSWORD_FILE
        prints "verifier<TAB>ok", "text<TAB>hex of the opened text in the
        ANSI code page", "picture<TAB>pic<k><ext><TAB>hex" per sealed picture
        and "plain<TAB>pic<k><ext>" per plain picture found beside it; exit 1
        with the reason when the folder is not a protected note the password
        opens.
    protected_note.py write FOLDER NOTEID PASSWORD_FILE TEXT_FILE [K=PICTURE...]
        writes a protected note: TEXT_FILE holds the clear start.kvl bytes,
        each K=PICTURE puts the file PICTURE into slot K (its extension kept).

The password is read from the first line of PASSWORD_FILE (UTF-8), never
taken from the command line.
"""
import base64
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_cipher_fixtures import BLOCK, aes_block, key_of, seal, xor  # noqa: E402

ANSI = "cp1251"
NONCE = 8


class Refused(Exception):
    pass


def read_password(path):
    with open(path, "rb") as f:
        line = f.readline()
    return line.rstrip(b"\r\n").decode("utf-8")


def split_lines(text):
    # CR LF, lone CR and lone LF all end a line; a last line without one counts.
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    if lines[-1] == "":
        lines.pop()
    return lines


def aes_decrypt_blocks(key, data):
    """AES-128 decryption of whole blocks, each on its own (ECB)."""
    if not data:
        return b""
    out = subprocess.run(
        ["openssl", "enc", "-d", "-aes-128-ecb", "-nopad", "-nosalt", "-K", key.hex()],
        input=data, stdout=subprocess.PIPE, check=True).stdout
    assert len(out) == len(data)
    return out


def open_message(password, message):
    """The plain bytes of a decoded sealed message (nonce, then the body)."""
    if len(message) <= NONCE:
        return b""
    key = key_of(password)
    iv = message[:NONCE] + bytes(8)
    body = message[NONCE:]
    if len(body) < BLOCK:
        # CFB-8: the register takes in each cipher byte.
        plain = bytearray()
        reg = iv
        for c in body:
            plain.append(c ^ aes_block(key, reg)[0])
            reg = reg[1:] + bytes([c])
        return bytes(plain)
    k, m = divmod(len(body), BLOCK)
    blocks = [body[i * BLOCK:(i + 1) * BLOCK] for i in range(k)]
    chained = k if m == 0 else k - 1
    opened = aes_decrypt_blocks(key, b"".join(blocks[:chained]))
    plain = bytearray()
    for i in range(chained):
        prev = iv if i == 0 else blocks[i - 1]
        plain += xor(opened[i * BLOCK:(i + 1) * BLOCK], prev)
    if m:
        # F (the last whole block) opens to the tail and the end of E; E,
        # completed from the bytes after F, opens to the last whole block.
        prev = iv if k == 1 else blocks[k - 2]
        q = xor(aes_decrypt_blocks(key, blocks[k - 1]), prev)
        e = body[k * BLOCK:] + q[m:]
        plain += xor(aes_decrypt_blocks(key, e), prev)
        plain += q[:m]
    assert len(plain) == len(body)
    return bytes(plain)


def open_line(password, line):
    try:
        message = base64.b64decode(line, validate=True)
    except ValueError as e:
        raise Refused(f"not base64: {e}")
    return open_message(password, message).decode("utf-16-le")


def only_line(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.endswith(b"\r\n"):
        raise Refused(f"{path}: does not end with CR LF")
    lines = data.decode("ascii").split("\r\n")[:-1]
    if len(lines) != 1:
        raise Refused(f"{path}: {len(lines)} lines, one expected")
    return lines[0]


def read_settings(folder):
    with open(os.path.join(folder, "setup.kvl"), "rb") as f:
        return split_lines(f.read().decode(ANSI))


def slot_names(settings):
    """(slot, file name) of each slot in use."""
    names = []
    for slot in (1, 2, 3):
        used, ext = 4 + slot, 7 + slot
        if ext < len(settings) and settings[used] != "0":
            names.append((slot, f"pic{slot}{settings[ext]}"))
    return names


def open_note(folder, note_id, password):
    settings = read_settings(folder)
    if len(settings) != 11:
        raise Refused(f"setup.kvl has {len(settings)} lines, 11 expected")
    if settings[0] != "lock":
        raise Refused(f'setup.kvl line 0 is "{settings[0]}", not "lock"')
    if open_line(password, settings[1]) != note_id:
        raise Refused("the verifier does not open to the NoteId")
    print("verifier\tok")
    text = open_line(password, only_line(os.path.join(folder, "start.kvl")))
    print("text\t" + text.encode(ANSI).hex())
    for _, name in slot_names(settings):
        hex_text = open_line(password, only_line(os.path.join(folder, name + ".prt")))
        digits = "0123456789ABCDEF"
        if len(hex_text) % 2 or not hex_text.endswith("00") or any(c not in digits for c in hex_text):
            raise Refused(f"{name}.prt does not open to upper-case hex pairs and the filler")
        print(f"picture\t{name}\t{hex_text[:-2].lower()}")
        if os.path.exists(os.path.join(folder, name)):
            print(f"plain\t{name}")


def sealed_line(password, text):
    return seal(password, text.encode("utf-16-le"), os.urandom(NONCE))


def write_note(folder, note_id, password, text_file, pictures):
    with open(text_file, "rb") as f:
        clear = f.read().decode(ANSI)
    text = "".join(line + "\r\n" for line in split_lines(clear))
    slots = ["0", "0", "0"]
    extensions = [".jpg", ".jpg", ".jpg"]
    os.makedirs(folder, exist_ok=True)
    for spec in pictures:
        slot, path = spec.split("=", 1)
        slot = int(slot)
        with open(path, "rb") as f:
            picture = f.read()
        extensions[slot - 1] = os.path.splitext(path)[1]
        slots[slot - 1] = "1"
        sealed = sealed_line(password, picture.hex().upper() + "00")
        with open(os.path.join(folder, f"pic{slot}{extensions[slot - 1]}.prt"), "wb") as f:
            f.write(sealed.encode("ascii") + b"\r\n")
    settings = ["lock", sealed_line(password, note_id), "8", "2280959", "2762786"] + slots + extensions
    with open(os.path.join(folder, "setup.kvl"), "wb") as f:
        f.write("".join(line + "\r\n" for line in settings).encode(ANSI))
    with open(os.path.join(folder, "start.kvl"), "wb") as f:
        f.write(sealed_line(password, text).encode("ascii") + b"\r\n")


def main(argv):
    if len(argv) >= 4 and argv[0] == "open":
        open_note(argv[1], argv[2], read_password(argv[3]))
    elif len(argv) >= 5 and argv[0] == "write":
        write_note(argv[1], argv[2], read_password(argv[3]), argv[4], argv[5:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Refused as e:
        print(f"protected_note.py: {e}", file=sys.stderr)
        sys.exit(1)
