#!/usr/bin/env python3
"""The project file server on loopback, for the transfer tests and for a person trying the
program: it answers the multipart form at "/RERIDedoVaruz/home/GetFile" (UserName, Password,
ProjectName, FileID) with ROOT/<ProjectName>/<FileID> when the user and password are right,
and records every request it received, one JSON object a line.

    fileserver.py --root DIR --user U --password P [--record FILE] [--port N]
                  [--cert PEM --key PEM]      (https with that certificate)
                  [--no-length]               (files without a length: the close ends them)
                  [--raw-answers]             (a file "<FileID>.raw" beside the file is sent
                                               instead, byte for byte, as the whole answer)

It binds 127.0.0.1 only and prints "port N" once it listens."""
import argparse
import email.parser
import email.policy
import json
import os
import ssl
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DOWNLOAD_PATH = "/RERIDedoVaruz/home/GetFile"
UPLOAD_PATH = "/RERIDedoVaruz/home/UploadFiles"
MAX_BODY = 1 << 20


def plain_name(text):
    return bool(text) and text not in (".", "..") and "/" not in text and "\\" not in text \
        and all(ord(c) >= 32 for c in text)


def form_fields(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    fields = {}
    if not message.is_multipart():
        return fields
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        if name:
            fields[name] = part.get_payload(decode=True).decode("utf-8", "replace")
    return fields


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def record(self, entry):
        if self.server.record:
            with open(self.server.record, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry) + "\n")

    def do_GET(self):
        self.record({"method": "GET", "path": self.path})
        self.answer(404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        if length < 0 or length > MAX_BODY:
            self.answer(413)
            return
        body = self.rfile.read(length)
        fields = form_fields(self.headers.get("Content-Type", ""), body)
        self.record({"method": "POST", "path": self.path, "fields": fields})
        if self.path != DOWNLOAD_PATH:
            self.answer(404)
            return
        if fields.get("UserName") != self.server.user or fields.get("Password") != self.server.password:
            self.answer(403, b"Error: wrong login\n")
            return
        project, file_id = fields.get("ProjectName", ""), fields.get("FileID", "")
        path = os.path.join(self.server.root, project, file_id)
        if not (plain_name(project) and plain_name(file_id)) or not os.path.isfile(path):
            self.answer(404, b"Error: no such file\n")
            return
        if self.server.raw_answers and os.path.isfile(path + ".raw"):
            with open(path + ".raw", "rb") as f:
                self.wfile.write(f.read())
            self.close_connection = True
            return
        with open(path, "rb") as f:
            body = f.read()
        if not self.server.no_length:
            self.answer(200, body)
            return
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--record")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--no-length", action="store_true")
    parser.add_argument("--raw-answers", action="store_true")
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.root, server.user, server.password, server.record = args.root, args.user, args.password, args.record
    server.no_length = args.no_length
    server.raw_answers = args.raw_answers
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
