"""The preset cipher envelope, written from its layout with openssl:

    bytes 0-3   plain length, uint32 little-endian
    bytes 4-5   CRC-16/T10-DIF of the plain text, little-endian
    bytes 6-15  zero
    bytes 16-   AES-128-CBC with PKCS#7 padding, key MD5 of the key text,
                zero IV
"""

import hashlib
import subprocess


def crc16_t10dif(data):
    """CRC-16, polynomial 0x8BB7, initial value 0, no reflection, no final XOR."""
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8BB7) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc


def _openssl(arguments, data, key_text):
    key = hashlib.md5(key_text).hexdigest()
    return subprocess.run(["openssl", "enc", *arguments, "-aes-128-cbc", "-K", key, "-iv", "0" * 32],
                          input=data, capture_output=True)


def envelope(plain, key_text):
    cipher = _openssl([], plain, key_text)
    cipher.check_returncode()
    header = len(plain).to_bytes(4, "little") + crc16_t10dif(plain).to_bytes(2, "little") + bytes(10)
    return header + cipher.stdout


def decipher(stored, key_text):
    """The plain text of an envelope; empty when it does not decipher or its CRC differs."""
    if len(stored) < 16:
        return b""
    body = stored[16:]
    run = _openssl(["-d"], body[: len(body) // 16 * 16], key_text)
    plain = run.stdout if run.returncode == 0 else b""
    return plain if crc16_t10dif(plain) == int.from_bytes(stored[4:6], "little") else b""
