#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A local stand-in for the storage service, for tests and the demo.

It answers every request over HTTPS on port 443 (or --port) of one loopback
address with a scripted answer: the hosts list, a status, a redirect, a delay,
or a broken transfer. The CA and the service certificate are generated at
start-up into --cert-dir, so nothing secret is kept in the source tree.

Files written to --cert-dir:
  ca.pem              the CA a client should trust
  <hash>.0            the same certificate under OpenSSL's hashed name, so
                      the directory can be given to a client as its CA path
  issuer-ca.pem       the CA that issued the service certificate (differs
                      from ca.pem with --cert untrusted or --intermediate-days)
  server.pem, server-key.pem
  pid                 the service's process id, written first
  ready               "ready" once listening, or "error: ..." (exit status 4
                      when the port cannot be bound)
  stopped             written on an orderly stop (SIGTERM, SIGINT, --lifetime)
  held                written when a connection waits for --hold-handshake

Examples:
  quil_service.py --address 127.0.0.2 --cert-dir /tmp/quil \\
      --login alice --password secret \\
      --hosts-json '[{"host": "127.0.0.1", "name": "local", "port": 22}]'
  quil_service.py --address 127.0.0.10 --cert-dir /tmp/q --status 503
  quil_service.py --address 127.0.0.11 --cert-dir /tmp/q --mode stall-handshake
"""

import argparse
import base64
import datetime
import ipaddress
import json
import os
import shutil
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

BIND_FAILED_STATUS = 4
HOLD_LIMIT_SECONDS = 15
ENDLESS_LIMIT = 1 << 30


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--address", required=True,
                        help="loopback address to listen on (127.0.0.0/8 or ::1)")
    parser.add_argument("--port", type=int, default=443, help="TLS port (default 443)")
    parser.add_argument("--cert-dir", required=True,
                        help="directory that receives the generated CA and certificates")
    parser.add_argument("--cert", default="valid",
                        choices=["valid", "untrusted", "wrong-host", "expired"],
                        help="service certificate: issued by ca.pem for the address (valid), "
                             "by another CA (untrusted), for another name (wrong-host), "
                             "or out of date (expired)")
    parser.add_argument("--valid-days", type=float, default=30.0,
                        help="days from now until the service certificate expires (default 30)")
    parser.add_argument("--intermediate-days", type=float,
                        help="issue the service certificate from an intermediate CA, issued by "
                             "ca.pem and expiring this many days from now, which the service "
                             "sends with its own")
    parser.add_argument("--ca-name", default="Tarvix test CA",
                        help="common name of the CA in ca.pem (default: Tarvix test CA); a client "
                             "that trusts two services' CAs needs them named apart")
    parser.add_argument("--common-name",
                        help="the service certificate's common name, with no subject "
                             "alternative names (default: the address, which is also its "
                             "one alternative name)")
    parser.add_argument("--login", help="require Basic authentication with this login")
    parser.add_argument("--password", default="",
                        help="password required with --login (default empty)")
    body = parser.add_mutually_exclusive_group()
    body.add_argument("--hosts-json", default="[]",
                      help="answer body as text (default [])")
    body.add_argument("--body-file", help="answer body: the bytes of this file")
    parser.add_argument("--status", type=int, default=200, help="answer status (default 200)")
    parser.add_argument("--redirect-to",
                        help="answer 302 with this Location to every request whose path "
                             "is not the path of that location")
    parser.add_argument("--delay", type=float, default=0.0,
                        help="seconds to wait before answering each request")
    parser.add_argument("--mode", default="normal",
                        choices=["normal", "stall-handshake", "cut-body", "endless-body",
                                 "redirect-loop"],
                        help="stall-handshake: accept TCP and never answer the TLS handshake; "
                             "cut-body: promise a longer body and close the connection "
                             "in the middle of it; endless-body: answer 200 with a body "
                             f"without length that goes on (up to {ENDLESS_LIMIT >> 20} MiB) "
                             "until the client leaves; redirect-loop: answer every request "
                             "with a redirect to its own path")
    parser.add_argument("--hold-handshake", metavar="FILE",
                        help="begin each TLS handshake only once FILE exists (waiting at most "
                             f"{HOLD_LIMIT_SECONDS:g} s), after writing the marker held")
    parser.add_argument("--plain-port", type=int,
                        help="also serve plain HTTP on this port of the address")
    parser.add_argument("--record",
                        help="append one JSON line per request received to this file")
    parser.add_argument("--lifetime", type=float, default=0.0,
                        help="stop after this many seconds (default: run until stopped)")
    arguments = parser.parse_args(argv)
    if not ipaddress.ip_address(arguments.address).is_loopback:
        parser.error("--address must be a loopback address")
    return arguments


# --- certificates -----------------------------------------------------------

def _name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def _new_key():
    return ec.generate_private_key(ec.SECP256R1())


def _make_ca(common_name, now, issuer=None, valid_days=30, path_length=0):
    """A self-signed CA, or one issued by issuer (its key and certificate)."""
    key = _new_key()
    issuer_key, issuer_name = (key, _name(common_name)) if issuer is None else (issuer[0], issuer[1].subject)
    cert = (x509.CertificateBuilder()
            .subject_name(_name(common_name))
            .issuer_name(issuer_name)
            .public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=valid_days))
            .add_extension(x509.BasicConstraints(ca=True, path_length=path_length), critical=True)
            .add_extension(x509.KeyUsage(digital_signature=True, key_cert_sign=True,
                                         crl_sign=True, content_commitment=False,
                                         key_encipherment=False, data_encipherment=False,
                                         key_agreement=False, encipher_only=False,
                                         decipher_only=False), critical=True)
            .sign(issuer_key, hashes.SHA256()))
    return key, cert


def _make_server_cert(issuer_key, issuer_cert, address, now, expired, common_name=None, valid_days=30):
    key = _new_key()
    if expired:
        not_before = now - datetime.timedelta(days=10)
        not_after = now - datetime.timedelta(days=2)
    else:
        not_before = now - datetime.timedelta(days=1)
        not_after = now + datetime.timedelta(days=valid_days)
    try:
        alt_name = x509.IPAddress(ipaddress.ip_address(address))
    except ValueError:
        alt_name = x509.DNSName(address)
    builder = (x509.CertificateBuilder()
               .subject_name(_name(common_name if common_name is not None else str(address)))
               .issuer_name(issuer_cert.subject)
               .public_key(key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(not_before)
               .not_valid_after(not_after)
               .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
               .add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]),
                              critical=False))
    if common_name is None:
        builder = builder.add_extension(x509.SubjectAlternativeName([alt_name]), critical=False)
    cert = builder.sign(issuer_key, hashes.SHA256())
    return key, cert


def _pem(cert):
    return cert.public_bytes(serialization.Encoding.PEM)


def _subject_hash(pem_path):
    return subprocess.run(["openssl", "x509", "-noout", "-subject_hash", "-in", pem_path],
                          check=True, capture_output=True, text=True).stdout.strip()


def write_certificates(cert_dir, address, mode, common_name=None, ca_name="Tarvix test CA",
                       valid_days=30, intermediate_days=None):
    """Generates the CA and the service certificate; returns the key and
    certificate paths of the service."""
    os.makedirs(cert_dir, exist_ok=True)
    now = datetime.datetime.now(datetime.timezone.utc)
    # The CA outlives every certificate it issues here.
    ca_days = max(30, valid_days, intermediate_days or 0) + 1
    # A CA above an intermediate may have one CA below it.
    path_length = 0 if intermediate_days is None else 1
    ca_key, ca_cert = _make_ca(ca_name, now, valid_days=ca_days, path_length=path_length)
    issuer_key, issuer_cert = ca_key, ca_cert
    if mode == "untrusted":
        issuer_key, issuer_cert = _make_ca("Tarvix other test CA", now, valid_days=ca_days,
                                           path_length=path_length)
    if intermediate_days is not None:
        issuer_key, issuer_cert = _make_ca(ca_name + " intermediate", now, (issuer_key, issuer_cert),
                                           intermediate_days)
    service_name = "other-host.invalid" if mode == "wrong-host" else address
    key, cert = _make_server_cert(issuer_key, issuer_cert, service_name, now,
                                  expired=(mode == "expired"), common_name=common_name,
                                  valid_days=valid_days)

    ca_path = os.path.join(cert_dir, "ca.pem")
    with open(ca_path, "wb") as out:
        out.write(_pem(ca_cert))
    shutil.copyfile(ca_path, os.path.join(cert_dir, _subject_hash(ca_path) + ".0"))
    with open(os.path.join(cert_dir, "issuer-ca.pem"), "wb") as out:
        out.write(_pem(issuer_cert))
    cert_path = os.path.join(cert_dir, "server.pem")
    key_path = os.path.join(cert_dir, "server-key.pem")
    with open(cert_path, "wb") as out:
        out.write(_pem(cert))
        if issuer_cert is not ca_cert:
            out.write(_pem(issuer_cert))
    with open(key_path, "wb") as out:
        out.write(key.private_bytes(serialization.Encoding.PEM,
                                    serialization.PrivateFormat.PKCS8,
                                    serialization.NoEncryption()))
    return cert_path, key_path


# --- serving ----------------------------------------------------------------

class Script:
    """What every request gets, and where requests are recorded."""

    def __init__(self, arguments):
        self.status = arguments.status
        if arguments.body_file:
            with open(arguments.body_file, "rb") as source:
                self.body = source.read()
        else:
            self.body = arguments.hosts_json.encode("utf-8", "surrogateescape")
        self.credentials = None
        if arguments.login is not None:
            self.credentials = (arguments.login + ":" + arguments.password).encode(
                "utf-8", "surrogateescape")
        self.redirect_to = arguments.redirect_to
        self.redirect_path = (urllib.parse.urlsplit(arguments.redirect_to).path
                              if arguments.redirect_to else None)
        self.delay = arguments.delay
        self.mode = arguments.mode
        self.cut_body = arguments.mode == "cut-body"
        self.record_path = arguments.record
        self.record_lock = threading.Lock()
        # Requests received and not yet answered, shown to clients as
        # X-In-Flight so that they can tell whether their requests overlapped.
        self.in_flight = 0
        self.flight_lock = threading.Lock()

    def arrive(self):
        with self.flight_lock:
            self.in_flight += 1
            return self.in_flight

    def leave(self):
        with self.flight_lock:
            self.in_flight -= 1

    def record(self, entry):
        if not self.record_path:
            return
        with self.record_lock, open(self.record_path, "a", encoding="ascii") as out:
            out.write(json.dumps(entry) + "\n")


def _basic_credentials(headers):
    value = headers.get("Authorization")
    if value is None or not value.startswith("Basic "):
        return None
    try:
        return base64.b64decode(value[len("Basic "):], validate=True)
    except ValueError:
        return b""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuilTestService/1"
    # The headers and the body leave in two writes; with Nagle's algorithm
    # the body waits for the client's delayed acknowledgement (40 ms here),
    # which would be timed as the client's own.
    disable_nagle_algorithm = True
    script = None  # set on the class made for each listener
    scheme = "https"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def _serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        credentials = _basic_credentials(self.headers)
        self.in_flight = self.script.arrive()
        self.script.record({
            "scheme": self.scheme,
            "method": self.command,
            "path": self.path,
            "headers": {name: value for name, value in self.headers.items()},
            "body_hex": body.hex(),
            "basic_credentials_hex": None if credentials is None else credentials.hex(),
        })
        if self.script.delay:
            time.sleep(self.script.delay)
        # Before the answer leaves, so a client that waits for it never sees
        # its own finished request counted.
        self.script.leave()
        if self.script.credentials is not None and credentials != self.script.credentials:
            self._answer(401, b'{"error": "unauthorized"}',
                         [("WWW-Authenticate", 'Basic realm="quil"')])
        elif self.script.mode == "redirect-loop":
            self._answer(302, b"", [("Location", self.path)])
        elif self.script.mode == "endless-body":
            self._answer_endless()
        elif (self.scheme == "https" and self.script.redirect_to
              and urllib.parse.urlsplit(self.path).path != self.script.redirect_path):
            self._answer(302, b"", [("Location", self.script.redirect_to),
                                    ("X-Service-Stage", "redirect"),
                                    ("X-Redirected", "yes")])
        else:
            self._answer(self.script.status, self.script.body, [("X-Service-Stage", "answer")])

    def _answer_endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        chunk = b"[" + b" " * ((1 << 20) - 1)
        try:
            for _ in range(ENDLESS_LIMIT // len(chunk)):
                self.wfile.write(chunk)
        except OSError:
            pass  # the client stopped reading

    def _answer(self, status, body, headers):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        # A value with two colons, which clients may not store as a header.
        self.send_header("X-Time", "12:30")
        self.send_header("X-In-Flight", str(self.in_flight))
        for name, value in headers:
            self.send_header(name, value)
        if self.script.cut_body and body:
            self.send_header("Content-Length", str(len(body) + 1000))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body[: max(1, len(body) // 2)])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = _serve


class _QuickBind:
    """HTTPServer looks up the address's host name on bind, which can wait on
    a resolver; the service has no use for that name."""

    def server_bind(self):
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


class TlsServer(_QuickBind, ThreadingHTTPServer):
    """Makes the TLS handshake in the request's own thread, so a client that
    stalls or refuses the certificate holds up nobody else."""

    daemon_threads = True
    address_family = socket.AF_INET

    def __init__(self, address, handler, context, hold=None):
        if ":" in address[0]:
            self.address_family = socket.AF_INET6
        self.context = context
        self.hold = hold
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        if self.hold:
            self.hold()
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return  # the client refused the certificate or went away
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # clients that drop connections are part of the tests


class PlainServer(_QuickBind, ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler):
        if ":" in address[0]:
            self.address_family = socket.AF_INET6
        super().__init__(address, handler)

    def handle_error(self, request, client_address):
        pass


class StallServer(socketserver.ThreadingTCPServer):
    """Accepts connections and never says a word: the TLS handshake of the
    client waits for an answer that does not come."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address):
        if ":" in address[0]:
            self.address_family = socket.AF_INET6
        self.stop = threading.Event()
        super().__init__(address, self._Hold)

    class _Hold(socketserver.BaseRequestHandler):
        def handle(self):
            self.server.stop.wait()


def _handler_class(script, scheme):
    return type("ScriptedHandler", (Handler,), {"script": script, "scheme": scheme})


def _write_marker(cert_dir, name, text):
    path = os.path.join(cert_dir, name)
    with open(path + ".tmp", "w", encoding="utf-8") as out:
        out.write(text + "\n")
    os.replace(path + ".tmp", path)


def _hold_until(cert_dir, release_file):
    """Keeps a connected client waiting for the service's certificate."""
    _write_marker(cert_dir, "held", "held")
    deadline = time.monotonic() + HOLD_LIMIT_SECONDS
    while not os.path.exists(release_file) and time.monotonic() < deadline:
        time.sleep(0.02)


def serve(arguments):
    os.makedirs(arguments.cert_dir, exist_ok=True)
    _write_marker(arguments.cert_dir, "pid", str(os.getpid()))
    cert_path, key_path = write_certificates(arguments.cert_dir, arguments.address,
                                             arguments.cert, arguments.common_name, arguments.ca_name,
                                             arguments.valid_days, arguments.intermediate_days)
    script = Script(arguments)
    servers = []
    try:
        if arguments.mode == "stall-handshake":
            servers.append(StallServer((arguments.address, arguments.port)))
        else:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert_path, key_path)
            hold = None
            if arguments.hold_handshake:
                hold = lambda: _hold_until(arguments.cert_dir, arguments.hold_handshake)
            servers.append(TlsServer((arguments.address, arguments.port),
                                     _handler_class(script, "https"), context, hold))
        if arguments.plain_port:
            servers.append(PlainServer((arguments.address, arguments.plain_port),
                                       _handler_class(script, "http")))
    except OSError as error:
        for server in servers:
            server.server_close()
        _write_marker(arguments.cert_dir, "ready", f"error: cannot listen on "
                      f"{arguments.address} port {arguments.port}: {error.strerror}")
        return BIND_FAILED_STATUS

    done = threading.Event()
    for signal_number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signal_number, lambda *_: done.set())
    for server in servers:
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05},
                         daemon=True).start()
    _write_marker(arguments.cert_dir, "ready", "ready")
    done.wait(arguments.lifetime or None)
    for server in servers:
        if isinstance(server, StallServer):
            server.stop.set()
        server.shutdown()
        server.server_close()
    _write_marker(arguments.cert_dir, "stopped", "stopped")
    return 0


if __name__ == "__main__":
    sys.exit(serve(parse_arguments(sys.argv[1:])))
