// Page functions for the mistral engine. Installed once per page load.
(function () {
  if (window.__mistralObserverInjected) return;
  window.__mistralObserverInjected = true;

  /*ENGINE_PAGE*/
  /*PAGE_CONTROLS*/
  /*EDITOR_WATCH*/
  /*MICROPHONE_WATCH*/

  var page = makePageControls(PAGE);
  function editorText() {
    var el = page.editor();
    return el ? (el.innerText || '').trim() : '';
  }

  var watch = makeEditorWatch(editorText, false);
  if (window.__quelvarEditorWatch) window.__quelvarEditorWatch.disarm();
  window.__quelvarEditorWatch = watch;

  window.startVoiceMode = function () {
    watch.disarm();
    return page.start();
  };
  window.stopAndInsertVoice = function () {
    var found = page.clickControl('stop') !== null;
    watch.arm();
    return found;
  };
  window.cancelVoice = function () {
    watch.disarm();
    return page.clickControl('cancel') !== null;
  };
  window.quelvarPageState = function () {
    return page.pageState();
  };
  window.getEditorText = function () {
    return editorText();
  };
  window.clearEditorText = function () {
    var el = page.editor();
    if (!el) return false;
    el.innerHTML = '<p><br class="ProseMirror-trailingBreak"></p>';
    el.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  };
})();
