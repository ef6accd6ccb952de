(function () {
  // The text comes with the origin of the document it was read from, so the
  // caller can refuse an editor of any other site (a link or a pop-up may
  // have replaced the page). location.origin cannot be redefined by a page.
  function read() {
    if (typeof window.getEditorText === 'function') {
      var installed = '';
      try { installed = window.getEditorText(); } catch (e) {}
      if (typeof installed === 'string' && installed) return installed;
    }
    var pm = document.querySelector('.ProseMirror');
    if (pm) {
      var text = (pm.innerText || '').trim();
      if (text) return text;
    }
    var ta = document.querySelector('textarea[name="user-prompt"]') || document.querySelector('textarea');
    if (ta) return (ta.value || '').trim();
    return '';
  }
  var found = '';
  try { found = read(); } catch (e) { found = ''; }
  // The page's own error element, while no text came.
  var error = false, errorText = '';
  try {
    if (!found && typeof window.quelvarPageState === 'function') {
      var state = window.quelvarPageState();
      error = !!state.error;
      errorText = String(state.errorText || '');
    }
  } catch (e) {}
  return { origin: location.origin, text: typeof found === 'string' ? found : '', error: error, errorText: errorText };
})();
