// Page functions for the duckAi engine. Every run replaces them.
(function () {
  try {
    localStorage.setItem('duckaiHasAgreedToTerms', 'true');
    localStorage.setItem('hasDictationConsent', 'true');
  } catch (e) {}

  /*EDITOR_WATCH*/
  /*MICROPHONE_WATCH*/

  function buttons() {
    return document.querySelectorAll('button');
  }
  function findByLabel(label) {
    var b = document.querySelector('button[aria-label="' + label + '"]') ||
            document.querySelector('button[title="' + label + '"]');
    if (b) return b;
    var all = buttons();
    for (var i = 0; i < all.length; i++) {
      if (all[i].getAttribute('aria-label') === label) return all[i];
    }
    return null;
  }
  function clickIf(button) {
    if (!button) return false;
    button.click();
    return true;
  }
  function editor() {
    return document.querySelector('textarea[name="user-prompt"]') ||
           document.querySelector('textarea[aria-label="Ask anything privately"]') ||
           document.querySelector('textarea');
  }
  function editorText() {
    var el = editor();
    return el ? (el.value || '').trim() : '';
  }

  var watch = makeEditorWatch(editorText, true);
  if (window.__quelvarEditorWatch) window.__quelvarEditorWatch.disarm();
  window.__quelvarEditorWatch = watch;

  window.startVoiceMode = function () {
    watch.disarm();
    try {
      var all = buttons();
      for (var i = 0; i < all.length; i++) {
        var text = all[i].innerText || '';
        if (text.indexOf('Agree and Continue') !== -1 || text.indexOf('Agree') !== -1) {
          all[i].click();
          break;
        }
      }
    } catch (e) {}
    return clickIf(findByLabel('Dictate'));
  };
  window.stopAndInsertVoice = function () {
    var found = clickIf(findByLabel('Transcribe'));
    watch.arm();
    return found;
  };
  window.cancelVoice = function () {
    watch.disarm();
    var b = document.querySelector('button[aria-label="Cancel dictation"]') ||
            document.querySelector('button[title="Cancel dictation"]');
    if (!b) {
      var all = buttons();
      for (var i = 0; i < all.length; i++) {
        if (all[i].getAttribute('aria-label') === 'Cancel dictation' ||
            (all[i].innerText || '').toLowerCase().indexOf('cancel') !== -1) {
          b = all[i];
          break;
        }
      }
    }
    return clickIf(b);
  };
  window.getEditorText = function () {
    return editorText();
  };
  window.clearEditorText = function () {
    var el = editor();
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
