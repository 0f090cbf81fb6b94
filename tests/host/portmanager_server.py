#!/usr/bin/python3
"""An RFC 2217 server made of pyserial's own PortManager over a fake serial device, for the
interoperability tests. Prints its TCP port on the first line of standard output.

The fake device loops data back, except for lines (ended by CR) it understands:
  "#CD0" / "#CD1"  drop / raise the carrier
  "#?"             answers "#baud=B size=S parity=P stop=N dtr=D purges=K" CR LF
  "#BYE"           closes the connection from the server side
"""
import select
import socket
import sys

import serial
import serial.rfc2217


class FakePort:
    def __init__(self):
        self.baudrate = 9600
        self.bytesize = 8
        self.parity = serial.PARITY_NONE
        self.stopbits = serial.STOPBITS_ONE
        self.xonxoff = False
        self.rtscts = False
        self.dtr = True
        self.rts = True
        self.break_condition = False
        self.cts = True
        self.dsr = True
        self.ri = False
        self.cd = True
        self.purges = 0
        self.line = b""

    def reset_input_buffer(self):
        self.purges += 1

    def reset_output_buffer(self):
        pass

    def feed(self, byte):
        """One byte from the client; returns (bytes to send back, close)."""
        self.line += byte
        if byte != b"\r":
            if not self.line.startswith(b"#"):
                out, self.line = self.line, b""
                return out, False
            return b"", False
        line, self.line = self.line, b""
        if line == b"#CD0\r":
            self.cd = False
        elif line == b"#CD1\r":
            self.cd = True
        elif line == b"#?\r":
            state = "#baud=%d size=%d parity=%s stop=%s dtr=%d purges=%d\r\n" % (
                self.baudrate, self.bytesize, self.parity, self.stopbits, int(self.dtr),
                self.purges)
            return state.encode(), False
        elif line == b"#BYE\r":
            return b"", True
        else:
            return line, False
        return b"", False


class Connection:
    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def serve(client):
    port = FakePort()
    manager = serial.rfc2217.PortManager(port, Connection(client))
    while True:
        ready, _, _ = select.select([client], [], [], 0.02)
        manager.check_modem_lines()
        if not ready:
            continue
        data = client.recv(4096)
        if not data:
            return
        for byte in manager.filter(data):
            out, close = port.feed(byte)
            if out:
                client.sendall(b"".join(manager.escape(out)))
            if close:
                return


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        try:
            serve(client)
        except OSError:
            pass
        finally:
            client.close()


if __name__ == "__main__":
    main()
