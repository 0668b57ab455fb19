#!/usr/bin/python3
"""Encodes the two extension items that give a device its identity, from
their field tables alone (little-endian, no padding between fields):

  vendor data item:    tag 2, length 18, uint32 hardware feature bits,
                       uint16 device type id, uint16 serial number,
                       uint8 vendor id, 7 zero bytes
  model identity item: tag 4, length 50, 24 bytes of the model name in
                       Latin-1 (cut to 24, zero-padded, no terminating zero
                       at 24 or more), uint16 model id, 22 zero bytes

One item per argument, printed as lower-case hex on its own line:
  vendor:<features>:<device type>:<serial>:<vendor id>
  model:<model id>:<model name as hex of its Latin-1 bytes>
"""
import struct
import sys


def vendor_item(features, device_type, serial, vendor_id):
    return struct.pack('<BBIHHB7x', 2, 18, features, device_type, serial, vendor_id)


def model_item(model_id, name):
    field = name[:24].ljust(24, b'\0')
    return struct.pack('<BB24sH22x', 4, 50, field, model_id)


def main(arguments):
    for argument in arguments:
        kind, _, rest = argument.partition(':')
        fields = rest.split(':')
        if kind == 'vendor':
            item = vendor_item(*(int(field, 0) for field in fields))
            assert len(item) == 18
        elif kind == 'model':
            item = model_item(int(fields[0], 0), bytes.fromhex(fields[1]))
            assert len(item) == 50
        else:
            sys.exit('unknown item kind: ' + kind)
        print(item.hex())


if __name__ == '__main__':
    main(sys.argv[1:])
