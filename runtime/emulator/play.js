// Plays the game's movie with the emulator and reports how it went through the page title,
// the one thing the launcher reads from the page: there is no bridge into the launcher.
(function () {
    "use strict";
    const game = window.plimoGame;
    let state = "loading";

    // "ready" once, and "failed" (after it or instead of it) once.
    function report(next, detail) {
        if (state === "failed" || state === next)
            return;
        state = next;
        document.title = "plimo:" + next + (detail ? ":" + detail : "");
    }

    // The emulator reports a movie it could not fetch or parse, and its own end, on the console
    // only; once its instance is destroyed nothing plays any more.
    const fatal = /Ruffle instance destroyed|SWF download failed|Serious error/;
    for (const level of ["log", "warn", "error"]) {
        const original = console[level].bind(console);
        console[level] = function (...args) {
            const text = args.map(String).join(" ");
            if (fatal.test(text))
                report("failed", text.replace(/%c/g, "").slice(0, 200));
            original(...args);
        };
    }
    window.addEventListener("error", function (event) {
        report("failed", String(event.message).slice(0, 200));
    });

    window.RufflePlayer = window.RufflePlayer || {};
    window.RufflePlayer.config = {
        publicPath: "/__plimo__/emulator/",
        polyfills: false,
        allowScriptAccess: false,
        autoplay: "on",
        unmuteOverlay: "hidden",
        splashScreen: false,
        contextMenu: "off",
        showSwfDownload: false,
        warnOnUnsupportedContent: false,
        openUrlMode: "deny",
        allowNetworking: "all",
        upgradeToHttps: false,
        letterbox: "on",
        logLevel: "warn",
    };

    function start() {
        if (!game || !window.RufflePlayer.newest) {
            report("failed", "emulator not loaded");
            return;
        }
        const player = window.RufflePlayer.newest().createPlayer();
        player.id = "player";
        player.tabIndex = 0;
        document.getElementById("stage").appendChild(player);
        player.addEventListener("loadedmetadata", function () {
            report("ready");
            player.focus();
        });
        player.addEventListener("pointerdown", function () { player.focus(); });
        player
            .load({ url: game.swf, parameters: game.parameters, allowScriptAccess: false })
            .catch(function (error) { report("failed", String(error).slice(0, 200)); });
    }

    if (document.readyState === "loading")
        document.addEventListener("DOMContentLoaded", start);
    else
        start();
})();
