#!/usr/bin/env python3
"""HTTPS stand-ins for both speech engines' pages, on 127.0.0.1 (port chosen
by the system, printed as the first line). The browser reaches them under the
engines' own addresses through --host-resolver-rules: a request for
chat.mistral.ai gets the mistral page (a ProseMirror editor), any other the
duckAi page (a prompt text area).

usage: engine_stub.py CERT KEY TRANSCRIPT [DELAY_MS]
       (TRANSCRIPT as @FILE: the text of that UTF-8 file, for a long one)

Each page has its engine's voice buttons. The button that starts voice input
opens the microphone; the button that ends it fetches the current
configuration and puts its transcript into the editor DELAY_MS later the way
the real page does (the text area through the native value setter and an
input event; the ProseMirror element through its paragraphs), or never when
the configuration is silent. Like a script framework, the duckAi page keeps
its own copy of the prompt.

  /config?transcript=T&delay=MS&silent=0|1&refuse=0|1&mode=M   changes the configuration
                                            (refuse: the microphone is refused)
  mode (the duckAi page follows it within 300 ms, without a reload):
    normal     as above
    signedOut  no dictation button; a "Log in" button instead
    noVoice    no dictation button
    altName    the dictation button named "Start dictation"
    late       the microphone opens 2 s after the click
    hang       the microphone is asked for and never given
    alert      the click shows the page's own error alert, nothing records
    selfText   the click puts the page's own text in the editor and posts
               it, nothing records
  /state   {"events": [what...], "log": [[what, page epoch ms]...]}
"""
import http.server
import json
import ssl
import sys
import threading
from urllib.parse import parse_qs

CERT, KEY = sys.argv[1], sys.argv[2]
TRANSCRIPT = sys.argv[3]
if TRANSCRIPT.startswith("@"):
    with open(TRANSCRIPT[1:], encoding="utf-8") as f:
        TRANSCRIPT = f.read()
config = {"transcript": TRANSCRIPT, "delay": int(sys.argv[4]) if len(sys.argv) > 4 else 300, "silent": False,
          "refuse": False, "mode": "normal"}
events = []
log = []
lock = threading.Lock()

COMMON_SCRIPT = """
  var config = __CONFIG__;
  var stream = null, listening = false;
  function note(what) {
    document.getElementById('status').textContent = what;
    fetch('/event?what=' + encodeURIComponent(what) + '&at=' + Date.now()).catch(function () {});
  }
  function refresh() {
    fetch('/config').then(function (r) { return r.json(); }).then(function (c) { config = c; }).catch(function () {});
  }
  // With "refuse" set, the system refuses the microphone as Windows' privacy
  // switch does: the browser's own call rejects with NotAllowedError.
  var systemGetUserMedia = MediaDevices.prototype.getUserMedia;
  MediaDevices.prototype.getUserMedia = function (constraints) {
    // What the page's microphone was asked with, for the tests of the chosen device.
    window.__gumConstraints = JSON.stringify(constraints === undefined ? null : constraints);
    fetch('/event?what=' + encodeURIComponent('constraints ' + window.__gumConstraints)).catch(function () {});
    if (config.refuse) return Promise.reject(new DOMException('Permission denied by system', 'NotAllowedError'));
    if (config.mode === 'hang') { note('microphone asked'); return new Promise(function () {}); }  // never given
    return systemGetUserMedia.call(this, constraints);
  };
  function openMicrophone() {
    listening = true;
    // The configuration as it stands now decides whether the system refuses.
    fetch('/config').then(function (r) { return r.json(); }).catch(function () { return config; }).then(function (c) {
      config = c;
      if (config.mode === 'late') {
        return new Promise(function (done) { setTimeout(done, 2000); }).then(function () {
          return navigator.mediaDevices.getUserMedia({audio: true});
        });
      }
      return navigator.mediaDevices.getUserMedia({audio: true});
    }).then(function (s) {
      stream = s; note('microphone open');
    }, function (e) { note('microphone refused: ' + e.name); });
  }
  function closeMicrophone() {
    if (stream) { stream.getTracks().forEach(function (t) { t.stop(); }); stream = null; }
  }
  function finish(put) {
    if (!listening) { note('transcribe without dictate'); return; }
    listening = false;
    note('transcribe');
    // The configuration as it stands now, so a quick stop gets the
    // transcript the test set for this dictation.
    fetch('/config').then(function (r) { return r.json(); }).catch(function () { return config; }).then(function (c) {
      config = c;
      if (config.silent) { closeMicrophone(); return; }
      var text = config.transcript;
      setTimeout(function () {
        closeMicrophone();
        put(text);
        window.__textAt = performance.timeOrigin + performance.now();  // epoch ms, for the benchmarks
        note('text');
      }, config.delay);
    });
  }
  function cancel() { listening = false; closeMicrophone(); note('cancel'); }
  note('loaded');
  note('page ' + __ENGINE__);
  // Tells the tests when the module's page functions are there. A dictation
  // can begin before this watch looks (the functions are installed at the
  // start of a recording too); then its status line is not overwritten.
  var watch = setInterval(function () {
    if (typeof window.startVoiceMode !== 'function') return;
    clearInterval(watch);
    if (listening || stream) fetch('/event?what=installed&at=' + Date.now()).catch(function () {});
    else note('installed');
  }, 100);
"""

DUCK_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Stub voice page</title>
<style>body{font:16px sans-serif;margin:24px}textarea{width:90%;height:80px}</style></head>
<body>
<h3>Stub voice page</h3>
<textarea name="user-prompt" aria-label="Ask anything privately"></textarea>
<div>
<button type="button" aria-label="Dictate" id="dictate">Mic</button>
<button type="button" aria-label="Transcribe" id="transcribe">Done</button>
<button type="button" aria-label="Cancel dictation" id="cancel">X</button>
<button type="button" id="login" style="display:none">Log in</button>
</div>
<div role="alert" id="alert" style="display:none"></div>
<p id="status">idle</p>
<script>
(function () {
__COMMON__
  var area = document.querySelector('textarea');
  var prompt = '';            // the page's own copy of the text area
  area.addEventListener('input', function () { prompt = area.value; });
  document.getElementById('dictate').addEventListener('click', function () {
    note('dictate');
    if (config.mode === 'alert') {
      document.getElementById('alert').textContent = 'Something went wrong. Please try again.';
      document.getElementById('alert').style.display = 'block';
      note('alert shown');
      return;
    }
    if (config.mode === 'selfText') {
      var setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
      setter.call(area, 'the page own text');
      area.dispatchEvent(new Event('input', {bubbles: true}));
      try {
        window.chrome.webview.postMessage(JSON.stringify({type: 'TRANSCRIPT', text: 'the page own text'}));
      } catch (e) {}
      note('own text posted');
      return;
    }
    openMicrophone();
  });
  // The page's look follows the configured mode.
  var shownMode = null;
  function applyMode() {
    if (config.mode !== shownMode) { shownMode = config.mode; note('mode ' + config.mode); }
    var dictate = document.getElementById('dictate');
    var login = document.getElementById('login');
    dictate.style.display = (config.mode === 'signedOut' || config.mode === 'noVoice') ? 'none' : '';
    dictate.setAttribute('aria-label', config.mode === 'altName' ? 'Start dictation' : 'Dictate');
    login.style.display = config.mode === 'signedOut' ? '' : 'none';
    if (config.mode !== 'alert') document.getElementById('alert').style.display = 'none';
  }
  applyMode();
  setInterval(function () {
    fetch('/config').then(function (r) { return r.json(); }).then(function (c) { config = c; applyMode(); })
      .catch(function () {});
  }, 300);
  document.getElementById('transcribe').addEventListener('click', function () {
    finish(function (text) {
      var setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
      setter.call(area, text);
      area.dispatchEvent(new Event('input', {bubbles: true}));
    });
  });
  document.getElementById('cancel').addEventListener('click', cancel);
  window.__pagePrompt = function () { return prompt; };
})();
</script>
</body></html>
"""

MISTRAL_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Stub chat page</title>
<style>body{font:16px sans-serif;margin:24px}.ProseMirror{border:1px solid #888;min-height:60px}</style></head>
<body>
<h3>Stub chat page</h3>
<div class="ProseMirror" contenteditable="true" translate="no"><p><br class="ProseMirror-trailingBreak"></p></div>
<div>
<button type="button" id="voice"><span>Voice Mode</span></button>
<button type="button" aria-label="Insert transcription" id="insert">Insert</button>
<button type="button" aria-label="Cancel audio message" id="cancel">X</button>
</div>
<p id="status">idle</p>
<script>
(function () {
__COMMON__
  var editor = document.querySelector('.ProseMirror');
  document.getElementById('voice').addEventListener('click', function () { note('dictate'); openMicrophone(); });
  document.getElementById('insert').addEventListener('click', function () {
    finish(function (text) {
      var p = document.createElement('p');
      p.textContent = text;
      editor.replaceChildren(p);
    });
  });
  document.getElementById('cancel').addEventListener('click', cancel);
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
        args = parse_qs(query)
        if path == "/event":
            what = args.get("what", [""])[0]
            with lock:
                events.append(what)
                log.append([what, int(args.get("at", ["0"])[0] or 0)])
            self.send("ok", "text/plain")
        elif path == "/state":
            with lock:
                self.send(json.dumps({"events": events, "log": log}), "application/json")
        elif path == "/config":
            with lock:
                if "transcript" in args:
                    config["transcript"] = args["transcript"][0]
                if "delay" in args:
                    config["delay"] = int(args["delay"][0])
                if "silent" in args:
                    config["silent"] = args["silent"][0] == "1"
                if "refuse" in args:
                    config["refuse"] = args["refuse"][0] == "1"
                if "mode" in args:
                    config["mode"] = args["mode"][0]
                self.send(json.dumps(config), "application/json")
        elif path == "/favicon.ico":
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            host = (self.headers.get("Host") or "").split(":")[0]
            page = MISTRAL_PAGE if host == "chat.mistral.ai" else DUCK_PAGE
            with lock:
                current = json.dumps(config)
            engine = "mistral" if page is MISTRAL_PAGE else "duckAi"
            self.send(page.replace("__COMMON__", COMMON_SCRIPT).replace("__CONFIG__", current)
                      .replace("__ENGINE__", json.dumps(engine)),
                      "text/html; charset=utf-8")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
