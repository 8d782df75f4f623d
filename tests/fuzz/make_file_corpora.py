#!/usr/bin/env python3
"""Writes the seed corpora of the file and text readers under tests/fixtures, each input named
by what is wrong with it (or what it holds): settings files, the registry file, the site file,
language files, firmware catalogues, response headers and device upgrade sources."""
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le", "surrogatepass")


def nested(depth, inner=b"x"):
    return b"<e>" * depth + inner + b"</e>" * depth


CORPORA = {
    "ini-files": {
        "00.empty": b"",
        "01.crlf": b"[GUI]\r\nVersion=1.0.0\r\nEtag=\"\"5e1f\"\"\r\n[Setting]\r\nSection=en-US\r\nMinLocator=30\r\n",
        "02.lf": b"[GUI]\nVersion=1.0.0\n[Setting]\nAdapter=eth0\n",
        "03.nul-line": b"[Setting]\r\nAdapter=eth0\r\nbad\x00line=1\r\nMinLocator=30\r\n",
        "04.utf16": utf16("[TFTPD32]\r\nBaseDirectory=/srv/tftp\r\nLocalIP=192.0.2.1\r\n"),
        "05.utf16.odd-byte": utf16("[S]\r\nK=v\r\n") + b"\x41",
        "06.utf16.lone-surrogate": b"\xff\xfe" + "[S]\r\nK=".encode("utf-16-le") + b"\x00\xd8" + "\r\n".encode("utf-16-le"),
        "07.utf8-bom": b"\xef\xbb\xbf[S]\r\nK=caf\xc3\xa9\r\n",
        "08.latin1": b"[S]\r\nK=caf\xe9\r\nOther=\xc3\xa9t\xc3\xa9\r\n",
        "09.section.unclosed": b"[Last\r\nK=v\r\n[ Spaced ]\r\nU=w",
        "10.quotes": b"[S]\r\nA=\"  spaced  \"\r\nB='x'\r\nC=\"open\r\nD=\"\"\r\n",
        "11.long-value": b"[S]\r\nK=" + b"x" * 700 + b"\r\n",
        "12.key.bare": b"[S]\r\nBare\r\n=novalue\r\nEq=a=b\r\n",
        "13.duplicates": b"[S]\r\nK=first\r\nk=second\r\n[s]\r\nK=third\r\n",
        "14.binary": bytes(range(256)) * 4,
        "15.comments": b"; comment\r\n# not a comment here\r\n[S]\r\n;K=hidden\r\nK=v\r\n",
        "16.lone-cr": b"[S]\rK=v\r\rL=w\r\n",
    },
    "registry-files": {
        "00.empty": b"",
        "01.v2.good": b"TULREG 2\n[SOFTWARE\\WOW6432Node\\Orvex\\TUL\\Setting]\nAdapter=1:740075006c0070000000\n"
                      b"MinLocator=4:1e000000\n[K]\nv=4:01000000\n",
        "02.v1.both-views": b"TULREG 1\n[SOFTWARE\\Orvex\\TUL\\Setting]\nAdapter=1:740075006c0070000000\n",
        "03.crlf": b"TULREG 2\r\n[K]\r\nv=4:01000000\r\n",
        "04.hex.bad": b"TULREG 2\n[K]\nv=1:0g\nw=4:01000000\n",
        "05.hex.odd": b"TULREG 2\n[K]\nv=1:0\n",
        "06.value-before-key": b"TULREG 2\nv=4:00\n[K]\nv=4:01000000\n",
        "07.escape.bad": b"TULREG 2\n[K%4]\n[K%4g]\nv=4:00\n[%5BK%5D]\nv%3D=4:02000000\n",
        "08.type.huge": b"TULREG 2\n[K]\nv=99999999999:00\nw=4294967295:00\n",
        "09.no-header": b"[K]\nv=4:01000000\n",
        "10.nul": b"TULREG 2\n[K]\nv=4:01\x00\nw=4:01000000\n",
        "11.header.other": b"TULREG 9\n[K]\nv=4:01000000\n",
        "12.keys.empty": b"TULREG 2\n[]\n[\\\\\\]\n[K\\\\L]\n",
    },
    "site-files": {
        "00.empty": b"",
        "01.demo": open(os.path.join(ROOT, "..", "..", "etc", "tul.conf"), "rb").read(),
        "02.token.long": b"[Security]\nTokenConstant=DEMO-TOKEN-CONSTANT\n",
        "03.token.latin1": b"[Security]\nTokenConstant=ab\xe9cd\n",
        "04.token.utf8": b"[Security]\nTokenConstant=ab\xe2\x82\xacd\n",
        "05.prefix.mixed": b"[Poller]\nExemptPrefix=00:1a-2b\n",
        "06.bom-crlf": b"\xef\xbb\xbf[ODP]\r\nGroupAddress = 03-00-5E-C1-C1-01 \r\n[Links]\r\nDownloadPage=https://x\r\n",
        "07.no-section": b"GroupAddress=03:00:5e:c1:c1:01\n=\n[\n[]\n",
        "08.binary": bytes(range(256)),
    },
    "upgrade-sources": {
        "00.empty": b"",
        "01.ftp.good": b"ftp://192.0.2.7:2121/fw/img.bin",
        "02.tftp.good": b"tftp://192.0.2.9/img.bin",
        "03.scheme.none": b"192.0.2.9/a/b/c.bin",
        "04.port.garbage": b"ftp://192.0.2.7:abc/x.bin",
        "05.port.huge": b"ftp://192.0.2.7:99999999999/x.bin",
        "06.crlf": b"ftp://192.0.2.7/fw\r\nDELE x/img.bin",
        "07.dotdot": b"ftp://192.0.2.7/../../etc/passwd",
        "08.colons": b"ftp://:2121:::/x.bin",
        "09.long": b"ftp://192.0.2.7/" + b"d/" * 100 + b"f" * 39,
        "10.eight-bit": b"ftp://192.0.2.7/fw/\xe9\xff.bin",
        "11.other-host": b"ftp://192.0.2.8/fw/img.bin",
    },
    "language-files": {
        "00.empty": b"",
        "01.good": utf16("[de-DE]\r\nIDS_LANGUAGE_NAME=Deutsch\r\nIDS_BTN_OK = Jawohl\r\nids_btn_yes=\"Ja\"\r\n"
                         "IDS_FW_IMG_PROGRESS=Firmware %d %%\r\nIDS_PWDDLG_DESC=Ger\u00e4t : \\n%1% (%2%)\r\n"),
        "02.mark.missing": "[de-DE]\r\nIDS_BTN_OK=Ja\r\n".encode("utf-16-le"),
        "03.odd-length": utf16("[x]\r\nIDS_BTN_OK=Ja\r\n") + b"\x00",
        "04.name.unclosed": utf16("[de-DE\r\nIDS_BTN_OK=Ja\r\n"),
        "05.name.two-brackets": utf16("[a]b]\r\n[a]b]\r\nIDS_BTN_OK=Ja\r\n"),
        "06.escapes": utf16("[e]\r\nIDS_BTN_OK=a\\\\nb\\r\\t\"\"\"\"\\\r\n"),
        "07.text.long": utf16("[l]\r\nIDS_BTN_OK=" + "x" * 700 + "\r\n"),
        "08.nul": utf16("[n]\r\nIDS_BTN_OK=a\u0000b\r\n"),
        "09.lone-surrogate": b"\xff\xfe" + "[s]\r\nIDS_BTN_OK=".encode("utf-16-le") + b"\x00\xdc",
        "10.name.unsafe": utf16("[../escape]\r\nIDS_BTN_OK=Bad\r\n"),
        "11.formats.hostile": utf16("[f]\r\nIDS_FW_IMG_PROGRESS=%s%n%999999999d\r\nIDS_PWDDLG_DESC=%3!s! %99!d!\r\n"),
        "12.first-line.long": utf16("[" + "n" * 300 + "]\r\nIDS_BTN_OK=Ja\r\n"),
    },
    "firmware-catalogues": {
        "00.empty": b"",
        "01.good": b"<?xml version=\"1.0\"?><catalogue><default_endpoint>https://img.example</default_endpoint>"
                   b"<model name=\"AB12C\"><firmware version=\"V4.8.0(ABCD.4)\"><firmware_path>fw/a/ab12c.bin"
                   b"</firmware_path><release_note_path>rn/a.pdf</release_note_path><hardware_major_version>2"
                   b"</hardware_major_version></firmware></model></catalogue>",
        "02.not-well-formed": b"<catalogue><default_endpoint>x</catalogue>",
        "03.endpoint.missing": b"<catalogue><model name=\"A\"/></catalogue>",
        "04.nesting.65": b"<catalogue><default_endpoint>x</default_endpoint>" + nested(64) + b"</catalogue>",
        "05.nesting.50000": b"<?xml version=\"1.0\"?>" + nested(50000),
        "06.utf16": "<?xml version=\"1.0\" encoding=\"UTF-16\"?><catalogue><default_endpoint>\u00e9</default_endpoint>"
                    "</catalogue>".encode("utf-16"),
        "07.entities": b"<!DOCTYPE c [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><c><default_endpoint>&b;&b;"
                       b"</default_endpoint></c>",
        "08.cdata": b"<c><default_endpoint><![CDATA[https://x]]></default_endpoint><model name=\"\"/>"
                    b"<model name=\"M\"><firmware/><firmware version=\"\"/></model></c>",
        "09.version.odd": b"<c><default_endpoint>e</default_endpoint><model name=\"M\"><firmware version=\"V9999999999."
                          b"(((.))\"/></model></c>",
    },
    "http-headers": {
        "00.empty": b"",
        "01.etag.good": b"HTTP/1.1 200 OK\r\nETag: \"5e1f-abc\"\r\nContent-Length: 2500\r\n\r\n",
        "02.etag.short": b"HTTP/1.1 200 OK\r\nETag: \"\r\n\r\n",
        "03.etag.no-lf": b"ETag: \"abc\"",
        "04.etag.weak": b"HTTP/1.1 200 OK\r\nETag: W/\"abc\"\r\n\r\n",
        "05.length.garbage": b"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n",
        "06.length.overflow": b"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
        "07.length.negative": b"HTTP/1.1 200 OK\r\ncontent-length : -1\r\n\r\n",
        "08.length.twice": b"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
        "09.lf-only": b"HTTP/1.1 200 OK\nETag: \"a\"\nContent-Length:7\n\n",
        "10.colon-only": b":\r\n:\r\nContent-Length\r\n",
    },
}


def main():
    for corpus, files in CORPORA.items():
        folder = os.path.join(ROOT, corpus)
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
