// Page functions for the duckAi engine. Every run replaces them.
(function () {
  try {
    localStorage.setItem('duckaiHasAgreedToTerms', 'true');
    localStorage.setItem('hasDictationConsent', 'true');
  } catch (e) {}

  /*ENGINE_PAGE*/
  /*PAGE_CONTROLS*/
  /*EDITOR_WATCH*/
  /*MICROPHONE_WATCH*/

  var page = makePageControls(PAGE);
  function editorText() {
    var el = page.editor();
    return el ? (el.value || '').trim() : '';
  }

  var watch = makeEditorWatch(editorText, true);
  if (window.__quelvarEditorWatch) window.__quelvarEditorWatch.disarm();
  window.__quelvarEditorWatch = watch;

  window.startVoiceMode = function () {
    watch.disarm();
    try {
      var all = document.querySelectorAll('button');
      for (var i = 0; i < all.length; i++) {
        var text = all[i].innerText || '';
        if (text.indexOf('Agree and Continue') !== -1 || text.indexOf('Agree') !== -1) {
          all[i].click();
          break;
        }
      }
    } catch (e) {}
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
    try {
      var setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
      setter.call(el, '');
    } catch (e) {
      el.value = '';
    }
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  };
})();
