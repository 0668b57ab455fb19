#!/usr/bin/python3
"""A device of the ORV family on a pseudo-terminal, for tests.

Written from the protocol descriptions alone, with the standard library only,
so that it checks our side of the wire independently: it opens a
pseudo-terminal (os.openpty), prints the slave's path on the first line of
standard output, and answers on the master side as a device of the family
answers over USB serial:

- SLIP frames (RFC 1055) behind the 8-byte big-endian port header with its
  RFC 1071 checksum; the device listens on port 5001 and answers to the
  sender's port. Frames with a wrong port, length or checksum are dropped.
- Second-generation messages (12-byte little-endian header: type, version 1,
  flags RES EXP REQ ERR BLS BLO WAI, unique id, sequence number, component).
  Every answer is a copy of the command's header with RES set and EXP
  cleared and the device's unique id.
- Data that answers a request (device data, preset list, presets) goes by
  block transfer: an answer with BLS and the size, then one 512-byte block
  per block request. Uploads (commands with BLS) are taken the same way:
  block request 0, 1, ... n, then the final answer.
- Message types: 0 ping, 1 live records, 2 device data (read/write; a read
  whose argument is 1 asks for the component's bootloader versions),
  3 preset list (reordering is refused with ERR), 4 active preset / recall,
  5 delete, 6 preset transfer (download/upload), 7 erase flash,
  9 connection pulse, 11 firmware and bootloader images (taken by block
  transfer), 12 firmware mode (argument 1 enters it, 0 starts the update);
  anything else is refused with ERR.
- Firmware update: a version query is answered with 2 bytes, then per
  component a reserved word, the current and the required bootloader
  version (little-endian words). A bootloader image makes the component's
  current version its required one. With --restart-on-switch the device
  restarts once it has acknowledged the start of an update: it closes its
  line and exits, as a device that reboots into new firmware drops off USB.
- A cancel request (the command's header with only RES) stops a transfer.
- A repeated command (same sequence number) gets the last message sent for
  it again; a repeated block gets the last block request again.
- The preset store keeps uploaded images by position; the directory names a
  preset by the name in its image (the 24-byte name block that the image
  header's name offset designates), "Preset N" when there is none. Recalls
  set the active position; an upload to the working preset marks it modified.
- While in connection mode (a pulse's time-out, renewed by each pulse) with a
  monitoring period above 0, the device sends monitoring data (type 10, not
  a response) at that period: 2 input and 4 output levels, option 4 with the
  per-output status records.

With --udp ADDRESS it is a device on the network instead: it binds UDP port
5001 of ADDRESS (any 127.x.y.z address on loopback; "loopback" picks one whose
port 5001 is free, so that test runs side by side do not meet), prints the
address on the first line, and takes each datagram as one message, with no SLIP and no
port header; answers go to the sender. Pings (type 0) are answered at once
and leave the command in progress alone. With --v1 as well it speaks the
first generation: a ping (a second-generation message of type 0) gets a V1
ping answer (response to command 0, byte 10 the protocol version 0); V1
commands (12-byte records, behind a 4-byte DB DA prefix unless for all
components) get 12-byte responses (flag bit 15, bit 14 accepted); the device
data (command 45 with the request flag) go by V1 block transfer: the device
announces the 64-bit mask of its 504-byte blocks, sends the lowest block the
host's mask still wants, and answers when the mask comes back empty. With
--tftp-port PORT the V1 firmware-mode command (code 0) is accepted and the
device then does what a V1 device does: it restarts into its bootloader
(answering nothing for --restart-ms), reads "firmware.bin" in octet mode by
TFTP (RFC 1350) from the host that sent the command, on that port, from its
own address ("tftp-done size sha256", the image kept in --tftp-store FILE),
and restarts into the new firmware: another --restart-ms of silence, after
which its device data carry the firmware word of --updated-firmware (when
given).

Lines on standard input steer the device while it runs:
  recall SLOT FLAG DIRTY [UID]  a recall on the device itself, announced by a
                                recall notice (type 4, not a response); with
                                another UID only the notice is sent, as
                                another device on the line would send it
  monitor [UID] [COMPONENT]     one monitoring message now
  push TYPE HEX [UID]           any unasked message with that payload
  reject TYPE:CODE / accept TYPE
                                refuse commands of a type from now on, as
                                --reject does, and take them again
  mute / unmute                 stop and resume answering; commands are still
                                reported (a pulse as "pulse", others as
                                "unanswered")
  uid UID                       take another unique id from now on
  firmware WORD                 report another firmware word in the device
                                data from now on, as after an update

Switches that make it misbehave on purpose (N counts frames or answers from
the start; see --help):
  --silent, --drop N, --bad-checksum N, --wrong-port N, --wrong-length N,
  --split, --glue, --change-uid-after N, --wait CS, --delay MS,
  --reject TYPE:CODE, --repeat-blocks, --exit-after-blocks N.
--baud B paces both directions to a line of B baud (10 bits per byte).

It writes one line per event to standard error, "EVENT <name> key=value ...",
for tests that check what the device saw (cancel, stored, bad-frame, ...);
each "command" event carries the bytes read (rx, this command included) and
written (tx) on the line so far, then the command's component.
Later device tests extend this same script.
"""

import argparse
import hashlib
import heapq
import os
import select
import socket
import struct
import sys
import time
import tty

END, ESC, ESC_END, ESC_ESC = 0xC0, 0xDB, 0xDC, 0xDD
DEVICE_PORT = 5001
HEADER_SIZE = 12
BLOCK_SIZE = 512
MAX_FRAME = 0xFFFF

RES, EXP, REQ, ERR, BLS, BLO, WAI = (1 << bit for bit in range(7))
FLAG_NAMES = ["RES", "EXP", "REQ", "ERR", "BLS", "BLO", "WAI"]

WORKING = (255, False)

V1_BLOCK_MARKER = bytes.fromhex("DEADBABE0815FF")
V1_BLOCK_DATA = 504
V1_PREFIX = b"\xdb\xda"
V1_BLOCK_TX = b"\xdc\xfe"
V1_REQUEST = 1
V1_RESPONSE, V1_ACCEPTED, V1_ERROR = 0x8000, 0x4000, 0x2000
V1_DEVICE_DATA = 45
V1_FIRMWARE_MODE = 0
TFTP_BLOCK = 512


# Where a serial port's lock file ("LCK..pts_N" for /dev/pts/N) may lie.
LOCK_FOLDERS = ("/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock")


def open_unlocked_pty():
    """A pty whose number no serial-port lock file names. A port of another
    test may still lock the number of a pty that is gone, and the kernel
    hands that number out again at once: the test could not open our line.
    Such ptys stay open until a free one is found, so that the number does
    not come back, and are closed then."""
    skipped = []
    try:
        for _ in range(16):
            master, slave = os.openpty()
            lock = "LCK.." + os.ttyname(slave)[len("/dev/"):].replace("/", "_")
            if not any(os.path.exists(os.path.join(folder, lock)) for folder in LOCK_FOLDERS):
                return master, slave
            skipped.append((master, slave))
        raise OSError("every pty tried is locked by a serial port")
    finally:
        for pair in skipped:
            for fd in pair:
                os.close(fd)


def event(name_of_event, **fields):
    text = " ".join("%s=%s" % (key, value) for key, value in fields.items())
    sys.stderr.write("EVENT %s %s\n" % (name_of_event, text))
    sys.stderr.flush()


# --- SLIP and the port header -------------------------------------------

def slip_encode(frame):
    out = bytearray([END])
    for byte in frame:
        if byte == END:
            out += bytes([ESC, ESC_END])
        elif byte == ESC:
            out += bytes([ESC, ESC_ESC])
        else:
            out.append(byte)
    out.append(END)
    return bytes(out)


class SlipDecoder:
    """Frames from line bytes; yields (frame, index of its closing END)."""

    def __init__(self):
        self.frame = bytearray()
        self.escaped = False
        self.overflow = False

    def feed(self, data):
        for index, byte in enumerate(data):
            if byte == END:
                if self.frame and not self.overflow:
                    yield bytes(self.frame), index
                self.frame = bytearray()
                self.escaped = False
                self.overflow = False
            elif byte == ESC:
                self.escaped = True
            else:
                if self.escaped:
                    byte = {ESC_END: END, ESC_ESC: ESC}.get(byte, byte)
                    self.escaped = False
                if len(self.frame) >= MAX_FRAME:
                    self.overflow = True
                if not self.overflow:
                    self.frame.append(byte)


def internet_sum(data):
    """RFC 1071 ones'-complement sum of big-endian words, end-around carry."""
    if len(data) % 2:
        data = data + b"\0"
    total = sum(struct.unpack(">%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total or 0xFFFF


def port_frame(payload, source, destination):
    head = struct.pack(">HHHH", source, destination, len(payload) + 8, 0)
    checksum = (~internet_sum(head + payload)) & 0xFFFF or 0xFFFF
    return head[:6] + struct.pack(">H", checksum) + payload


def parse_port_frame(frame):
    """(payload, source port) or None with a reason."""
    if len(frame) < 8:
        return None, "short"
    source, destination, length, checksum = struct.unpack(">HHHH", frame[:8])
    if destination != DEVICE_PORT:
        return None, "port"
    if length != len(frame):
        return None, "length"
    if checksum and internet_sum(frame) != 0xFFFF:
        return None, "checksum"
    return (frame[8:], source), None


# --- Messages --------------------------------------------------------------

class Message:
    def __init__(self, raw):
        self.raw = bytearray(raw)

    @staticmethod
    def is_message(raw):
        return len(raw) >= HEADER_SIZE and raw[1] == 1

    @property
    def type(self):
        return self.raw[0]

    @property
    def flags(self):
        return struct.unpack_from("<H", self.raw, 2)[0]

    @flags.setter
    def flags(self, value):
        struct.pack_into("<H", self.raw, 2, value)

    @property
    def seq(self):
        return struct.unpack_from("<H", self.raw, 8)[0]

    @property
    def component(self):
        return self.raw[10]

    @property
    def payload(self):
        return bytes(self.raw[HEADER_SIZE:])

    def has(self, flag):
        return bool(self.flags & flag)

    def answer(self, unique_id, keep_payload=True):
        """A copy with RES set, EXP cleared and our unique id."""
        copy = Message(self.raw if keep_payload else self.raw[:HEADER_SIZE])
        copy.flags = (copy.flags | RES) & ~EXP
        struct.pack_into("<I", copy.raw, 4, unique_id)
        return copy

    def with_payload(self, payload):
        copy = Message(self.raw[:HEADER_SIZE])
        copy.raw += payload
        return copy

    def describe(self):
        names = "|".join(n for i, n in enumerate(FLAG_NAMES) if self.flags & (1 << i))
        return "type=%d flags=%s seq=0x%x size=%d" % (self.type, names or "-", self.seq, len(self.payload))


def block_payload(block_no, n_blocks, data=b""):
    return struct.pack("<HH", block_no & 0xFFFF, n_blocks & 0xFFFF) + data


# --- The device ------------------------------------------------------------

def default_record(args):
    record = bytearray(68)
    struct.pack_into("<H", record, 0, args.device_type)
    struct.pack_into("<I", record, 4, args.firmware)
    struct.pack_into("<H", record, 8, args.serial)
    record[26] = 0xFF
    record[27] = args.component_count
    name = args.name.encode("latin-1")[:31]
    record[33:33 + len(name)] = name
    record[65] = args.vendor_id
    return record


def default_extension():
    selection = bytes([0x01, 0x04, 0x00, 0x00])
    gain = bytes([0x03, 0x06]) + struct.pack("<HH", 800, 0)
    identity = bytearray(50)
    identity[0:2] = bytes([0x04, 0x32])
    model = b"Virtual Device"
    identity[2:2 + len(model)] = model
    struct.pack_into("<H", identity, 26, 0xFFFF)
    return bytearray(selection + gain + bytes(identity))


def pattern_bytes(size, seed):
    """The contents of a preset given by --preset: byte i is (i*31 + seed) & 0xFF."""
    return bytes((i * 31 + seed) & 0xFF for i in range(size))


def image_name(image):
    """The preset name of a binary preset image: the 24-byte Latin-1 block
    at the header's name offset (uint32 at 16) less its offset base (uint32
    at 0); None when the image has no such block."""
    if len(image) < 60:
        return None
    base, name_offset = struct.unpack_from("<I", image, 0)[0], struct.unpack_from("<I", image, 16)[0]
    position = name_offset - base
    if position < 60 or position + 24 > len(image):
        return None
    block = image[position:position + 24]
    if 0 not in block:
        return None
    return block[:block.index(0)].decode("latin-1") or None


class Transfer:
    """One block transfer of a command, either way."""

    def __init__(self, command, sending, data=b"", total=0, on_done=None):
        self.command = command
        self.sending = sending          # device -> host
        self.data = bytearray(data)
        self.total = total              # upload: announced size
        self.n_blocks = (len(data) + BLOCK_SIZE - 1) // BLOCK_SIZE if sending else max(1, (total + BLOCK_SIZE - 1) // BLOCK_SIZE)
        self.next_block = 0             # upload: the block wanted next
        self.served = -1                # download: the block sent last
        self.on_done = on_done


class Device:
    def __init__(self, args, link):
        self.args = args
        self.link = link
        self.unique_id = args.unique_id
        self.record = default_record(args)
        self.extension = default_extension()
        self.store = {}
        self.names = {}
        self.active = WORKING
        self.base = (0, False)
        self.modified = False
        self.transfer = None
        self.v1_transfer = None
        self.last_seq = None
        self.last_sent = []
        self.answers = 0
        self.blocks = 0
        self.muted = False
        self.connection_until = 0.0
        self.monitor_period = 0.0
        self.monitoring = False
        count = max(1, args.component_count)
        self.bootloader = [args.bootloader_version] * count
        for entry in args.preset:
            slot, flag, size = (int(part, 0) for part in entry.split(":"))
            self.store[(slot, bool(flag))] = pattern_bytes(size, slot)
            self.names[(slot, bool(flag))] = "Preset %d" % slot

    # Sending

    def send(self, messages, answer=True):
        """Sends messages as one reply; an answer counts for --change-uid-after."""
        self.last_sent = messages
        self.link.send_reply([m.raw if isinstance(m, Message) else m for m in messages])
        if answer:
            self.answers += 1
            if self.args.change_uid_after and self.answers == self.args.change_uid_after:
                self.unique_id = (self.unique_id + 1) & 0xFFFFFFFF
                event("uid-changed", uid="0x%x" % self.unique_id)

    def count_block(self):
        self.blocks += 1
        if self.args.exit_after_blocks and self.blocks >= self.args.exit_after_blocks:
            event("exit", blocks=self.blocks)
            self.link.close_and_exit()

    # Receiving

    def handle(self, raw):
        if not Message.is_message(raw):
            event("not-a-message", size=len(raw))
            return
        msg = Message(raw)
        if msg.has(BLO):
            self.handle_block(msg)
            return
        if self.args.udp and msg.type == 0 and not msg.has(RES):
            self.answer_ping(msg)
            return
        if msg.flags == RES:
            # A cancel request: the command's header with only RES.
            event("cancel", seq="0x%x" % msg.seq)
            if self.transfer and msg.seq == self.transfer.command.seq:
                self.transfer = None
            return
        if msg.seq == self.last_seq and self.last_sent:
            event("repeat", seq="0x%x" % msg.seq)
            self.send(self.last_sent, answer=False)
            return
        self.last_seq = msg.seq
        self.transfer = None
        event("command", **{"type": msg.type, "seq": "0x%x" % msg.seq, "size": len(msg.payload),
                            "rx": self.link.rx_bytes, "tx": self.link.tx_bytes, "component": msg.component})
        if self.args.wait:
            wai = msg.answer(self.unique_id, keep_payload=False)
            wai.flags = (wai.flags | WAI) & ~(BLS)
            wai.raw += struct.pack("<BBH", 0, 0, self.args.wait)
            self.link.send_reply([wai.raw])
        self.link.later(self.args.delay / 1000.0, lambda: self.execute(msg))

    def execute(self, msg):
        if msg.type == 9:
            payload = msg.payload
            if len(payload) >= 5:
                event("pulse", timeout=struct.unpack_from("<H", payload, 2)[0], period=payload[4])
        if self.muted:
            if msg.type != 9:
                event("unanswered", type=msg.type)
            # Nothing was sent for this command: a repeat must not get an
            # older answer.
            self.last_sent = []
            return
        for entry in self.args.reject:
            rejected_type, code = (int(part, 0) for part in entry.split(":"))
            if msg.type == rejected_type:
                self.reject(msg, struct.pack("<I", code))
                return
        handler = {
            0: self.ping, 1: self.live, 2: self.device_data, 3: self.preset_list,
            4: self.active_preset, 5: self.delete, 6: self.preset_transfer,
            7: self.erase, 9: self.pulse, 11: self.firmware_upload, 12: self.firmware_mode,
        }.get(msg.type)
        if handler is None:
            event("unsupported", type=msg.type)
            self.reject(msg)
            return
        handler(msg)

    def ack(self, msg):
        answer = msg.answer(self.unique_id)
        answer.flags &= ~BLS
        self.send([answer])

    def reject(self, msg, payload=None):
        answer = msg.answer(self.unique_id)
        if payload is not None:
            answer = answer.with_payload(payload)
        answer.flags |= ERR
        self.send([answer])

    def send_data(self, msg, data):
        """Answers a request with its data by block transfer."""
        self.transfer = Transfer(msg, sending=True, data=data)
        start = msg.answer(self.unique_id, keep_payload=False)
        start.flags |= BLS | EXP
        start.raw += struct.pack("<I", len(data))
        self.send([start])

    def handle_block(self, msg):
        transfer = self.transfer
        if transfer is None or msg.seq != transfer.command.seq:
            event("stray-block", seq="0x%x" % msg.seq)
            return
        payload = msg.payload
        if len(payload) < 4:
            event("short-block", size=len(payload))
            return
        block_no, n_blocks = struct.unpack_from("<HH", payload)
        if transfer.sending:
            if block_no >= transfer.n_blocks:
                event("download-done", blocks=transfer.n_blocks, size=len(transfer.data))
                self.transfer = None
                return
            if block_no == transfer.served:
                # A second request for the block just sent (the host saw it
                # twice); a lost block is asked for again by the command.
                event("duplicate-request", block=block_no)
                return
            transfer.served = block_no
            data = bytes(transfer.data[block_no * BLOCK_SIZE:(block_no + 1) * BLOCK_SIZE])
            block = transfer.command.answer(self.unique_id, keep_payload=False)
            block.flags |= BLO | EXP
            block.raw += block_payload(block_no, transfer.n_blocks, data)
            self.send([block])
            if self.args.repeat_blocks:
                self.send([block], answer=False)
            self.count_block()
            return
        # Upload: the host sends blocks, we ask for the next one.
        if block_no != transfer.next_block:
            event("unexpected-block", got=block_no, want=transfer.next_block)
            self.send(self.last_sent, answer=False)
            return
        transfer.data += payload[4:]
        transfer.next_block += 1
        self.count_block()
        request = transfer.command.answer(self.unique_id, keep_payload=False)
        request.flags = (request.flags | BLO | EXP) & ~BLS
        request.raw += block_payload(transfer.next_block, transfer.n_blocks)
        if transfer.next_block < transfer.n_blocks:
            self.send([request])
            return
        self.transfer = None
        final = transfer.command.answer(self.unique_id)
        final.flags &= ~BLS
        transfer.on_done(bytes(transfer.data))
        self.send([request, final])

    def receive_data(self, msg, on_done):
        """Takes the data of a command with BLS by block transfer."""
        total = struct.unpack_from("<I", msg.payload)[0] if len(msg.payload) >= 4 else 0
        self.transfer = Transfer(msg, sending=False, total=total, on_done=on_done)
        request = msg.answer(self.unique_id, keep_payload=False)
        request.flags = (request.flags | BLO | EXP) & ~BLS
        request.raw += block_payload(0, self.transfer.n_blocks)
        self.send([request])

    def answer_ping(self, msg):
        """A ping on the network: answered at once, beside any command."""
        event("ping", seq="0x%x" % msg.seq)
        if self.muted or self.args.silent:
            return
        self.send([msg.answer(self.unique_id)])

    # The first generation (network only)

    def v1_response(self, code, seq, accepted=True, payload=b"\0\0"):
        flags = V1_RESPONSE | (V1_ACCEPTED if accepted else V1_ERROR)
        return struct.pack("<HHIH", code, flags, self.unique_id, seq) + payload[:2].ljust(2, b"\0")

    def handle_v1(self, raw):
        if Message.is_message(raw):
            msg = Message(raw)
            if msg.type != 0 or msg.has(RES):
                event("not-v1", size=len(raw))
                return
            event("ping", seq="0x%x" % msg.seq)
            if not self.muted and not self.args.silent:
                # Byte 10 of a ping answer: the protocol version, 0 for V1.
                self.send([self.v1_response(0, msg.seq, payload=b"\0\0")])
            return
        if len(raw) >= 12 and raw[:2] == V1_BLOCK_TX:
            low, high = struct.unpack_from("<II", raw, 2)
            self.v1_block_request(low | (high << 32))
            return
        component = 254
        if len(raw) == 16 and raw[:2] == V1_PREFIX:
            component, raw = raw[2], raw[4:]
        if len(raw) != 12:
            event("bad-v1", size=len(raw))
            return
        code, flags = struct.unpack_from("<HH", raw)
        seq = struct.unpack_from("<H", raw, 10)[0]
        # A device restarting into its bootloader answers nothing, not even
        # a repeat of the command that sent it there.
        if seq == self.last_seq and self.last_sent and not self.muted:
            event("repeat", seq="0x%x" % seq)
            self.send(self.last_sent, answer=False)
            return
        self.last_seq = seq
        self.v1_transfer = None
        event("command", **{"type": code, "seq": "0x%x" % seq, "component": component, "generation": 1})
        if self.muted:
            event("unanswered", type=code)
            self.last_sent = []
            return
        if code == V1_DEVICE_DATA and flags & V1_REQUEST:
            data = bytes(self.record)
            n_blocks = (len(data) + V1_BLOCK_DATA - 1) // V1_BLOCK_DATA
            self.v1_transfer = (code, seq, data)
            mask = (1 << n_blocks) - 1
            self.send([V1_BLOCK_TX + struct.pack("<II", mask & 0xFFFFFFFF, mask >> 32) + b"\x00\x80"])
            return
        if code == V1_FIRMWARE_MODE and self.args.tftp_port:
            event("firmware-mode", on=1, component=component, generation=1)
            self.send([self.v1_response(code, seq)])
            host = self.link.sender[0]
            event("restart")
            self.muted = True
            self.link.later(self.args.restart_ms / 1000.0, lambda: self.fetch_firmware(host))
            return
        self.send([self.v1_response(code, seq)])

    def fetch_firmware(self, host):
        """Reads the image by TFTP from the host, as the bootloader does; it
        answers nothing else meanwhile, then restarts."""
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind((self.args.udp, 0))
        sock.settimeout(2.0)
        server = (host, self.args.tftp_port)
        request = struct.pack(">H", 1) + b"firmware.bin\0octet\0"
        sock.sendto(request, server)
        image = bytearray()
        expected, transfer, timeouts = 1, None, 0
        while True:
            try:
                packet, sender = sock.recvfrom(4 + TFTP_BLOCK + 64)
            except socket.timeout:
                timeouts += 1
                if timeouts > 3:
                    event("tftp-failed", block=expected)
                    sock.close()
                    self.muted = False
                    return
                if transfer is None:
                    sock.sendto(request, server)
                else:
                    sock.sendto(struct.pack(">HH", 4, (expected - 1) & 0xFFFF), transfer)
                continue
            # The transfer's port is the one of the first DATA; anything else
            # is a stranger's.
            if sender[0] != host or (transfer is not None and sender != transfer) or len(packet) < 4:
                event("tftp-stranger", source="%s:%d" % sender)
                continue
            opcode, block = struct.unpack_from(">HH", packet)
            if opcode == 5:
                event("tftp-error", code=block)
                sock.close()
                self.muted = False
                return
            if opcode != 3:
                continue
            transfer = transfer or sender
            payload = packet[4:]
            if block == expected & 0xFFFF:
                image += payload
                expected += 1
                sock.sendto(struct.pack(">HH", 4, block), transfer)
                if len(payload) < TFTP_BLOCK:
                    break
            elif block == (expected - 1) & 0xFFFF:
                # Our ACK was lost: the server sends the block again.
                sock.sendto(struct.pack(">HH", 4, block), transfer)
        sock.close()
        if self.args.tftp_store:
            with open(self.args.tftp_store, "wb") as stored:
                stored.write(image)
        event("tftp-done", size=len(image), sha256=hashlib.sha256(image).hexdigest())
        if self.args.updated_firmware is not None:
            self.set_firmware(self.args.updated_firmware)
        event("restart")
        self.link.later(self.args.restart_ms / 1000.0, self.come_back)

    def set_firmware(self, word):
        struct.pack_into("<I", self.record, 4, word)
        event("firmware", word="0x%08x" % word)

    def come_back(self):
        self.muted = False
        event("back")

    def v1_block_request(self, mask):
        """The host's mask of the blocks it still wants of our download."""
        if self.v1_transfer is None:
            event("stray-block-request", mask="0x%x" % mask)
            return
        code, seq, data = self.v1_transfer
        if mask == 0:
            self.v1_transfer = None
            event("download-done", size=len(data))
            self.send([self.v1_response(code, seq)])
            return
        index = (mask & -mask).bit_length() - 1
        self.send([V1_BLOCK_MARKER + bytes([index]) + data[index * V1_BLOCK_DATA:(index + 1) * V1_BLOCK_DATA]])
        self.count_block()

    # Operations

    def ping(self, msg):
        self.send([msg.answer(self.unique_id)])

    def live(self, msg):
        event("live", records=len(msg.payload) // 16)
        self.ack(msg)

    def device_data(self, msg):
        if msg.has(REQ) and msg.payload[:1] == b"\x01":
            self.versions(msg)
            return
        if msg.has(REQ):
            self.send_data(msg, bytes(2) + bytes(self.record) + bytes(self.extension))
            return
        payload = msg.payload
        if len(payload) >= 2 and not payload[0] & 1 and len(payload) >= 70:
            self.record = bytearray(payload[2:70])
            event("device-data", name=bytes(self.record[33:65]).split(b"\0")[0].decode("latin-1"))
        elif len(payload) >= 2 and payload[0] & 1:
            self.replace_items(payload[2:])
        self.ack(msg)

    def replace_items(self, items):
        position = 0
        while position + 2 <= len(items):
            tag, length = items[position], items[position + 1]
            if length < 2 or position + length > len(items):
                break
            stored = 0
            while stored + 2 <= len(self.extension):
                if self.extension[stored] == tag and self.extension[stored + 1] == length:
                    self.extension[stored:stored + length] = items[position:position + length]
                    event("item", tag=tag)
                    break
                stored += max(2, self.extension[stored + 1])
            position += length

    def directory(self):
        positions = sorted((p for p in self.store if p != WORKING), key=lambda p: (p[1], p[0]))
        entries = b""
        for slot, flag in positions:
            name = self.names.get((slot, flag), "Preset %d" % slot).encode("latin-1")[:23]
            entries += bytes([slot, int(flag), 0]) + name.ljust(23, b"\0")
        return entries

    def preset_list(self, msg):
        if not msg.has(REQ):
            event("unsupported", type=msg.type, what="reorder")
            self.reject(msg)
            return
        active = self.active[0] if self.active != WORKING else 0xFF
        self.send_data(msg, bytes([0, 0, active, 0]) + self.directory())

    def active_preset(self, msg):
        if msg.has(REQ):
            status = (1 if self.modified else 0) | (2 if self.active[1] else 0) | 4
            answer = msg.answer(self.unique_id, keep_payload=False)
            answer.raw += bytes([0, status, self.active[0], self.base[0]])
            self.send([answer])
            return
        payload = msg.payload
        if len(payload) >= 4:
            self.active = (payload[2], bool(payload[1] & 2))
            if not self.active[1]:
                self.base = self.active
            self.modified = False
            event("recall", slot=self.active[0], flag=int(self.active[1]))
        self.ack(msg)

    @staticmethod
    def position(msg):
        payload = msg.payload
        offset = 4 if msg.has(BLS) else 0
        if len(payload) < offset + 4:
            return WORKING
        return (payload[offset + 2], bool(payload[offset] & 1))

    def delete(self, msg):
        position = self.position(msg)
        if position[1] and position == self.active:
            self.active = self.base
            self.modified = True
        self.store.pop(position, None)
        self.names.pop(position, None)
        event("deleted", slot=position[0], flag=int(position[1]))
        self.ack(msg)

    def preset_transfer(self, msg):
        position = self.position(msg)
        if msg.has(REQ):
            self.send_data(msg, self.store.get(position, b""))
            return
        if msg.has(BLS):
            def store(data):
                self.store[position] = data
                self.names[position] = image_name(data) or "Preset %d" % position[0]
                if position == WORKING:
                    self.modified = True
                event("stored", slot=position[0], flag=int(position[1]), size=len(data))
            self.receive_data(msg, store)
            return
        self.ack(msg)

    def versions(self, msg):
        component = msg.component
        event("version-query", component=component)
        if self.args.reject_version:
            self.reject(msg, struct.pack("<I", 1))
            return
        current = self.bootloader[component] if component < len(self.bootloader) else 0
        answer = msg.answer(self.unique_id, keep_payload=False)
        answer.raw += bytes(2) + struct.pack("<III", 0, current, self.args.required_bootloader)
        self.send([answer])

    def firmware_upload(self, msg):
        bootloader = bool(msg.payload[4] & 1) if len(msg.payload) >= 5 else False
        component = msg.component

        def take(data):
            if bootloader and component < len(self.bootloader):
                self.bootloader[component] = self.args.required_bootloader
            event("image", kind="bootloader" if bootloader else "firmware", component=component,
                  size=len(data), sha256=hashlib.sha256(data).hexdigest())
        self.receive_data(msg, take)

    def firmware_mode(self, msg):
        on = msg.payload[:1] == b"\x01"
        event("firmware-mode", on=int(on), component=msg.component)
        self.ack(msg)
        if not on and self.args.restart_on_switch:
            # Once the acknowledgement is on the line, the device reboots.
            self.link.later(0.05, self.restart)

    def restart(self):
        event("restart")
        self.link.close_and_exit()

    def erase(self, msg):
        self.store.clear()
        self.names.clear()
        event("erased")
        self.ack(msg)

    def pulse(self, msg):
        payload = msg.payload
        if len(payload) >= 5:
            timeout, period = struct.unpack_from("<H", payload, 2)[0], payload[4]
            self.connection_until = time.monotonic() + timeout / 1000.0
            self.monitor_period = period / 100.0
            if self.monitor_period > 0 and timeout > 0 and not self.monitoring:
                self.monitoring = True
                self.link.later(self.monitor_period, self.monitor_tick)
        self.ack(msg)

    # Unasked messages

    def push(self, msg_type, payload, unique_id=None, component=0):
        header = bytearray(HEADER_SIZE)
        header[0], header[1], header[10] = msg_type, 1, component
        struct.pack_into("<I", header, 4, self.unique_id if unique_id is None else unique_id)
        self.link.send_reply([bytes(header) + bytes(payload)])
        event("pushed", type=msg_type, uid="0x%x" % (self.unique_id if unique_id is None else unique_id))

    @staticmethod
    def monitoring_payload():
        inputs, outputs = 2, 4
        data = bytes([1, inputs, outputs, 1, 4, 2]) + bytes([0, 0])
        data += struct.pack("<%df" % inputs, -20.0, -30.0)
        data += struct.pack("<%df" % outputs, *(-1.0 - i for i in range(outputs)))
        for i in range(outputs):
            data += struct.pack("<ffB3x", 1.0, 0.5, 40 + i)
        return data

    def monitor_tick(self):
        if self.monitor_period <= 0 or time.monotonic() >= self.connection_until:
            self.monitoring = False
            event("connection-mode-ended")
            return
        if not self.muted:
            self.push(10, self.monitoring_payload())
        self.link.later(self.monitor_period, self.monitor_tick)

    def control(self, line):
        words = line.split()
        if not words:
            return
        number = lambda text: int(text, 0)
        if words[0] == "recall" and len(words) >= 4:
            slot, flag, dirty = number(words[1]), bool(number(words[2])), bool(number(words[3]))
            unique_id = number(words[4]) if len(words) > 4 else None
            if unique_id is None or unique_id == self.unique_id:
                self.active = (slot, flag)
                if not flag:
                    self.base = self.active
                self.modified = dirty
                base = self.base[0]
            else:
                base = 0
            status = (1 if dirty else 0) | (2 if flag else 0) | 4
            self.push(4, bytes([0, status, slot, base]), unique_id)
        elif words[0] == "monitor":
            unique_id = number(words[1]) if len(words) > 1 else None
            component = number(words[2]) if len(words) > 2 else 0
            self.push(10, self.monitoring_payload(), unique_id, component)
        elif words[0] == "push" and len(words) >= 3:
            self.push(number(words[1]), bytes.fromhex(words[2]), number(words[3]) if len(words) > 3 else None)
        elif words[0] == "uid" and len(words) >= 2:
            self.unique_id = number(words[1])
            event("uid-changed", uid="0x%x" % self.unique_id)
        elif words[0] == "firmware" and len(words) >= 2:
            self.set_firmware(number(words[1]))
        elif words[0] == "reject" and len(words) >= 2:
            self.args.reject.append(words[1])
            event("rejecting", entry=words[1])
        elif words[0] == "accept" and len(words) >= 2:
            self.args.reject = [entry for entry in self.args.reject if number(entry.split(":")[0]) != number(words[1])]
            event("accepting", type=number(words[1]))
        elif words[0] == "mute":
            self.muted = True
            event("muted")
        elif words[0] == "unmute":
            self.muted = False
            event("unmuted")
        else:
            event("unknown-control", line=line.strip().replace(" ", "_"))


# --- The line ---------------------------------------------------------------

class EventLoop:
    """Timers, the control lines on standard input and one source of bytes;
    the links below supply the source."""

    def __init__(self, args):
        self.args = args
        self.timers = []
        self.counter = 0
        # Bytes on the line so far, each way, as they went: escapes and ENDs included.
        self.rx_bytes = 0
        self.tx_bytes = 0
        self.device = Device(args, self)
        self.control_open = True
        self.control_buffer = b""

    def later(self, delay, action):
        self.at(time.monotonic() + delay, action)

    def at(self, when, action):
        self.counter += 1
        heapq.heappush(self.timers, (when, self.counter, action))

    def run(self):
        sys.stdout.write(self.name() + "\n")
        sys.stdout.flush()
        while True:
            timeout = None
            if self.timers:
                timeout = max(0.0, self.timers[0][0] - time.monotonic())
            sources = [self.source()] + ([sys.stdin] if self.control_open else [])
            readable, _, _ = select.select(sources, [], [], timeout)
            if self.source() in readable:
                self.on_readable()
            if sys.stdin in readable:
                chunk = os.read(sys.stdin.fileno(), 4096)
                if not chunk:
                    self.control_open = False
                self.control_buffer += chunk
                while b"\n" in self.control_buffer:
                    line, self.control_buffer = self.control_buffer.split(b"\n", 1)
                    self.device.control(line.decode("latin-1"))
            now = time.monotonic()
            while self.timers and self.timers[0][0] <= now:
                _, _, action = heapq.heappop(self.timers)
                action()


class UdpLink(EventLoop):
    """A socket on UDP port 5001 of one address: one message per datagram,
    answers to the sender of the last one."""

    def __init__(self, args):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        if args.udp == "loopback":
            args.udp = self.bind_free_loopback()
        else:
            self.socket.bind((args.udp, DEVICE_PORT))
        self.sender = None
        self.datagrams = 0
        super().__init__(args)

    def bind_free_loopback(self):
        """Binds port 5001 of an address of 127.64.0.0/10 from a random start:
        the addresses below stay for the tests that name theirs."""
        start = int.from_bytes(os.urandom(3), "big") % (1 << 22)
        for step in range(4096):
            offset = (start + step) % (1 << 22)
            address = socket.inet_ntoa(struct.pack(">I", (127 << 24) | (1 << 22) | offset))
            if address.endswith((".0", ".255")):
                continue
            try:
                self.socket.bind((address, DEVICE_PORT))
                return address
            except OSError:
                continue
        raise OSError("no loopback address with a free port %d" % DEVICE_PORT)

    def name(self):
        return self.args.udp

    def source(self):
        return self.socket

    def on_readable(self):
        data, self.sender = self.socket.recvfrom(65536)
        self.rx_bytes += len(data)
        self.datagrams += 1
        if self.datagrams <= self.args.drop:
            event("dropped", frame=self.datagrams)
            return
        if self.args.silent:
            return
        if self.args.v1:
            self.device.handle_v1(data)
        else:
            self.device.handle(data)

    def send_reply(self, payloads):
        for payload in payloads:
            self.tx_bytes += len(payload)
            self.socket.sendto(payload, self.sender)

    def close_and_exit(self):
        sys.stdout.flush()
        self.socket.close()
        os._exit(0)


class Link(EventLoop):
    """The master side of the pty, with optional pacing and misbehaviour."""

    def __init__(self, args):
        self.master, self.slave = open_unlocked_pty()
        # Raw from the start: no echo, no line editing of binary frames.
        tty.setraw(self.slave)
        self.decoder = SlipDecoder()
        self.rx_clock = 0.0
        self.tx_clock = 0.0
        self.frames_sent = 0
        self.frames_received = 0
        self.reply_port = 5002
        super().__init__(args)

    def name(self):
        return os.ttyname(self.slave)

    def source(self):
        return self.master

    @property
    def byte_time(self):
        return 10.0 / self.args.baud if self.args.baud else 0.0

    def close_and_exit(self):
        sys.stdout.flush()
        os.close(self.master)
        os._exit(0)

    # Receiving, paced: a frame counts as arrived when its last byte would
    # have come down the line.

    def on_readable(self):
        try:
            chunk = os.read(self.master, 65536)
        except OSError:
            time.sleep(0.01)
            return
        self.rx_bytes += len(chunk)
        now = time.monotonic()
        start = max(self.rx_clock, now)
        self.rx_clock = start + len(chunk) * self.byte_time
        for frame, index in self.decoder.feed(chunk):
            arrival = start + (index + 1) * self.byte_time
            self.at(arrival, lambda frame=frame: self.on_frame(frame))

    def on_frame(self, frame):
        self.frames_received += 1
        if self.args.silent:
            return
        if self.frames_received <= self.args.drop:
            event("dropped", frame=self.frames_received)
            return
        parsed, reason = parse_port_frame(frame)
        if parsed is None:
            event("bad-frame", reason=reason, size=len(frame))
            return
        payload, self.reply_port = parsed
        self.device.handle(payload)

    # Sending, paced: a frame is written when its last byte would arrive.

    def frame_bytes(self, payload):
        self.frames_sent += 1
        count = self.frames_sent
        source, destination = DEVICE_PORT, self.reply_port
        if count <= self.args.wrong_port:
            destination = (destination + 1) & 0xFFFF
        frame = bytearray(port_frame(payload, source, destination))
        if count <= self.args.wrong_length:
            struct.pack_into(">H", frame, 4, len(frame) + 1)
        if count <= self.args.bad_checksum:
            checksum = struct.unpack_from(">H", frame, 6)[0]
            struct.pack_into(">H", frame, 6, checksum ^ 0x0101)
        return slip_encode(bytes(frame))

    def send_reply(self, payloads):
        if self.args.glue:
            monitoring = bytearray(HEADER_SIZE)
            monitoring[0], monitoring[1] = 10, 1
            struct.pack_into("<I", monitoring, 4, self.device.unique_id)
            payloads = [bytes(monitoring)] + list(payloads)
            self.schedule_write(b"".join(self.frame_bytes(p) for p in payloads))
            return
        for payload in payloads:
            self.schedule_write(self.frame_bytes(payload))

    def schedule_write(self, line):
        now = time.monotonic()
        if self.args.split:
            step = max(self.byte_time, 0.0002)
            start = max(self.tx_clock, now)
            for i, byte in enumerate(line):
                self.at(start + (i + 1) * step, lambda b=bytes([byte]): self.write(b))
            self.tx_clock = start + len(line) * step
            return
        self.tx_clock = max(self.tx_clock, now) + len(line) * self.byte_time
        self.at(self.tx_clock, lambda: self.write(line))

    def write(self, data):
        self.tx_bytes += len(data)
        view = memoryview(data)
        while view:
            written = os.write(self.master, view)
            view = view[written:]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    number = lambda text: int(text, 0)
    parser.add_argument("--unique-id", type=number, default=0x0BADC0DE, help="the device's unique id")
    parser.add_argument("--name", default="ORV Peer", help="device name (Latin-1, 1 to 31 characters)")
    parser.add_argument("--device-type", type=number, default=0x84)
    parser.add_argument("--firmware", type=number, default=0x00090A00, help="firmware word")
    parser.add_argument("--serial", type=number, default=12345)
    parser.add_argument("--component-count", type=number, default=0)
    parser.add_argument("--vendor-id", type=number, default=1)
    parser.add_argument("--preset", action="append", default=[], metavar="SLOT:FLAG:SIZE",
                        help="a stored preset of SIZE bytes, byte i = (i*31 + SLOT) & 0xFF")
    parser.add_argument("--bootloader-version", type=number, default=0x01000000,
                        help="current bootloader version word of every component")
    parser.add_argument("--required-bootloader", type=number, default=0x01000000,
                        help="bootloader version word the firmware requires")
    parser.add_argument("--reject-version", action="store_true", help="refuse version queries with ERR")
    parser.add_argument("--restart-on-switch", action="store_true",
                        help="close the line and exit once the start of an update has been acknowledged")
    parser.add_argument("--baud", type=number, default=0, help="pace both directions to this line rate")
    parser.add_argument("--silent", action="store_true", help="never answer")
    parser.add_argument("--drop", type=number, default=0, metavar="N", help="ignore the first N frames received")
    parser.add_argument("--bad-checksum", type=number, default=0, metavar="N",
                        help="spoil the checksum of the first N frames sent")
    parser.add_argument("--wrong-port", type=number, default=0, metavar="N",
                        help="send the first N frames to another port")
    parser.add_argument("--wrong-length", type=number, default=0, metavar="N",
                        help="give the first N frames a wrong length field")
    parser.add_argument("--split", action="store_true", help="write frames one byte at a time")
    parser.add_argument("--glue", action="store_true",
                        help="write each reply in one piece, behind an unasked monitoring message")
    parser.add_argument("--change-uid-after", type=number, default=0, metavar="N",
                        help="take another unique id after N answers")
    parser.add_argument("--wait", type=number, default=0, metavar="CS",
                        help="send a wait message of CS x 10 ms before each answer")
    parser.add_argument("--delay", type=number, default=0, metavar="MS", help="answer each command MS ms late")
    parser.add_argument("--reject", action="append", default=[], metavar="TYPE:CODE",
                        help="refuse commands of TYPE with ERR and CODE")
    parser.add_argument("--repeat-blocks", action="store_true", help="send every download block twice")
    parser.add_argument("--exit-after-blocks", type=number, default=0, metavar="N",
                        help="close the line after N blocks of any transfer")
    parser.add_argument("--udp", metavar="ADDRESS", help="a network device on UDP port 5001 of ADDRESS (\"loopback\": a free one)")
    parser.add_argument("--v1", action="store_true", help="with --udp: speak the first generation")
    parser.add_argument("--tftp-port", type=number, default=0, metavar="PORT",
                        help="with --v1: on the firmware-mode command, read the image by TFTP from the host's PORT")
    parser.add_argument("--tftp-store", metavar="FILE", help="with --tftp-port: keep the image read in FILE")
    parser.add_argument("--updated-firmware", type=number, metavar="WORD",
                        help="with --tftp-port: the firmware word the device reports once the image is read")
    parser.add_argument("--restart-ms", type=number, default=500, metavar="MS",
                        help="with --tftp-port: how long each restart keeps the device away")
    args = parser.parse_args()
    (UdpLink(args) if args.udp else Link(args)).run()


if __name__ == "__main__":
    main()
