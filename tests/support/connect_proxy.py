#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A tiny HTTP CONNECT proxy on loopback, for tests of proxy use.

It answers CONNECT to a loopback address with "200 Connection established"
and then copies bytes both ways; anything else gets 405 and targets off
loopback get 403. When it listens, it writes its port to --ready; every
CONNECT target it tunnels is appended as one line to --record. It ends by
itself after --lifetime seconds.
"""

import argparse
import ipaddress
import os
import socket
import socketserver
import sys
import threading


def loopback(host):
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def pump(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        for end in (source, target):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class Tunnel(socketserver.StreamRequestHandler):
    record = None

    def handle(self):
        self.request.settimeout(30)
        request_line = self.rfile.readline(8192).decode("latin-1").split()
        while self.rfile.readline(8192) not in (b"\r\n", b"\n", b""):
            pass
        if len(request_line) != 3 or request_line[0] != "CONNECT":
            self.wfile.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        host, _, port = request_line[1].rpartition(":")
        host = host.strip("[]")
        if not loopback(host) or not port.isdigit():
            self.wfile.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        try:
            upstream = socket.create_connection((host, int(port)), timeout=30)
        except OSError:
            self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        with open(self.record, "a", encoding="ascii") as out:
            out.write(request_line[1] + "\n")
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        back = threading.Thread(target=pump, args=(upstream, self.request), daemon=True)
        back.start()
        pump(self.request, upstream)
        back.join(30)
        upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--address", required=True, help="loopback address to listen on")
    parser.add_argument("--ready", required=True, help="file that receives the port once listening")
    parser.add_argument("--record", required=True, help="file that receives one line per tunnel")
    parser.add_argument("--lifetime", type=float, default=60.0, help="seconds until it ends by itself")
    arguments = parser.parse_args(argv)
    if not loopback(arguments.address):
        sys.exit("connect_proxy.py: listens on loopback only")
    Tunnel.record = arguments.record
    with Server((arguments.address, 0), Tunnel) as server:
        threading.Timer(arguments.lifetime, server.shutdown).start()
        partial = arguments.ready + ".partial"
        with open(partial, "w", encoding="ascii") as ready:
            ready.write(str(server.server_address[1]))
        os.replace(partial, arguments.ready)
        server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
