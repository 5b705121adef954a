#!/usr/bin/env python3
# Expected NoteIds for note_id_maker_test.cpp, from OpenSSL's own MD5_Transform
# (libcrypto through ctypes), not from the program's code.
import ctypes, struct
lib = ctypes.CDLL("libcrypto.so.3")
class CTX(ctypes.Structure):
    _fields_=[("A",ctypes.c_uint),("B",ctypes.c_uint),("C",ctypes.c_uint),("D",ctypes.c_uint),("Nl",ctypes.c_uint),("Nh",ctypes.c_uint),("data",ctypes.c_uint*16),("num",ctypes.c_uint)]
def nid(T):
    b=T[:32].encode('utf-16-le') if all(ord(c)<0x10000 for c in T) else None
    u=T.encode('utf-16-le')
    b=u[:64]
    if len(u)<64: b+=bytes([2,4])
    b+=bytes(64-len(b))
    c=CTX(); lib.MD5_Init(ctypes.byref(c)); lib.MD5_Transform(ctypes.byref(c), b)
    return struct.pack('<4I',c.A,c.B,c.C,c.D).hex()
for T in ["471114.12.201516:29:33","","0","999901.01.200000:00:00","A"*31,"B"*32,"C"*33+"xyz","Категория Ёж","9999"+"31.12.2099"+"23:59:59"+"extra text beyond 32 chars"]:
    print(repr(T), nid(T))
