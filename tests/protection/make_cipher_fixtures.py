#!/usr/bin/env python3
"""Writes cipher_vectors.tsv, the known-answer vectors of the note cipher.

The expected sealed texts are worked out here, away from the C++ code: the
AES-128 block comes from `openssl enc -aes-128-ecb -nopad` on one block at a
time, SHA-1 from hashlib, and the chaining (CFB-8, CBC with the shared-chain
tail) is written out again below. Run it from anywhere:

    python3 tests/protection/make_cipher_fixtures.py

Columns (tab-separated; texts as hex of their UTF-8 bytes so that the file is
plain ASCII): name, password, plaintext, nonce (hex), expected sealed text.
Rows whose name starts with "picture" hold the picture bytes (hex) as the
plaintext and the expected .prt line, with the filler pair "00".
"""
import base64
import functools
import hashlib
import os
import subprocess
import sys

BLOCK = 16


@functools.lru_cache(maxsize=None)
def aes_block(key: bytes, block: bytes) -> bytes:
    assert len(key) == 16 and len(block) == 16
    out = subprocess.run(
        ["openssl", "enc", "-aes-128-ecb", "-nopad", "-nosalt", "-K", key.hex()],
        input=block, stdout=subprocess.PIPE, check=True).stdout
    assert len(out) == 16
    return out


def key_of(password: str) -> bytes:
    raw = password.encode("utf-16-le")
    if len(raw) == 16:
        return raw
    return hashlib.sha1(raw).digest()[:16]


def xor(a: bytes, b: bytes) -> bytes:
    return bytes(x ^ y for x, y in zip(a, b))


def seal(password: str, plain: bytes, nonce: bytes) -> str:
    if not plain:
        return ""
    key = key_of(password)
    iv = nonce + bytes(8)
    body = bytearray()
    if len(plain) < BLOCK:
        reg = iv
        for p in plain:
            c = p ^ aes_block(key, reg)[0]
            body.append(c)
            reg = reg[1:] + bytes([c])
    else:
        k, m = divmod(len(plain), BLOCK)
        blocks = [plain[i * BLOCK:(i + 1) * BLOCK] for i in range(k)]
        tail = plain[k * BLOCK:]
        prev = iv
        for i in range(k - 1):
            prev = aes_block(key, xor(blocks[i], prev))
            body += prev
        if m == 0:
            body += aes_block(key, xor(blocks[k - 1], prev))
        else:
            e = aes_block(key, xor(blocks[k - 1], prev))
            q = tail + e[m:]
            body += aes_block(key, xor(q, prev))
            body += e[:m]
    assert len(body) == len(plain)
    return base64.b64encode(nonce + bytes(body)).decode("ascii")


def text_row(name, password, text, nonce):
    sealed = seal(password, text.encode("utf-16-le"), nonce)
    return [name, password.encode().hex(), text.encode().hex(), nonce.hex(), sealed]


def picture_row(name, password, picture, nonce):
    hex_text = picture.hex().upper() + "00"
    sealed = seal(password, hex_text.encode("utf-16-le"), nonce)
    return [name, password.encode().hex(), picture.hex(), nonce.hex(), sealed]


def main():
    nonce_a = bytes.fromhex("0123456789abcdef")
    nonce_b = bytes.fromhex("f0e1d2c3b4a59687")
    long_text = "The quick brown fox jumps over the lazy dog. Съешь же ещё этих мягких французских булок"
    rows = [
        text_row("empty text", "password", "", nonce_a),
        text_row("1 char cfb8", "secret1", "a", nonce_a),
        text_row("3 chars cfb8", "secret1", "abc", nonce_a),
        text_row("7 chars cfb8", "secret1", "Привет!", nonce_b),
        text_row("8 chars one block", "secret1", "12345678", nonce_a),
        text_row("9 chars tail k1 m2", "secret1", "123456789", nonce_a),
        text_row("15 chars tail k1 m14", "secret1", "abcdefghijklmno", nonce_b),
        text_row("16 chars two blocks", "secret1", "abcdefghijklmnop", nonce_b),
        text_row("24 chars three blocks", "secret1", "abcdefghijklmnopqrstuvwx", nonce_a),
        text_row("long text with tail", "secret1", long_text, nonce_b),
        text_row("long text without tail", "secret1", long_text[:80], nonce_b),
        # Key paths: 7 and 9 characters are hashed, 8 are the key itself.
        text_row("password 7 chars", "abcdefg", "Note text, 2 blocks+", nonce_a),
        text_row("password 8 chars raw key", "abcdefgh", "Note text, 2 blocks+", nonce_a),
        text_row("password 9 chars", "abcdefghi", "Note text, 2 blocks+", nonce_a),
        text_row("password 8 chars raw key cfb8", "abcdefgh", "Hi", nonce_a),
        text_row("password cyrillic", "пароль", "Заметка", nonce_b),
        text_row("password cyrillic 8 chars", "ключ1234", "Заметка под замком", nonce_b),
        text_row("default codec password", "Q7r4Kx2Vn9Lp3", "verifier", nonce_a),
        text_row("note id verifier", "secret1", "3f2a9c1d0b8e4f7a6c5d2e1f0a9b8c7d", nonce_b),
        picture_row("picture 0 bytes", "secret1", b"", nonce_a),
        picture_row("picture 1 byte", "secret1", b"\xab", nonce_a),
        picture_row("picture 4 bytes", "abcdefgh", b"\x89PNG", nonce_b),
        picture_row("picture 17 bytes", "secret1", bytes(range(200, 217)), nonce_b),
    ]
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "cipher_vectors.tsv")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("# Written by make_cipher_fixtures.py; do not edit by hand.\n")
        for row in rows:
            f.write("\t".join(row) + "\n")
    print(f"wrote {len(rows)} vectors to {path}", file=sys.stderr)


if __name__ == "__main__":
    main()
