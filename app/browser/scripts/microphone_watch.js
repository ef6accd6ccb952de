// Shared by both install scripts (inserted where /*MICROPHONE_WATCH*/ stands).
// When the page asks for the microphone and is refused (Windows' privacy
// switch, no device, a device in use), one {"type":"MICROPHONE_ERROR",
// "name":...} message (a JSON text) says why; the page still gets the
// rejection it would have had. Installed once per document: every run of the
// install script keeps the first wrapper.
(function () {
  var devices = navigator.mediaDevices;
  if (!devices || typeof devices.getUserMedia !== 'function' || devices.__quelvarMicrophoneWatch) return;
  var original = devices.getUserMedia;
  devices.getUserMedia = function () {
    return original.apply(devices, arguments).catch(function (error) {
      try {
        var name = (error && typeof error.name === 'string') ? error.name : 'Error';
        if (window.chrome && window.chrome.webview && window.chrome.webview.postMessage) {
          window.chrome.webview.postMessage(JSON.stringify({ type: 'MICROPHONE_ERROR', name: name }));
        }
      } catch (e) {}
      throw error;
    });
  };
  try {
    Object.defineProperty(devices, '__quelvarMicrophoneWatch', { value: true });
  } catch (e) {}
})();
