// Shared by both install scripts (inserted where /*PAGE_CONTROLS*/ stands).
// Finds the engine page's parts from its table (PAGE, put in by the
// module from browser/engine_pages.h): each control by its accessible name or title,
// trying the names in order, then by its visible text; the editor, the
// sign-in markers and the error elements by their selectors.
// findControl(kind) returns {el, matched} or null; pageState() what the
// page shows now.
function makePageControls(PAGE) {
  function visible(el) {
    try { return !!(el.offsetWidth || el.offsetHeight || el.getClientRects().length); } catch (e) { return true; }
  }
  function controls() {
    return document.querySelectorAll('button,[role="button"]');
  }
  function label(el) {
    return (el.getAttribute('aria-label') || el.getAttribute('title') || '').trim();
  }
  // Only a control the page shows counts: a hidden one may stay in the
  // document (a signed-out page keeps its voice button, hidden).
  function findControl(kind) {
    var names = PAGE[kind] || [];
    var texts = PAGE[kind + 'Texts'] || [];
    var all = [];
    var listed = controls();
    for (var k = 0; k < listed.length; k++) if (visible(listed[k])) all.push(listed[k]);
    for (var n = 0; n < names.length; n++) {
      for (var i = 0; i < all.length; i++) {
        if (label(all[i]) === names[n]) return { el: all[i], matched: 'name=' + names[n] };
      }
    }
    for (var t = 0; t < texts.length; t++) {
      var want = texts[t].toLowerCase();
      for (var j = 0; j < all.length; j++) {
        var text = (all[j].innerText || all[j].textContent || '').trim().toLowerCase();
        if (text && text.indexOf(want) !== -1) return { el: all[j], matched: 'text=' + texts[t] };
      }
    }
    return null;
  }
  function clickControl(kind) {
    var found = findControl(kind);
    if (!found) return null;
    found.el.click();
    return found.matched;
  }
  function first(selectors, test) {
    for (var i = 0; i < selectors.length; i++) {
      var list = [];
      try { list = document.querySelectorAll(selectors[i]); } catch (e) { continue; }
      for (var j = 0; j < list.length; j++) {
        if (!test || test(list[j])) return { el: list[j], matched: selectors[i] };
      }
    }
    return null;
  }
  function editor() {
    var found = first(PAGE.editor || []);
    return found ? found.el : null;
  }
  // A sign-in prompt: a marker element, or a visible control or link whose
  // text is one of the sign-in words.
  function signInMarker() {
    var found = first(PAGE.signIn || [], visible);
    if (found) return found.matched;
    var words = PAGE.signInTexts || [];
    var all = document.querySelectorAll('button,a,[role="button"]');
    for (var i = 0; i < all.length; i++) {
      var text = (all[i].innerText || all[i].textContent || '').trim().toLowerCase();
      for (var w = 0; w < words.length; w++) {
        if (text === words[w].toLowerCase() && visible(all[i])) return 'text=' + words[w];
      }
    }
    return '';
  }
  function errorShown() {
    var found = first(PAGE.errors || [], function (el) {
      return visible(el) && (el.innerText || el.textContent || '').trim() !== '';
    });
    return found ? { matched: found.matched, text: (found.el.innerText || found.el.textContent || '').trim().slice(0, 80) } : null;
  }
  function pageState() {
    var voice = findControl('voice'), stop = findControl('stop'), error = errorShown();
    var marker = voice ? '' : signInMarker();
    var microphone = 'none';
    try { microphone = window.__quelvarMicrophoneState ? window.__quelvarMicrophoneState() : 'none'; } catch (e) {}
    return {
      origin: location.origin,
      microphone: microphone,
      voice: !!voice,
      voiceMatched: voice ? voice.matched : '',
      stop: !!stop,
      signIn: marker !== '',
      signInMarker: marker,
      error: !!error,
      errorText: error ? error.matched : '',
      editor: !!editor()
    };
  }
  // The start: the voice control clicked when found; otherwise whether a
  // sign-in prompt stands in its place.
  function start() {
    var stop = findControl('stop');
    var stopVisible = !!stop;
    var matched = clickControl('voice');
    if (matched) return { clicked: true, matched: matched, stopVisible: stopVisible, signIn: false };
    var marker = signInMarker();
    return { clicked: false, matched: '', stopVisible: stopVisible, signIn: marker !== '', signInMarker: marker };
  }
  return { findControl: findControl, clickControl: clickControl, editor: editor, pageState: pageState, start: start };
}
