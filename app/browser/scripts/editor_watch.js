// Shared by both install scripts (inserted where /*EDITOR_WATCH*/ stands).
// makeEditorWatch(readText, valueOutsideDom) returns {arm, disarm}.
// Once armed, the first time readText() gives non-empty text it posts one
// {"type":"TRANSCRIPT","text":...} message (a JSON text) and disarms.
// The text is looked at whenever the page changes: an input or change event
// anywhere in the document, and any change to the document's nodes,
// attributes or texts (a MutationObserver runs right after the page's own
// task, and is not slowed down in a page that is not shown, as timers are).
// A textarea's value never shows in the DOM and a page may set it without an
// event, so there (valueOutsideDom) it is also checked every 50 ms. A watch
// that sees nothing disarms itself after 15 s.
function makeEditorWatch(readText, valueOutsideDom) {
  var observer = null;
  var interval = null;
  var deadline = null;
  var listening = false;
  function onEvent() { check(); }
  function disarm() {
    if (observer) { observer.disconnect(); observer = null; }
    if (interval !== null) { clearInterval(interval); interval = null; }
    if (deadline !== null) { clearTimeout(deadline); deadline = null; }
    if (listening) {
      document.removeEventListener('input', onEvent, true);
      document.removeEventListener('change', onEvent, true);
      listening = false;
    }
  }
  function check() {
    var text = '';
    try { text = readText(); } catch (e) { text = ''; }
    if (!text) return false;
    disarm();
    try {
      if (window.chrome && window.chrome.webview && window.chrome.webview.postMessage) {
        window.chrome.webview.postMessage(JSON.stringify({ type: 'TRANSCRIPT', text: text }));
      }
    } catch (e) {}
    return true;
  }
  function arm() {
    disarm();
    if (check()) return;
    document.addEventListener('input', onEvent, true);
    document.addEventListener('change', onEvent, true);
    listening = true;
    if (typeof MutationObserver === 'function') {
      // The whole document: the page may replace the editor element itself.
      observer = new MutationObserver(function () { check(); });
      observer.observe(document.documentElement || document,
                       { childList: true, subtree: true, characterData: true, attributes: true });
    }
    if (valueOutsideDom || !observer) interval = setInterval(check, 50);
    deadline = setTimeout(disarm, 15000);
  }
  return { arm: arm, disarm: disarm };
}
