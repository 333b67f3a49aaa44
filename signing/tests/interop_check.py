#!/usr/bin/python3
"""Checks files that QXCrypt wrote with a verifier of its own: the signature
over a signed file's signed part is RSASSA-PKCS1-v1_5 with SHA-1, and public
key files are PKCS #1 RSAPublicKey in upper-case hex."""
import sys
from pathlib import Path

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa


def der_item(data, pos):
    """Tag, content and the position behind one DER item."""
    tag = data[pos]
    length = data[pos + 1]
    pos += 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[pos:pos + count], "big")
        pos += count
    return tag, data[pos:pos + length], pos + length


def parse_rsa_public_key(hex_text):
    der = bytes.fromhex(hex_text)
    tag, body, end = der_item(der, 0)
    assert tag == 0x30 and end == len(der), "not one SEQUENCE"
    tag, modulus, pos = der_item(body, 0)
    assert tag == 0x02, "modulus is no INTEGER"
    tag, exponent, pos = der_item(body, pos)
    assert tag == 0x02 and pos == len(body), "exponent is no INTEGER"
    return int.from_bytes(modulus, "big"), int.from_bytes(exponent, "big")


def check_key_text(text):
    assert len(text) == 276, f"key text of {len(text)} characters"
    assert all(c in "0123456789ABCDEF" for c in text), "key text is not upper-case hex"
    n, e = parse_rsa_public_key(text)
    assert n.bit_length() == 1024, f"modulus of {n.bit_length()} bits"
    assert e == 17, f"exponent {e}"
    return rsa.RSAPublicNumbers(e, n).public_key()


def decimal(field):
    return int(field.split(b"\0")[0].strip() or b"0")


def verify_signed(path, expected_key=None):
    data = path.read_bytes()
    assert data[-18:-11] == b"QXSIGN\0", "no end marker"
    total = decimal(data[-11:])
    start = len(data) - total
    assert data[start:start + 22] == b"QXPERSIGNATURE_VER:1.0"
    c = decimal(data[start + 30:start + 41])
    certificate = data[start + 41:start + 41 + c]
    assert certificate.startswith(b"QXPERDC_VER:1.0\0")
    key_text = certificate[41:41 + decimal(certificate[30:41])].decode()
    key = check_key_text(key_text)
    if expected_key is not None:
        assert key_text == expected_key, "embedded key differs"
    s = decimal(data[-285:-274])
    assert s == 256
    signature = bytes.fromhex(data[-274:-18].decode())
    signed_part = data[:len(data) - 285]
    key.verify(signature, signed_part, padding.PKCS1v15(), hashes.SHA1())
    try:
        key.verify(signature, signed_part + b"x", padding.PKCS1v15(), hashes.SHA1())
    except InvalidSignature:
        pass
    else:
        raise AssertionError("a changed signed part verified")


def main():
    out = Path(sys.argv[1])
    verify_signed(out / "signed.bin")
    if (out / "byroot.bin").exists():
        verify_signed(out / "byroot.bin")
    public = check_key_text((out / "pair.pub").read_text())
    private_text = (out / "pair.priv").read_text()
    assert all(c in "0123456789ABCDEF" for c in private_text), "private key text is not upper-case hex"
    der = bytes.fromhex(private_text)
    tag, body, end = der_item(der, 0)
    assert tag == 0x30 and end == len(der)
    tag, version, _ = der_item(body, 0)
    assert tag == 0x02 and version == b"\0", "not a PKCS #1 RSAPrivateKey of version 0"
    private = serialization.load_der_private_key(der, password=None)
    assert private.public_key().public_numbers() == public.public_numbers(), "the pair does not match"
    print("independent verification passed")


if __name__ == "__main__":
    main()
