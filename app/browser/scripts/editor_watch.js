// Shared by both install scripts (inserted where /*EDITOR_WATCH*/ stands).
// makeEditorWatch(readText, findElement, observeDom) returns {arm, disarm}.
// Once armed, the first time readText() gives non-empty text it posts one
// {"type":"TRANSCRIPT","text":...} message (a JSON text) and disarms. With
// observeDom, a MutationObserver on the element sees the change; otherwise
// (a textarea's value never shows in the DOM) the text is checked every
// 50 ms. A watch that sees nothing disarms itself after 15 s.
function makeEditorWatch(readText, findElement, observeDom) {
  var observer = null;
  var interval = null;
  var deadline = null;
  function disarm() {
    if (observer) { observer.disconnect(); observer = null; }
    if (interval !== null) { clearInterval(interval); interval = null; }
    if (deadline !== null) { clearTimeout(deadline); deadline = null; }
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
    var el = observeDom ? findElement() : null;
    if (el && typeof MutationObserver === 'function') {
      observer = new MutationObserver(function () { check(); });
      observer.observe(el, { childList: true, subtree: true, characterData: true });
    } else {
      interval = setInterval(check, 50);
    }
    deadline = setTimeout(disarm, 15000);
  }
  return { arm: arm, disarm: disarm };
}
