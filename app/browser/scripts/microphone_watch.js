// Shared by both install scripts (inserted where /*MICROPHONE_WATCH*/ stands).
// Wraps getUserMedia in this document and in every frame of the same origin
// (the frames there now, and those added later). When the page asks for the
// microphone and is refused (Windows' privacy switch, no device, a device in
// use), one {"type":"MICROPHONE_ERROR","name":...} message (a JSON text)
// says why; the page still gets the rejection it would have had. When it
// gets a stream with a live audio track, {"type":"MICROPHONE_LIVE"}; when
// the last such track ends (or is stopped), {"type":"MICROPHONE_ENDED"}.
// window.__quelvarMicrophoneState() answers "live", "ended" or "none".
// The microphone the user chose: window.__quelvarSetMicrophone({id, name})
// (null: the default device). A call that asks for audio then asks for that
// device exactly: by its id, or, when the id is not there any more, by a
// device of the same name. When the device is gone the call is made again
// without it (the default device) and {"type":"MICROPHONE_FALLBACK"} says
// so. window.__quelvarListMicrophones() posts {"type":"MICROPHONE_DEVICES",
// "granted":..., "devices":[{name, id}...]}: the audio inputs, named once the
// microphone has been allowed (before that, none and granted false).
// Installed once per document: every run of the install script keeps the
// first wrapper.
(function () {
  var top = window;
  var hub = top.__quelvarMicrophoneHub;
  if (!hub) {
    hub = { live: 0, ended: false, choice: null };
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
  // The audio inputs the page may see: {granted, devices: [{name, id}]}.
  // Without the microphone allowed the labels are empty: granted false.
  function listInputs(devices) {
    var none = { granted: false, devices: [] };
    try {
      if (!devices || typeof devices.enumerateDevices !== 'function') return Promise.resolve(none);
      return devices.enumerateDevices().then(function (all) {
        var seen = { granted: false, devices: [] };
        for (var i = 0; i < all.length && seen.devices.length < 64; i++) {
          var d = all[i];
          if (!d || d.kind !== 'audioinput' || typeof d.deviceId !== 'string') continue;
          var label = typeof d.label === 'string' ? d.label.slice(0, 200) : '';
          if (label) seen.granted = true;
          if (d.deviceId === 'default' || d.deviceId === 'communications') continue;
          seen.devices.push({ name: label, id: d.deviceId.slice(0, 256) });
        }
        return seen;
      }, function () { return none; });
    } catch (e) { return Promise.resolve(none); }
  }
  // The id to ask for, or null when the chosen device is not there.
  function pick(choice, seen) {
    var i;
    for (i = 0; i < seen.devices.length; i++) if (seen.devices[i].id === choice.id) return choice.id;
    if (choice.name)
      for (i = 0; i < seen.devices.length; i++) if (seen.devices[i].name === choice.name) return seen.devices[i].id;
    return seen.granted ? null : choice.id;
  }
  // The page's constraints, its audio asking for one device exactly.
  function withDevice(constraints, id) {
    var copy = {}, audio = {}, k;
    for (k in constraints) if (Object.prototype.hasOwnProperty.call(constraints, k)) copy[k] = constraints[k];
    if (typeof constraints.audio === 'object')
      for (k in constraints.audio) if (Object.prototype.hasOwnProperty.call(constraints.audio, k)) audio[k] = constraints.audio[k];
    audio.deviceId = { exact: id };
    copy.audio = audio;
    return copy;
  }
  function wrap(win) {
    var devices = null;
    try { devices = win.navigator && win.navigator.mediaDevices; } catch (e) { return; }
    if (!devices || typeof devices.getUserMedia !== 'function' || devices.__quelvarMicrophoneWatch) return;
    var original = devices.getUserMedia;
    function ask(args) {
      return original.apply(devices, args).then(function (stream) {
        onStream(stream);
        return stream;
      }, function (error) {
        try {
          var name = (error && typeof error.name === 'string') ? error.name : 'Error';
          post({ type: 'MICROPHONE_ERROR', name: name });
        } catch (e) {}
        throw error;
      });
    }
    devices.getUserMedia = function (constraints) {
      var args = arguments;
      var choice = hub.choice;
      if (!choice || !constraints || !constraints.audio) return ask(args);
      return listInputs(devices).then(function (seen) {
        var id = pick(choice, seen);
        if (id === null) { post({ type: 'MICROPHONE_FALLBACK' }); return ask(args); }
        var chosen = withDevice(constraints, id);
        return original.call(devices, chosen).then(function (stream) {
          onStream(stream);
          return stream;
        }, function (error) {
          var name = error && error.name;
          if (name !== 'OverconstrainedError' && name !== 'NotFoundError') {
            post({ type: 'MICROPHONE_ERROR', name: typeof name === 'string' ? name : 'Error' });
            throw error;
          }
          post({ type: 'MICROPHONE_FALLBACK' });
          return ask(args);
        });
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
  top.__quelvarSetMicrophone = function (choice) {
    hub.choice = (choice && typeof choice.id === 'string' && choice.id) ?
      { id: choice.id.slice(0, 256), name: typeof choice.name === 'string' ? choice.name.slice(0, 200) : '' } : null;
    return true;
  };
  top.__quelvarListMicrophones = function () {
    var devices = null;
    try { devices = top.navigator.mediaDevices; } catch (e) {}
    listInputs(devices).then(function (seen) {
      post({ type: 'MICROPHONE_DEVICES', granted: seen.granted, devices: seen.granted ? seen.devices : [] });
    });
    return true;
  };
  top.__quelvarMicrophoneState = function () {
    return hub.live > 0 ? 'live' : (hub.ended ? 'ended' : 'none');
  };
})();
