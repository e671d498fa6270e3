// Offline after the first visit: the service worker (sw.js) keeps the page's files. Not for a
// page opened from disk, where register() rejects, nor for the one file (propaideia.html), which
// has no other file to keep.
if ('serviceWorker' in navigator && location.protocol !== 'file:' && !Module.oneFile)
  navigator.serviceWorker.register('sw.js').catch(function () {});
