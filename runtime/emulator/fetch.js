// The engine refuses fetch() for a custom scheme, and the emulator fetches its module, the movie
// and the movie's requests with it: this replacement makes the same requests with
// XMLHttpRequest. Addresses on the portal's origin are mapped into the game's origin, so that
// the launcher fetches them with the session; anything else is left for the engine to refuse.
(function () {
    "use strict";
    const game = window.plimoGame;
    const portalOrigin = game ? game.portalOrigin : "";

    function mapped(address) {
        const url = new URL(address, document.baseURI);
        if (portalOrigin && url.origin === portalOrigin)
            return location.origin + url.pathname + url.search;
        return url.href;
    }

    function bytesToBase64(buffer) {
        const bytes = new Uint8Array(buffer);
        let text = "";
        for (let i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(text);
    }

    async function bodyOf(request, init) {
        if (init && init.body !== undefined && init.body !== null)
            return new Response(init.body).arrayBuffer();
        if (request && request.method !== "GET" && request.method !== "HEAD")
            return request.clone().arrayBuffer();
        return null;
    }

    window.fetch = async function (input, init) {
        const request = input instanceof Request ? input : null;
        const url = mapped(request ? request.url : String(input));
        const method = ((init && init.method) || (request ? request.method : "GET")).toUpperCase();
        const headers = new Headers((init && init.headers) || (request ? request.headers : undefined));
        const body = await bodyOf(request, init);
        return new Promise(function (resolve, reject) {
            const xhr = new XMLHttpRequest();
            xhr.open(method, url, true);
            xhr.responseType = "arraybuffer";
            headers.forEach(function (value, name) {
                try {
                    xhr.setRequestHeader(name, value);
                } catch (e) {
                    // a header the engine sets itself
                }
            });
            // The scheme handler receives no request body from the engine; it travels in a header.
            if (body && body.byteLength > 0)
                xhr.setRequestHeader("X-Plimo-Body", bytesToBase64(body));
            xhr.onload = function () {
                let type = xhr.getResponseHeader("Content-Type") || "application/octet-stream";
                if (new URL(url).pathname.endsWith(".wasm"))
                    type = "application/wasm"; // WebAssembly.instantiateStreaming insists
                const status = xhr.status >= 200 && xhr.status <= 599 ? xhr.status : 200;
                const response = new Response(status === 204 || status === 304 ? null : xhr.response,
                                              { status: status, statusText: xhr.statusText, headers: { "Content-Type": type } });
                Object.defineProperty(response, "url", { value: url });
                resolve(response);
            };
            xhr.onerror = function () { reject(new TypeError("Failed to fetch " + new URL(url).origin)); };
            xhr.onabort = xhr.onerror;
            xhr.send(body && body.byteLength > 0 ? body : null);
        });
    };
})();
