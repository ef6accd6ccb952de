// Page functions for the mistral engine. Installed once per page load.
(function () {
  if (window.__mistralObserverInjected) return;
  window.__mistralObserverInjected = true;

  /*EDITOR_WATCH*/
  /*MICROPHONE_WATCH*/

  function findButtonByText(text) {
    var buttons = document.querySelectorAll('button');
    for (var i = 0; i < buttons.length; i++) {
      if ((buttons[i].innerText || '').indexOf(text) !== -1) return buttons[i];
    }
    return null;
  }
  function clickIf(button) {
    if (!button) return false;
    button.click();
    return true;
  }
  function editor() {
    return document.querySelector('.ProseMirror');
  }
  function editorText() {
    var el = editor();
    return el ? (el.innerText || '').trim() : '';
  }

  var watch = makeEditorWatch(editorText, false);
  if (window.__quelvarEditorWatch) window.__quelvarEditorWatch.disarm();
  window.__quelvarEditorWatch = watch;

  window.startVoiceMode = function () {
    watch.disarm();
    return clickIf(document.querySelector('button[aria-label="Voice Mode"]') || findButtonByText('Voice Mode'));
  };
  window.stopAndInsertVoice = function () {
    var found = clickIf(document.querySelector('button[aria-label="Insert transcription"]'));
    watch.arm();
    return found;
  };
  window.cancelVoice = function () {
    watch.disarm();
    return clickIf(document.querySelector('button[aria-label="Cancel audio message"]'));
  };
  window.getEditorText = function () {
    return editorText();
  };
  window.clearEditorText = function () {
    var el = editor();
    if (!el) return false;
    el.innerHTML = '<p><br class="ProseMirror-trailingBreak"></p>';
    el.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  };
})();
