#!/usr/bin/env python3
"""An HTTPS stand-in for the duckAi engine's page, on 127.0.0.1 (port chosen
by the system, printed as the first line). The browser reaches it under the
engine's own address through --host-resolver-rules.

usage: duck_stub.py CERT KEY TRANSCRIPT [DELAY_MS]

The page has the engine's dictation buttons and prompt text area. "Dictate"
opens the microphone; "Transcribe" puts TRANSCRIPT into the text area DELAY_MS
later the way the real page does (the native value setter and an input
event) and notes when (window.__textAt, epoch ms). The page keeps its own
copy of the prompt, as a script framework would; /state answers it and what
happened so far, for the tests."""
import http.server
import json
import ssl
import sys
import threading

CERT, KEY, TRANSCRIPT = sys.argv[1], sys.argv[2], sys.argv[3]
DELAY_MS = int(sys.argv[4]) if len(sys.argv) > 4 else 300
events = []
lock = threading.Lock()

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Stub voice page</title>
<style>body{font:16px sans-serif;margin:24px}textarea{width:90%;height:80px}</style></head>
<body>
<h3>Stub voice page</h3>
<textarea name="user-prompt" aria-label="Ask anything privately"></textarea>
<div>
<button type="button" aria-label="Dictate" id="dictate">Mic</button>
<button type="button" aria-label="Transcribe" id="transcribe">Done</button>
<button type="button" aria-label="Cancel dictation" id="cancel">X</button>
</div>
<p id="status">idle</p>
<script>
(function () {
  var TRANSCRIPT = __TRANSCRIPT__, DELAY = __DELAY__;
  var area = document.querySelector('textarea');
  var prompt = '';            // the page's own copy of the text area
  var stream = null, listening = false;
  function note(what) {
    document.getElementById('status').textContent = what;
    fetch('/event?what=' + encodeURIComponent(what)).catch(function () {});
  }
  area.addEventListener('input', function () { prompt = area.value; });
  document.getElementById('dictate').addEventListener('click', function () {
    listening = true;
    note('dictate');
    navigator.mediaDevices.getUserMedia({audio: true}).then(function (s) {
      stream = s; note('microphone open');
    }, function (e) { note('microphone refused: ' + e.name); });
  });
  document.getElementById('transcribe').addEventListener('click', function () {
    if (!listening) { note('transcribe without dictate'); return; }
    listening = false;
    note('transcribe');
    setTimeout(function () {
      if (stream) { stream.getTracks().forEach(function (t) { t.stop(); }); stream = null; }
      var setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
      setter.call(area, TRANSCRIPT);
      window.__textAt = performance.timeOrigin + performance.now();
      area.dispatchEvent(new Event('input', {bubbles: true}));
      note('text');
    }, DELAY);
  });
  document.getElementById('cancel').addEventListener('click', function () {
    listening = false;
    if (stream) { stream.getTracks().forEach(function (t) { t.stop(); }); stream = null; }
    note('cancel');
  });
  window.__pagePrompt = function () { return prompt; };
  note('loaded');
  // Tells the tests when the module's page functions are there.
  var watch = setInterval(function () {
    if (typeof window.startVoiceMode === 'function') { clearInterval(watch); note('installed'); }
  }, 100);
})();
</script>
</body></html>
"""


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, body, kind):
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/event":
            from urllib.parse import parse_qs
            with lock:
                events.append(parse_qs(query).get("what", [""])[0])
            self.send("ok", "text/plain")
        elif path == "/state":
            with lock:
                self.send(json.dumps({"events": events}), "application/json")
        elif path == "/favicon.ico":
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            page = PAGE.replace("__TRANSCRIPT__", json.dumps(TRANSCRIPT)).replace("__DELAY__", str(DELAY_MS))
            self.send(page, "text/html; charset=utf-8")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
