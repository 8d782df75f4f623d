#!/usr/bin/env python3
"""Writes the seed frames of tests/fixtures/odp-frames, each named by what is wrong with it.

The frames suit OdpReceiveHarness.h: transaction id 0x2A, device 02:00:00:00:00:01 keyed
with "secret", every other device with an empty key."""
import hashlib
import hmac
import os
import struct
import sys

OWN = bytes.fromhex("0200000000aa")
KEYED = bytes.fromhex("020000000001")
PLAIN = bytes.fromhex("020000000002")
KEY = b"secret"
TID = 0x2A


def tlv(t, value=b""):
    return bytes([t, len(value)]) + value


END = tlv(0)


def pdu(code, tlvs, mac=PLAIN, tid=TID, version=1, sign=True):
    head = struct.pack(">HH6sI", version, code, mac, tid)
    body = head + bytes(20) + tlvs
    if sign and code & 0x4000 and mac == KEYED:
        auth = hmac.new(KEY, body, hashlib.sha1).digest()
        body = head + auth + tlvs
    return body


def frame(p, src=PLAIN, ethertype=b"\xc1\xc1"):
    return OWN + src + ethertype + p


def padded(p):
    return p + bytes(46 - len(p))


CAPS = tlv(2, bytes([2, 3, 4, 7]))
SYSMAC = tlv(3, PLAIN)
MODEL = tlv(4, b"AP-100\0")

FRAMES = {
    "00.empty": b"",
    "01.ethernet.short": frame(b"")[:13],
    "02.ethertype.wrong": frame(pdu(3, CAPS + END), ethertype=b"\x08\x00"),
    "03.header.short": frame(pdu(3, b"")[:20]),
    "04.header.only": frame(pdu(3, b"")),
    "05.version.wrong": frame(pdu(3, CAPS + END, version=2)),
    "06.code.request": frame(pdu(2, CAPS + END)),
    "07.code.unknown": frame(pdu(0x1234, CAPS + END)),
    "08.transid.wrong": frame(pdu(3, CAPS + END, tid=0x2B)),
    "10.discovery.good": frame(pdu(1, CAPS + SYSMAC + MODEL + END)),
    "11.query.good": frame(pdu(3, tlv(7, bytes([192, 0, 2, 7])) + tlv(22, b"lab\0") + tlv(43, b"\x02\x01") + END)),
    "12.get.good": frame(pdu(0x4005, tlv(41, b"SN123\0") + tlv(47, bytes(range(16))) + END, mac=KEYED), KEYED),
    "13.set.ok": frame(pdu(0x4007, END, mac=KEYED), KEYED),
    "14.error.good": frame(pdu(0xFF, tlv(1, b"\x02\x07") + END)),
    "15.error.long": frame(pdu(0xFF, tlv(1, b"\x01\x16\x00\x05bad") + tlv(22, b"x\0") + END)),
    "16.set.other": frame(pdu(0x4007, tlv(22, b"x\0") + END, mac=KEYED), KEYED),
    "17.error.other-first": frame(pdu(0xFF, tlv(22, b"x\0") + END)),
    "20.padded.end": frame(padded(pdu(3, END))),
    "21.padded.caps": frame(padded(pdu(3, tlv(2, b"\x05") + END))),
    "22.padded.type-at-last-byte": frame(pdu(3, tlv(2, bytes(9)) + b"\x05")),
    "23.padded.end-at-last-byte": frame(pdu(3, tlv(2, bytes(9)) + b"\x00")),
    "24.padded.set-ok": frame(padded(pdu(0x4007, END))),
    "25.set.one-byte": frame(pdu(0x4007, b"\x00")),
    "30.auth.bad": frame(pdu(0x4005, tlv(41, b"SN\0") + END, mac=KEYED, sign=False)[:14]
                         + bytes([0x55] * 20) + tlv(41, b"SN\0") + END, KEYED),
    "31.auth.missing": frame(pdu(0x4005, tlv(41, b"SN\0") + END, mac=KEYED, sign=False), KEYED),
    "40.error.password": frame(pdu(0xFF, tlv(1, b"\x03\x17") + tlv(23, b"abcd") + END)),
    "90.tlv.end-only": frame(pdu(3, END)),
    "91.tlv.no-end": frame(pdu(3, CAPS)),
    "92.tlv.broken": frame(pdu(3, CAPS + b"\x04")),
    "93.tlv.long": frame(pdu(3, CAPS + b"\x04\x05abcd")),
    "94.tlv.unknown": frame(pdu(3, CAPS + tlv(49, b"\x01") + END)),
    "95.tlv.forbidden-query": frame(pdu(3, CAPS + tlv(14, b"public\0") + END)),
    "96.tlv.forbidden-get": frame(pdu(0x4005, tlv(44, b"\x01\x02") + END)),
    "97.tlv.length-short": frame(pdu(3, tlv(7, b"\xc0\x00") + END)),
    "98.tlv.length-long": frame(pdu(1, tlv(3, PLAIN + b"\x00") + END)),
    "99.error.short": frame(pdu(0xFF, tlv(1, b"\x02") + END)),
    "9a.tlv.inner-end": frame(pdu(3, CAPS + END + tlv(14, b"public\0") + END)),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "fixtures", "odp-frames")
    os.makedirs(out, exist_ok=True)
    for name, data in FRAMES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
