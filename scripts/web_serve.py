#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Serves the web build's site, and nothing else of its folder: the files that the build
lists in site-files.json (the page, the module, the icons, the bundled cartridges), on
127.0.0.1. Answers are compressed with gzip for a client that takes it.

    scripts/web_serve.py [--port N] [--directory build-web]
"""

import argparse
import gzip
import http.server
import json
import os
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".wasm": "application/wasm",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".min": "application/octet-stream",
}
# Types worth compressing; the PNG files and the cartridges gain little.
COMPRESSED = {".html", ".js", ".css", ".json", ".webmanifest", ".wasm", ".svg"}


def make_handler(directory, served):
    class SiteHandler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.answer(True)

        def do_HEAD(self):
            self.answer(False)

        def answer(self, with_body):
            path = self.path.split("?", 1)[0].split("#", 1)[0]
            name = path.lstrip("/") or "index.html"
            if name.endswith("/"):
                name += "index.html"
            if name not in served:
                self.send_error(404)
                return
            try:
                with open(os.path.join(directory, name), "rb") as f:
                    body = f.read()
            except OSError:
                self.send_error(404)
                return
            extension = os.path.splitext(name)[1]
            self.send_response(200)
            self.send_header("Content-Type", TYPES.get(extension, "application/octet-stream"))
            self.send_header("Cache-Control", "no-cache")
            if extension in COMPRESSED and "gzip" in self.headers.get("Accept-Encoding", ""):
                body = gzip.compress(body, mtime=0)
                self.send_header("Content-Encoding", "gzip")
            self.send_header("Vary", "Accept-Encoding")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if with_body:
                self.wfile.write(body)

        def log_message(self, format, *args):
            sys.stderr.write("%s %s\n" % (self.address_string(), format % args))

    return SiteHandler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--directory", default="build-web")
    args = parser.parse_args()
    directory = os.path.abspath(args.directory)
    with open(os.path.join(directory, "site-files.json"), encoding="utf-8") as f:
        listed = json.load(f)
    served = {("index.html" if name in ("./", "") else name) for name in listed}
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(directory, served))
    print("Serving %s at http://127.0.0.1:%d/" % (directory, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
