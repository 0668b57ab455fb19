#!/usr/bin/python3
"""The commands of every device operation, encoded from the command tables.

Written from the protocol descriptions alone (standard library only), so that
tests can hold our command factories against an independent encoder. Reads
one JSON object per line from standard input and answers each with one line
of JSON, a list with one entry per command in the order the operation sends
them:

  in:  {"generation": 1 (V2) or 0 (V1), "op": "retrievePresetCmd", ...,
        "components": n, "seq": first sequence number, "guard": g,
        "args": {"slot": 3, "flag": true, "image": "<hex>", ...}}
  out: [{"header": "<hex>", "payload": "<hex>"}, ...]

"header" is what goes on the wire for the command (a V2 message with its
payload, or a V1 record behind its prefix); "payload" is the data that
follows by block transfer. Sequence numbers count up from "seq" by one per
command, wrapping at 65536.
"""

import json
import struct
import sys

# --- Second generation ------------------------------------------------------

RES, EXP, REQ, ERR, BLS, BLO, WAI = (1 << bit for bit in range(7))
ALL_COMPONENTS, WHOLE_DEVICE = 254, 255


def position(args):
    return bytes([1 if args["flag"] else 0, 0, args["slot"], 0])


def v2_rows(args):
    """operation -> (type, flags, components, arguments, block data or None).

    components: a list of component bytes, one command each."""
    h = lambda name: bytes.fromhex(args.get(name, ""))
    each = list(range(args["components"]))
    zeros = bytes(4)
    rows = {
        "retrievePresetCmd": lambda: (6, EXP | REQ, [args["component"]], position(args), None),
        "submitPresetCmd": lambda: (6, EXP | BLS, [args["component"]], position(args), h("image")),
        "deletePresetCmd": lambda: (5, EXP, [WHOLE_DEVICE], position(args), None),
        "recallPresetCmd": lambda: (4, EXP, [WHOLE_DEVICE],
                                    bytes([args["option"], 2 if args["flag"] else 0, args["slot"], 0]), None),
        "submitDeviceDataCmds": lambda: (2, EXP, [WHOLE_DEVICE],
                                         (bytes([1, 0]) if args["itemsOnly"] else bytes([0, 0]) + h("record"))
                                         + h("extension"), None),
        "retrieveDeviceDataCmds": lambda: (2, EXP | REQ, each, zeros, None),
        "reorderPresetsCmds": lambda: (3, EXP, [WHOLE_DEVICE], struct.pack("<I", 1) + h("order"), None),
        "activePresetIdCmd": lambda: (4, EXP | REQ, [0], zeros, None),
        "retrievePresetListCmds": lambda: (3, EXP | REQ, each, zeros, None),
        "eraseFlashCmds": lambda: (7, EXP, [WHOLE_DEVICE], zeros, None),
        "connectionPulseCmd": lambda: (9, EXP, [WHOLE_DEVICE],
                                       struct.pack("<HHB3x", 0, args["timeout"], args["period"]), None),
        "uploadFirmwareCmds": lambda: (11, EXP | BLS,
                                       each if args["component"] == WHOLE_DEVICE else [args["component"]],
                                       bytes([1 if args["bootloader"] else 0, 0, 0, 0]), h("image")),
        "switchToFirmwareUploadCmd": lambda: (12, EXP, [ALL_COMPONENTS if args["on"] else WHOLE_DEVICE],
                                              bytes([1 if args["on"] else 0, 0, 0, 0]), None),
    }
    return rows[args["op"]]()


def encode_v2(request):
    args = dict(request["args"], op=request["op"], components=request["components"])
    msg_type, flags, components, arguments, block = v2_rows(args)
    out = []
    seq = request["seq"]
    for component in components:
        # A block start carries the total size in front of the arguments.
        payload = (struct.pack("<I", len(block)) if block is not None else b"") + arguments
        header = struct.pack("<BBHIHBB", msg_type, 1, flags, 0, seq & 0xFFFF, component, 0) + payload
        out.append({"header": header.hex(), "payload": (block or b"").hex()})
        seq += 1
    return out


# --- First generation -------------------------------------------------------

FF4 = b"\xff" * 4


def v1_rows(args):
    """operation -> (code, flags, parameter bytes 4-9, components, block data)."""
    h = lambda name: bytes.fromhex(args.get(name, ""))
    n = args["components"]
    slot = args.get("slot", 0)
    rows = {
        "retrievePresetCmd": lambda: (1, 0x0005, bytes([0, 0xFF, 0xFF, slot, 0, 0]), [args["component"]], b""),
        "submitPresetCmd": lambda: (1, 0x0004, bytes([0, 0xFF, 0xFF, slot]) + struct.pack("<H", len(h("image"))),
                                    [args["component"]], h("image")),
        "deletePresetCmd": lambda: (50, 0, bytes([0xFF, 0xFF, 0xFF, slot, 0, 0]), [WHOLE_DEVICE], b""),
        "recallPresetCmd": lambda: (47, 0, bytes([0xFF, 0xFF, 0xFF, slot]) + struct.pack("<H", args["option"]),
                                    [WHOLE_DEVICE], b""),
        "submitDeviceDataCmds": lambda: (45, 0x0004, FF4 + struct.pack("<H", 68), list(range(n)), h("record")),
        "retrieveDeviceDataCmds": lambda: (45, 0x0005, FF4 + bytes(2), [ALL_COMPONENTS], b""),
        "reorderPresetsCmds": lambda: (46, 0x0004, bytes([1, 0xFF, 0xFF, 0xFF]) + struct.pack("<H", len(h("order"))),
                                       list(range(n)), h("order")),
        "activePresetIdCmd": lambda: (47, 0x0001, FF4 + bytes(2), [0], b""),
        "retrievePresetListCmds": lambda: (46, 0x0005, FF4 + bytes(2), [0], b""),
        "eraseFlashCmds": lambda: (49, 0, FF4 + bytes(2), list(range(n - 1, -1, -1)), b""),
        "connectionPulseCmd": lambda: (52, 0, struct.pack("<B3xH", args["period"], args["timeout"]),
                                       [WHOLE_DEVICE], b""),
        "switchToFirmwareUploadCmd": lambda: (0, 0, FF4 + struct.pack("<H", args["guard"]), [ALL_COMPONENTS], b""),
    }
    return rows[args["op"]]()


def encode_v1(request):
    args = dict(request["args"], op=request["op"], components=request["components"], guard=request.get("guard", 0))
    code, flags, parameters, components, block = v1_rows(args)
    out = []
    seq = request["seq"]
    for component in components:
        # The component reaches the wire only for devices of several components.
        wire_component = component if request["components"] > 1 else ALL_COMPONENTS
        record = struct.pack("<HH6sH", code, flags, parameters, seq & 0xFFFF)
        prefix = b"" if wire_component == ALL_COMPONENTS else struct.pack("<HBB", 0xDADB, wire_component, 0)
        out.append({"header": (prefix + record).hex(), "payload": block.hex()})
        seq += 1
    return out


def main():
    for line in sys.stdin:
        if not line.strip():
            continue
        request = json.loads(line)
        encode = encode_v2 if request["generation"] == 1 else encode_v1
        sys.stdout.write(json.dumps(encode(request)) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
