"""Checks a flash image as the project export builds it, from the layout
alone: check_flash_image.py IMAGE SIZE LOADER.hex PRESET0 [PRESET1 ...]

- the image is SIZE bytes long;
- the loader's Intel-HEX records (parsed here) stand at their addresses;
- preset i stands from 65536 + 16384 i, every byte bit-reversed;
- from 0x30000 to the end every byte outside a preset is 0xff.
Prints "ok" or the first difference, and exits 0 or 1."""
import sys


def bit_reversed(byte):
    return int(f"{byte:08b}"[::-1], 2)


def intel_hex(path):
    data, base = {}, 0
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line.startswith(":"):
                continue
            raw = bytes.fromhex(line[1:])
            if sum(raw) & 0xFF:
                raise ValueError("checksum of " + line)
            count, address, kind = raw[0], int.from_bytes(raw[1:3], "big"), raw[3]
            payload = raw[4:4 + count]
            if kind == 0:
                for i, b in enumerate(payload):
                    data[base + address + i] = b
            elif kind == 2:
                base = int.from_bytes(payload, "big") << 4
            elif kind == 4:
                base = int.from_bytes(payload, "big") << 16
            elif kind == 1:
                break
    return data


def main():
    image_path, size, loader, presets = sys.argv[1], int(sys.argv[2], 0), sys.argv[3], sys.argv[4:]
    image = open(image_path, "rb").read()
    if len(image) != size:
        return f"size {len(image)}, expected {size}"
    for address, byte in intel_hex(loader).items():
        if image[address] != byte:
            return f"loader byte at {address:#x}"
    covered = set()
    for i, path in enumerate(presets):
        preset = open(path, "rb").read()
        start = 65536 + 16384 * i
        for j, byte in enumerate(preset):
            if image[start + j] != bit_reversed(byte):
                return f"preset {i} byte {j}"
        covered.update(range(start, start + len(preset)))
    for address in range(0x30000, size):
        if address not in covered and image[address] != 0xFF:
            return f"fill byte at {address:#x} is {image[address]:#x}"
    return None


if __name__ == "__main__":
    failure = main()
    print(failure or "ok")
    sys.exit(1 if failure else 0)
