(function () {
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
})();
