#!/usr/bin/env python3
"""A stand-in browser on the DevTools pipe (commands on descriptor 3, replies
and events on 4, each message ending in NUL), for what a real browser will not
do on request (Page.navigate of any address but https://duck.ai/ is an
error). It answers the calls the control makes with one page and one
session, and on Page.navigate behaves by its --fake= switch:
  hostile      events whose values have unexpected types, then a good web
               message ("after") and a load event
  closepipe    closes both pipe ends and keeps running
  flood=N,B    N web messages of B bytes each, then a load event
  transcript=B one web message holding a transcript of B bytes
"""
import json
import os
import sys
import time

mode = next((a[len("--fake="):] for a in sys.argv if a.startswith("--fake=")), "")
out = os.fdopen(4, "wb", buffering=0)


def send(message):
    out.write(json.dumps(message).encode() + b"\0")


def event(method, params, session="S1"):
    message = {"method": method, "params": params}
    if session:
        message["sessionId"] = session
    send(message)


def web_message(text):
    event("Runtime.bindingCalled", {"name": "__quelvarWebviewPost", "executionContextId": 1,
                                    "payload": json.dumps({"type": "TRANSCRIPT", "text": text})})


def navigated():
    event("Runtime.executionContextCreated", {"context": {"id": 1, "origin": "https://duck.ai"}})
    if mode == "hostile":
        for method, params, session in [
            ("Target.targetCreated", {"targetInfo": {"type": 5, "targetId": [], "url": {}}}, ""),
            ("Target.targetInfoChanged", {"targetInfo": "page"}, ""),
            ("Target.targetCrashed", {"targetId": 7, "status": []}, ""),
            ("Target.detachedFromTarget", {"sessionId": {"x": 1}}, ""),
            ("Runtime.bindingCalled", {"name": "__quelvarWebviewPost", "executionContextId": "1", "payload": 3}, "S1"),
            ("Runtime.bindingCalled", {"name": 9}, "S1"),
            ("Runtime.executionContextCreated", {"context": [1, 2]}, "S1"),
            ("Runtime.executionContextDestroyed", {"executionContextId": "x"}, "S1"),
            ("Page.javascriptDialogOpening", {"type": 1, "message": None}, "S1"),
            ("Inspector.detached", {"reason": 5}, "S2"),
            ("Page.loadEventFired", 12, "S1"),
        ]:
            event(method, params, session)
        web_message("after")
        event("Page.loadEventFired", {"timestamp": 1})
    elif mode == "closepipe":
        out.close()
        os.close(3)
        time.sleep(300)
    elif mode.startswith("flood="):
        count, size = (int(x) for x in mode[len("flood="):].split(","))
        text = "x" * size
        for _ in range(count):
            web_message(text)
        event("Page.loadEventFired", {"timestamp": 1})
    elif mode.startswith("transcript="):
        web_message("w" * int(mode[len("transcript="):]))
        event("Page.loadEventFired", {"timestamp": 1})
    else:
        event("Page.loadEventFired", {"timestamp": 1})


RESULTS = {
    "Browser.getVersion": {"product": "FakeBrowser/1.0"},
    "Target.getTargets": {"targetInfos": [{"targetId": "T1", "type": "page", "url": "about:blank"}]},
    "Target.attachToTarget": {"sessionId": "S1"},
    "Target.createTarget": {"targetId": "T2"},
    "Runtime.evaluate": {"result": {"type": "number", "value": 2}},
}

buffer = b""
while True:
    chunk = os.read(3, 1 << 16)
    if not chunk:
        break
    buffer += chunk
    while b"\0" in buffer:
        raw, buffer = buffer.split(b"\0", 1)
        command = json.loads(raw)
        if command["method"] == "Page.navigate" and command["params"].get("url") != "https://duck.ai/":
            send({"id": command["id"], "error": {"code": -32000, "message": "unexpected address %r" % command["params"].get("url")}})
            continue
        send({"id": command["id"], "result": RESULTS.get(command["method"], {})})
        if command["method"] == "Page.navigate":
            navigated()
        elif command["method"] == "Browser.close":
            sys.exit(0)
