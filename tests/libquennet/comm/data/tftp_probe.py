#!/usr/bin/python3
"""A TFTP client on raw UDP sockets (RFC 1350, read side), for what real
clients never send: other modes and names, odd datagrams, several requests,
and ACKs that are withheld, repeated, early or from a stranger.

Usage: tftp_probe.py PORT SCENARIO RESEND_MS [ARGUMENTS]
The server listens on 127.0.0.1:PORT and resends a block after RESEND_MS
without its ACK. Each scenario prints what it saw, one observation a line:
  data BLOCK SIZE       the first answer to a request
  error CODE MESSAGE    an ERROR packet as the answer
  silence               no answer within the wait
  done SIZE SHA256      a transfer read to its end, acknowledging each block
  sends N               DATA packets of a block that is never acknowledged
  end OBSERVATION       what follows them: an ERROR, or silence
Scenarios "fetch SOURCE" and "ask SOURCE" ask from that loopback address, as
a device there would (the resend time is not used).
Only loopback addresses are used.
"""

import hashlib
import socket
import struct
import sys

SERVER_HOST = "127.0.0.1"


def rrq(name, mode, options=b""):
    return struct.pack(">H", 1) + name + b"\0" + mode + b"\0" + options


def ack(block):
    return struct.pack(">HH", 4, block)


def describe(answer):
    """An answer as one observation line."""
    if answer is None:
        return "silence"
    if answer[0] != "other":
        return "data %d %d" % (answer[0], len(answer[1]))
    packet = answer[1]
    if len(packet) >= 5 and struct.unpack(">H", packet[:2])[0] == 5 and packet.endswith(b"\0"):
        code = struct.unpack(">H", packet[2:4])[0]
        return "error %d %s" % (code, packet[4:-1].decode("ascii", "replace"))
    return "other " + packet.hex()


def answer_to(sock, wait):
    """What reaches a socket of its own within the wait."""
    sock.settimeout(wait)
    try:
        packet, _ = sock.recvfrom(4096)
    except socket.timeout:
        return "silence"
    return describe(("other", packet))


class Client:
    def __init__(self, port, source="127.0.0.1"):
        self.server = (SERVER_HOST, port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((source, 0))
        self.peer = None      # the transfer's address and port, once known
        self.blocks = {}      # block number -> data, as received

    def request(self, datagram):
        self.sock.sendto(datagram, self.server)

    def receive(self, wait):
        self.sock.settimeout(wait)
        try:
            packet, peer = self.sock.recvfrom(4096)
        except socket.timeout:
            return None
        if len(packet) >= 4 and struct.unpack(">H", packet[:2])[0] == 3:
            self.peer = self.peer or peer
            block = struct.unpack(">H", packet[2:4])[0]
            self.blocks.setdefault(block, packet[4:])
            return block, packet[4:]
        return ("other", packet)

    def first(self, wait):
        answer = self.receive(wait)
        print(describe(answer))
        return answer if answer is None or answer[0] != "other" else None

    def acknowledge(self, block, sender=None):
        (sender or self.sock).sendto(ack(block), self.peer)

    def finish(self, answer, wait):
        """Reads the rest of a transfer whose first answer is given."""
        block, payload = answer
        while True:
            self.acknowledge(block)
            if len(payload) < 512:
                break
            answer = self.receive(wait)
            if answer is None:
                print("stalled after block %d" % block)
                return
            if answer[0] != block + 1:
                # A resend of the block just acknowledged: acknowledge it again.
                continue
            block, payload = answer
        data = b"".join(self.blocks[n] for n in sorted(self.blocks))
        print("done %d %s" % (len(data), hashlib.sha256(data).hexdigest()))


def main():
    port, scenario, resend = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]) / 1000.0
    arguments = sys.argv[4:]
    quiet = resend / 2.5          # shorter than one resend
    answer_wait = 2.0
    name = b"firmware.bin"

    if scenario == "request":
        # One datagram, given in hexadecimal; the first answer, then the
        # transfer to its end when there is one.
        client = Client(port)
        client.request(bytes.fromhex(arguments[0]))
        answer = client.first(quiet if arguments[1:] == ["quiet"] else answer_wait)
        if answer is not None and answer[0] == 1:
            client.finish(answer, answer_wait)
    elif scenario == "second-request":
        first = Client(port)
        first.request(rrq(name, b"octet"))
        first_answer = first.first(answer_wait)
        same_address = Client(port)
        same_address.request(rrq(name, b"octet"))
        same_address.first(quiet)
        other_address = Client(port, "127.0.0.2")
        other_address.request(rrq(name, b"octet"))
        other_answer = other_address.first(answer_wait)
        first.finish(first_answer, answer_wait)
        other_address.finish(other_answer, answer_wait)
    elif scenario == "withheld":
        client = Client(port)
        client.request(rrq(name, b"octet"))
        sends, end = 0, None
        # Quiet for many resend times: the transfer has given up.
        while True:
            answer = client.receive(8 * resend)
            if answer is None or answer[0] == "other":
                end = answer
                break
            sends += 1
        print("sends %d" % sends)
        print("end " + describe(end))
        # The failed transfer frees the address: the same client asks again.
        client.peer = None
        client.blocks = {}
        client.request(rrq(name, b"octet"))
        client.finish(client.first(answer_wait), answer_wait)
    elif scenario == "aborted":
        # The client ends the transfer with an ERROR after the first block:
        # nothing more comes, not even an answer to it, and the address is
        # free again at once.
        client = Client(port)
        client.request(rrq(name, b"octet"))
        client.first(answer_wait)
        client.sock.sendto(struct.pack(">HH", 5, 0) + b"Cancelled by the user\0", client.peer)
        print(describe(client.receive(4 * resend)))
        client.peer = None
        client.blocks = {}
        client.request(rrq(name, b"octet"))
        client.finish(client.first(answer_wait), answer_wait)
    elif scenario in ("repeated", "early", "stranger"):
        client = Client(port)
        client.request(rrq(name, b"octet"))
        answer = client.first(answer_wait)
        if scenario == "repeated":
            client.acknowledge(1)
            answer = client.first(answer_wait)
            client.acknowledge(1)
            client.first(quiet)
            client.acknowledge(2)
            answer = client.first(answer_wait)
        elif scenario == "early":
            client.acknowledge(3)
            client.first(quiet)
            client.acknowledge(1)
            answer = client.first(answer_wait)
        else:
            # Strangers at the client's address (another port) and at
            # another address: each is told, the client hears nothing.
            # An ERROR from a stranger is not answered: it is sent before
            # the client's last quiet wait and looked for after it, so
            # that the waits stay shorter than one resend.
            erring = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            erring.bind(("127.0.0.3", 0))
            for source in ("127.0.0.1", "127.0.0.3"):
                stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                stranger.bind((source, 0))
                client.acknowledge(1, stranger)
                print("stranger " + answer_to(stranger, answer_wait))
                if source == "127.0.0.3":
                    erring.sendto(struct.pack(">HH", 5, 5) + b"Unknown transfer ID\0", client.peer)
                client.first(quiet)
            print("stranger " + answer_to(erring, 0.05))
            client.acknowledge(1)
            answer = client.first(answer_wait)
        client.finish(answer, answer_wait)
    elif scenario in ("fetch", "ask"):
        # As a device at the given loopback address: fetch the file whole, or
        # ask for it and never acknowledge anything.
        client = Client(port, arguments[0])
        client.request(rrq(name, b"octet"))
        answer = client.first(answer_wait)
        if scenario == "fetch" and answer is not None:
            client.finish(answer, answer_wait)
    else:
        sys.exit("unknown scenario " + scenario)


if __name__ == "__main__":
    main()
