#!/usr/bin/env python3
"""Local stub pages for the browser tests, on 127.0.0.1 (port chosen by the
system, printed as the first line). Serves tests/browser/pages; /hits?path=P
answers how often P was requested; files named cached.* are sent with a long
cache lifetime; /set-cookie sets a persistent cookie."""
import http.server
import os
import sys
import threading
import urllib.parse

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
hits = {}
lock = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=ROOT, **kwargs)

    def log_message(self, *args):
        pass

    def end_headers(self):
        if "/cached." in self.path:
            self.send_header("Cache-Control", "max-age=86400")
        else:
            self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        with lock:
            hits[url.path] = hits.get(url.path, 0) + 1
        if url.path == "/hits":
            wanted = urllib.parse.parse_qs(url.query).get("path", [""])[0]
            with lock:
                body = str(hits.get(wanted, 0)).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if url.path == "/set-cookie":
            body = b"<!doctype html><title>cookie</title>ok"
            self.send_response(200)
            self.send_header("Set-Cookie", "session=signed-in; Max-Age=86400; Path=/")
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()


server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1]) if len(sys.argv) > 1 else 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
