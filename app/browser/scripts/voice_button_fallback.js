(function () {
  var b = document.querySelector('button[aria-label="Voice Mode"]');
  if (!b) return false;
  b.click();
  return true;
})();
