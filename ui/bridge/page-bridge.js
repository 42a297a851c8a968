// The page bridge: what the window injects into its own pages, at the top frame's document start,
// before any page script. It defines window.__SHELL_INTERNALS__, the one object the page's shell/
// module reaches the shell through (ui/src/shell/bridge.ts): invoke, listen (resolving to an
// unlisten), setTitle, Channel (a callback that travels in arguments as its id) and deliver.
//
// Its other side is the window's (core/src/shell/gtk/bridge.h): each call is posted as the JSON
// text {"token","cmd","args"}, in that order, through the post function the web-process extension
// gives every frame; the reply comes back as the text {"ok","value"}, and the bridge resolves with
// the value or rejects with it unchanged. The window hands events and channel messages to deliver.
// The window writes its token over the placeholder below, its one occurrence in this file; the
// browser tests load this same file with a token of their own and a stand-in of the post function
// (ui/e2e/fixture/bridge.mjs).
//
// What the token keeps out is other frames and other pages: the window injects this script into
// the top frame of its own pages only and refuses a message without this token, so neither a frame
// of another origin inside the page nor a page loaded from elsewhere can speak for the page. It keeps
// out none of the page's own scripts (nor a frame of the page's origin, which reaches this object
// through window.top): any of them can call invoke, and any can read the token (the message is
// written with JSON.stringify, which a script can wrap). The policy trusts every script the page
// runs, its analytics script included.
(function () {
  "use strict";
  var post = window.__KELTRIN_POST__;
  if (window.__SHELL_INTERNALS__ || typeof post !== "function") return;
  var token = "@TOKEN@";
  var callbacks = new Map();
  var nextCallback = 1;
  function register(callback) {
    var id = nextCallback++;
    callbacks.set(id, callback);
    return id;
  }
  function invoke(cmd, args) {
    var message;
    try {
      message = JSON.stringify({ token: token, cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return new Promise(function (resolve, reject) {
      post(message, function (text) {
        if (typeof text !== "string") return reject("the shell did not answer");
        var reply = JSON.parse(text);
        if (reply.ok) resolve(reply.value);
        else reject(reply.value);
      });
    });
  }
  function Channel(onmessage) {
    this.onmessage = onmessage || function () {};
    this.id = register(function (message) { this.onmessage(message); }.bind(this));
  }
  Channel.prototype.toJSON = function () { return this.id; };
  function listen(event, callback) {
    var id = register(callback);
    return invoke("plugin:event|listen", { event: event, handler: id }).then(function (eventId) {
      return function unlisten() {
        callbacks.delete(id);
        return invoke("plugin:event|unlisten", { event: event, eventId: eventId });
      };
    }, function (error) {
      callbacks.delete(id);
      throw error;
    });
  }
  function setTitle(title) {
    return invoke("plugin:window|set_title", { label: "main", value: String(title) });
  }
  function deliver(id, message) {
    var callback = callbacks.get(id);
    if (callback) callback(message);
  }
  Object.defineProperty(window, "__SHELL_INTERNALS__", {
    value: Object.freeze({ invoke: invoke, listen: listen, setTitle: setTitle, Channel: Channel, deliver: deliver }),
  });
})();
