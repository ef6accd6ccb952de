// Shared by both install scripts (inserted where /*MICROPHONE_WATCH*/ stands).
// Wraps getUserMedia in this document and in every frame of the same origin
// (the frames there now, and those added later). When the page asks for the
// microphone and is refused (Windows' privacy switch, no device, a device in
// use), one {"type":"MICROPHONE_ERROR","name":...} message (a JSON text)
// says why; the page still gets the rejection it would have had. When it
// gets a stream with a live audio track, {"type":"MICROPHONE_LIVE"}; when
// the last such track ends (or is stopped), {"type":"MICROPHONE_ENDED"}.
// window.__quelvarMicrophoneState() answers "live", "ended" or "none".
// Installed once per document: every run of the install script keeps the
// first wrapper.
(function () {
  var top = window;
  var hub = top.__quelvarMicrophoneHub;
  if (!hub) {
    hub = { live: 0, ended: false };
    try { Object.defineProperty(top, '__quelvarMicrophoneHub', { value: hub }); } catch (e) { top.__quelvarMicrophoneHub = hub; }
  }
  function post(message) {
    try {
      if (top.chrome && top.chrome.webview && top.chrome.webview.postMessage) {
        top.chrome.webview.postMessage(JSON.stringify(message));
      }
    } catch (e) {}
  }
  function watchTrack(track) {
    var done = false;
    function end() {
      if (done) return;
      done = true;
      hub.live = Math.max(0, hub.live - 1);
      if (hub.live === 0) { hub.ended = true; post({ type: 'MICROPHONE_ENDED' }); }
    }
    hub.live += 1;
    hub.ended = false;
    try { track.addEventListener('ended', end); } catch (e) {}
    // A track the page stops itself fires no 'ended'.
    try {
      var stop = track.stop;
      track.stop = function () { end(); return stop.apply(track, arguments); };
    } catch (e) {}
  }
  function onStream(stream) {
    try {
      var tracks = stream && stream.getAudioTracks ? stream.getAudioTracks() : [];
      var live = 0;
      for (var i = 0; i < tracks.length; i++) {
        if (tracks[i].readyState === 'live') { watchTrack(tracks[i]); live++; }
      }
      if (live) post({ type: 'MICROPHONE_LIVE' });
    } catch (e) {}
  }
  function wrap(win) {
    var devices = null;
    try { devices = win.navigator && win.navigator.mediaDevices; } catch (e) { return; }
    if (!devices || typeof devices.getUserMedia !== 'function' || devices.__quelvarMicrophoneWatch) return;
    var original = devices.getUserMedia;
    devices.getUserMedia = function () {
      return original.apply(devices, arguments).then(function (stream) {
        onStream(stream);
        return stream;
      }, function (error) {
        try {
          var name = (error && typeof error.name === 'string') ? error.name : 'Error';
          post({ type: 'MICROPHONE_ERROR', name: name });
        } catch (e) {}
        throw error;
      });
    };
    try {
      Object.defineProperty(devices, '__quelvarMicrophoneWatch', { value: true });
    } catch (e) {}
  }
  // Frames of another origin are not reachable (and not the engine's).
  function wrapFrames(win) {
    var frames = [];
    try { frames = win.document.querySelectorAll('iframe,frame'); } catch (e) { return; }
    for (var i = 0; i < frames.length; i++) wrapFrame(frames[i]);
  }
  function wrapFrame(el) {
    try {
      if (!el.__quelvarFrameWatch) {
        el.__quelvarFrameWatch = true;
        el.addEventListener('load', function () { wrapFrame(el); });
      }
      var win = el.contentWindow;
      if (!win || win.location.origin !== top.location.origin) return;
      wrap(win);
      wrapFrames(win);
    } catch (e) {}
  }
  wrap(top);
  wrapFrames(top);
  if (!top.__quelvarFrameObserver && typeof MutationObserver === 'function') {
    try {
      var observer = new MutationObserver(function () { wrapFrames(top); });
      observer.observe(document.documentElement || document, { childList: true, subtree: true });
      Object.defineProperty(top, '__quelvarFrameObserver', { value: observer });
    } catch (e) {}
  }
  top.__quelvarMicrophoneState = function () {
    return hub.live > 0 ? 'live' : (hub.ended ? 'ended' : 'none');
  };
})();
