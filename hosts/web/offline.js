// Offline after the first visit: the service worker (sw.js) keeps the page's files. Registered
// at the program's first sleep, once its first frame is put: the worker's install fetches every
// file of the page again, which the first visit's own loading would otherwise share the device
// with. Not for a page opened from disk, where register() rejects, nor for the one file
// (propaideia.html), which has no other file to keep.
var Offline = (function () {
  'use strict';

  var due = 'serviceWorker' in navigator && location.protocol !== 'file:' && !Module.oneFile;

  return {
    // The program sleeps: the worker is registered, the first time, in a task of its own.
    slept: function () {
      if (!due) return;
      due = false;
      setTimeout(function () {
        navigator.serviceWorker.register('sw.js').catch(function () {});
      }, 0);
    },
  };
})();
