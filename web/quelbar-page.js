// The page around the cabinet: loads the module and a ROM set, inflates the
// set's deflated entries with the browser's own decompressor (the module has
// no zlib), runs the ticks by the clock, draws the canvas, passes the keys
// by their position and feeds the audio worklet. window.quelbar is what the
// page's test drives.
'use strict';

(() => {
    const canvas = document.getElementById('screen');
    const stage = document.getElementById('stage');
    const notice = document.getElementById('notice');
    const ctx = canvas.getContext('2d', {alpha: false});
    const configDir = '/quelbar';
    // The worklet keeps about this much sound; the cabinet's ring behind it
    // keeps its own target, steered by its rate control.
    const workletFrames = 2048;
    const sharedFrames = 16384;
    // The last ROM set the player opened, kept with the settings in
    // IndexedDB: a returning player goes straight to it.
    const keptDir = configDir + '/last-set';

    let Q = null;           // the module
    let running = false;    // the machine runs: a set loaded and the sound started
    let loaded = false;     // a set loaded
    let audio = null;       // {ctx, node, shared index/ring or sent count}
    let image = null;
    let setName = '';       // the set running
    const stats = {played: 0, peak: 0, ticks: 0, frames: 0, firstPicture: 0};

    function say(text) {
        notice.textContent = text;
        notice.hidden = text === '';
    }

    // A narrow portrait screen starts in the portrait view, unless the
    // player's settings already hold a view.
    function portraitFirst() {
        if (innerWidth >= innerHeight) return false;
        try {
            return !('View' in JSON.parse(Q.FS.readFile(configDir + '/settings.json', {encoding: 'utf8'})));
        } catch (err) {
            return true;  // no settings yet
        }
    }

    async function load(bytes, name) {
        const problem = await quelbarLoad(Q, bytes, name, configDir, audio ? audio.ctx.sampleRate : 48000, portraitFirst());
        // A set that failed leaves the one before running.
        if (problem === '') {
            loaded = true;
            setName = name;
        }
        return problem;
    }

    // The audio context is made before a set loads, so that the cabinet
    // renders at its rate; it runs once the player's gesture resumes it.
    async function makeAudio() {
        const ctx = new AudioContext({latencyHint: 'interactive'});
        await ctx.audioWorklet.addModule('audio-worklet.js');
        const a = {ctx, sent: 0};
        const options = {frames: sharedFrames};
        if (self.crossOriginIsolated) {
            a.shared = new SharedArrayBuffer(16 + sharedFrames * 8);
            a.index = new Int32Array(a.shared, 0, 4);
            a.ring = new Float32Array(a.shared, 16, sharedFrames * 2);
            options.shared = a.shared;
        }
        a.node = new AudioWorkletNode(ctx, 'quelbar-out', {numberOfInputs: 0, outputChannelCount: [2],
                                                           processorOptions: options});
        if (!a.shared) {
            a.node.port.onmessage = (e) => {
                stats.played = e.data.played;
                stats.peak = e.data.peak;
            };
        }
        a.node.connect(ctx.destination);
        audio = a;
    }

    async function startAudio() {
        if (!audio) await makeAudio();
        if (audio.ctx.state !== 'running') await audio.ctx.resume();
    }

    // Hands the worklet what it has room for, from the cabinet's ring.
    function pumpSound() {
        if (!audio || !loaded) return;
        const a = audio;
        let fill;
        if (a.shared) {
            stats.played = Atomics.load(a.index, 2);
            stats.peak = Atomics.load(a.index, 3) / 32768;
            fill = Atomics.load(a.index, 0) - Atomics.load(a.index, 1);
        } else {
            fill = a.sent - stats.played;
        }
        const want = workletFrames - fill;
        if (want <= 0) return;
        const got = Q._qb_sound(want);
        if (got <= 0) return;
        const pcm = new Int16Array(Q.HEAPU8.buffer, Q._qb_sound_bytes(), got * 2);
        if (a.shared) {
            let w = Atomics.load(a.index, 0);
            for (let i = 0; i < got; i++, w++) {
                const p = (w % sharedFrames) * 2;
                a.ring[p] = pcm[2 * i] / 32768;
                a.ring[p + 1] = pcm[2 * i + 1] / 32768;
            }
            Atomics.store(a.index, 0, w);
        } else {
            const chunk = new Float32Array(got * 2);
            for (let i = 0; i < chunk.length; i++) chunk[i] = pcm[i] / 32768;
            a.node.port.postMessage(chunk, [chunk.buffer]);
            a.sent += got;
        }
    }

    function draw() {
        const p = Q._qb_picture();
        const w = Q._qb_width(), h = Q._qb_height();
        if (w <= 0 || h <= 0 || !p) return;
        if (!image || image.width !== w || image.height !== h) {
            canvas.width = w;
            canvas.height = h;
            image = ctx.createImageData(w, h);
        }
        image.data.set(Q.HEAPU8.subarray(p, p + w * h * 4));
        ctx.putImageData(image, 0, 0);
        // Milliseconds from the start of the page's loading.
        if (stats.frames++ === 0) stats.firstPicture = performance.now();
    }

    // The gamepads with the standard mapping, read once a display frame;
    // the triggers' travel goes along, for the cabinet's side to say when
    // one counts as pressed, as it does for the other programs.
    function readPads() {
        if (!navigator.getGamepads) return;
        let n = 0;
        for (const pad of navigator.getGamepads()) {
            if (!pad || !pad.connected || pad.mapping !== 'standard' || n >= 8) continue;
            let bits = 0;
            pad.buttons.forEach((b, i) => {
                if (i < 17 && b.pressed) bits |= 1 << i;
            });
            const travel = (i) => (pad.buttons[i] ? pad.buttons[i].value : 0);
            Q._qb_pad(n++, bits >>> 0, pad.axes[0] || 0, pad.axes[1] || 0, travel(6), travel(7));
        }
        Q._qb_pads(n);
    }

    function frame(now) {
        if (!running) return;
        if (!document.hidden) {
            readPads();
            const ticks = Q._qb_frame(now);
            if (ticks < 0) {
                running = false;
                say('The run has ended. Reload the page to play again.');
                return;
            }
            // The cabinet's full-screen key, carried out while the key's
            // gesture still allows it.
            const asked = Q._qb_fullscreen_asked();
            if (asked >= 0) fullScreen(asked === 1);
            stats.ticks += ticks;
            if (ticks > 0) draw();
            pumpSound();
        }
        requestAnimationFrame(frame);
    }

    function run() {
        if (running || !loaded) return;
        running = true;
        say('');
        Q._qb_clock(performance.now());
        requestAnimationFrame(frame);
    }

    // The first key or click starts the sound, which browsers allow only
    // after the player's gesture; the machine runs from then on.
    async function begin() {
        try {
            await startAudio();
        } catch (err) {
            console.warn('no sound:', err);
        }
        if (!audio || audio.ctx.state === 'running') run();
    }

    function download(blob, name) {
        const a = document.createElement('a');
        a.href = URL.createObjectURL(blob);
        a.download = name;
        a.click();
        setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    }

    // The screenshot key gives the canvas's own PNG as a download as well:
    // the cabinet's file stays inside the page.
    function screenshot() {
        canvas.toBlob((blob) => {
            if (blob) download(blob, 'quelbar-' + new Date().toISOString().replace(/[:.]/g, '-') + '.png');
        }, 'image/png');
    }

    // The stage (canvas and touch controls) in full screen, or not; the
    // cabinet is told what the browser did.
    function fullScreen(on) {
        if (on === !!document.fullscreenElement) return;
        const done = on ? stage.requestFullscreen() : document.exitFullscreen();
        done.catch((err) => console.warn('full screen refused:', err));
    }
    document.addEventListener('fullscreenchange', () => Q && Q._qb_fullscreen_is(document.fullscreenElement ? 1 : 0));
    document.getElementById('fullscreen').addEventListener('click', () => {
        fullScreen(!document.fullscreenElement);
        begin();
    });

    function key(e, down) {
        if (!Q || !loaded) return;
        if (down && !e.repeat && e.code === 'F12' && running) screenshot();
        if (Q.ccall('qb_key', 'number', ['string', 'number', 'number'], [e.code, down ? 1 : 0, e.repeat ? 1 : 0]))
            e.preventDefault();
    }

    window.addEventListener('keydown', (e) => {
        key(e, true);
        if (!running) begin();
    });
    window.addEventListener('keyup', (e) => key(e, false));
    notice.addEventListener('click', () => {
        if (running) say('');
        else begin();
    });
    canvas.addEventListener('click', () => begin());
    // The pointer in the canvas's pixels: the canvas is shown whole in its
    // box (object-fit: contain), centred, at the same scale both ways.
    function inCanvas(clientX, clientY) {
        const r = canvas.getBoundingClientRect();
        const k = Math.min(r.width / canvas.width, r.height / canvas.height);
        return [(clientX - r.left - (r.width - canvas.width * k) / 2) / k,
                (clientY - r.top - (r.height - canvas.height * k) / 2) / k];
    }
    function pointer(e, down) {
        if (!Q || !running) return;
        const [x, y] = inCanvas(e.clientX, e.clientY);
        Q._qb_pointer(x, y, down ? 1 : 0);
    }
    canvas.addEventListener('mousemove', (e) => pointer(e, false));
    canvas.addEventListener('mousedown', (e) => e.button === 0 && pointer(e, true));
    // Touches on the picture go to the cabinet (qb_touch: a click on the
    // switch button, a touch on the open switch screen); no mouse events
    // are made of them, which would act a second time.
    canvas.addEventListener('touchstart', (e) => {
        e.preventDefault();
        showTouch();
        if (!Q || !running) return;
        for (const t of e.changedTouches) {
            const [x, y] = inCanvas(t.clientX, t.clientY);
            Q._qb_touch(x, y);
        }
    }, {passive: false});
    canvas.addEventListener('touchend', (e) => {
        e.preventDefault();
        begin();
    }, {passive: false});

    // The touch controls press the keys the controls have by default.
    const touch = document.getElementById('touch');
    const touchToggle = document.getElementById('touch-toggle');
    // The player's choice is remembered where the browser keeps storage.
    const remembered = (() => {
        try {
            return window.localStorage;
        } catch (err) {
            return null;
        }
    })();
    let touchHidden = remembered ? remembered.getItem('quelbar.touch') === 'hidden' : false;
    function showTouch() {
        touchToggle.hidden = false;
        touch.hidden = touchHidden;
        touchToggle.textContent = touchHidden ? 'Show touch controls' : 'Hide touch controls';
    }
    touchToggle.addEventListener('click', () => {
        touchHidden = !touchHidden;
        if (remembered) remembered.setItem('quelbar.touch', touchHidden ? 'hidden' : 'shown');
        showTouch();
    });
    if (matchMedia('(pointer: coarse)').matches) showTouch();
    window.addEventListener('touchstart', showTouch, {passive: true, once: true});
    for (const b of touch.querySelectorAll('button')) {
        const press = (down) => (e) => {
            e.preventDefault();
            if (down === b.classList.contains('down')) return;
            b.classList.toggle('down', down);
            if (Q && loaded) Q.ccall('qb_control', 'number', ['string', 'number'], [b.dataset.control, down ? 1 : 0]);
            if (!down) begin();
        };
        b.addEventListener('pointerdown', press(true));
        for (const ev of ['pointerup', 'pointercancel', 'pointerleave']) b.addEventListener(ev, press(false));
        b.addEventListener('contextmenu', (e) => e.preventDefault());
    }
    window.addEventListener('blur', () => Q && Q._qb_release_keys());
    document.addEventListener('visibilitychange', () => {
        if (!Q || !running) return;
        // A hidden tab pauses: no catching up on return.
        if (document.hidden) Q._qb_release_keys();
        else Q._qb_clock(performance.now());
    });

    // Loads a ROM set; a broken one is shown with the desktop's words for it
    // and the game that ran goes on. Resolves to '' or that text.
    async function open(bytes, name, keep = false) {
        const wasRunning = running;
        running = false;
        const problem = await load(bytes, name);
        if (problem === '') image = null;
        if (problem === '' && keep) keepSet(bytes, name);
        if (loaded && (wasRunning || (audio && audio.ctx.state === 'running'))) run();
        else if (loaded) say('Click or press a key to start');
        if (problem !== '') say(problem + (loaded ? '\n\nClick to go on.' : ''));
        return problem;
    }

    document.getElementById('file').addEventListener('change', async (e) => {
        const f = e.target.files[0];
        if (f) await open(new Uint8Array(await f.arrayBuffer()), f.name, true);
        e.target.value = '';
        canvas.focus();
    });
    window.addEventListener('dragover', (e) => e.preventDefault());
    window.addEventListener('drop', async (e) => {
        e.preventDefault();
        const f = e.dataTransfer.files[0];
        if (f) await open(new Uint8Array(await f.arrayBuffer()), f.name, true);
    });

    // The set the player opened replaces the one kept before.
    function forgetSet() {
        try {
            for (const f of Q.FS.readdir(keptDir)) if (f !== '.' && f !== '..') Q.FS.unlink(keptDir + '/' + f);
        } catch (err) { /* none kept */ }
        document.getElementById('forget').hidden = true;
    }
    function keepSet(bytes, name) {
        forgetSet();
        Q.FS.mkdirTree(keptDir);
        Q.FS.writeFile(keptDir + '/' + name.replace(/[\/\\]/g, '_'), bytes);
        document.getElementById('forget').hidden = false;
        persist(false);
    }
    // The kept set's name and bytes, or null.
    function keptSet() {
        try {
            const name = Q.FS.readdir(keptDir).find((f) => f !== '.' && f !== '..');
            return name ? {name, bytes: Q.FS.readFile(keptDir + '/' + name)} : null;
        } catch (err) {
            return null;
        }
    }
    document.getElementById('forget').addEventListener('click', () => {
        forgetSet();
        persist(false);
    });

    // The current slot's state file and the statistics as downloads, and a
    // state file taken into the current slot once the cabinet's own checks
    // pass it (F9 then loads it).
    function slotPath() {
        return Q ? Q.UTF8ToString(Q._qb_slot_path()) : '';
    }
    document.getElementById('export-state').addEventListener('click', () => {
        const p = slotPath();
        let bytes = null;
        try {
            bytes = p ? Q.FS.readFile(p) : null;
        } catch (err) { /* an empty slot */ }
        if (bytes) download(new Blob([bytes]), p.split('/').pop());
        else cabinetSays('NO STATE IN THIS SLOT');
    });
    document.getElementById('export-stats').addEventListener('click', () => {
        if (!Q || !loaded) return;
        download(new Blob([Q.UTF8ToString(Q._qb_stats_text())], {type: 'application/json'}), 'quelbar-stats.json');
    });
    function cabinetSays(text) {
        if (Q && loaded) Q.ccall('qb_say', null, ['string'], [text]);
    }
    // Hands a file's bytes to one of the module's checks, fn(pointer,
    // length), which answers 1 when it takes them; else the reason.
    function handOver(bytes, fn) {
        const at = Q._malloc(Math.max(1, bytes.length));
        Q.HEAPU8.set(bytes, at);
        const ok = fn(at, bytes.length);
        Q._free(at);
        return ok === 1 ? '' : Q.UTF8ToString(Q._qb_text());
    }
    async function importState(bytes) {
        const p = slotPath();
        if (!p) return 'no ROM set is running';
        const problem = handOver(bytes, Q._qb_check_state);
        if (problem !== '') return problem;
        Q.FS.mkdirTree(p.substring(0, p.lastIndexOf('/')));
        Q.FS.writeFile(p, bytes);
        cabinetSays('STATE IMPORTED');
        await persist(false);
        return '';
    }
    // A statistics file (an export from another browser or computer)
    // replaces the all-time counts once it reads whole as statistics.
    async function importStats(bytes) {
        if (!Q || !loaded) return 'no ROM set is running';
        const problem = handOver(bytes, Q._qb_import_stats);
        if (problem === '') await persist(false);
        return problem;
    }
    // A file input whose file goes to take; what it refuses is shown.
    function importFrom(id, take, what) {
        document.getElementById(id).addEventListener('change', async (e) => {
            const f = e.target.files[0];
            e.target.value = '';
            if (!f) return;
            const problem = await take(new Uint8Array(await f.arrayBuffer()));
            if (problem !== '') say(what + ' not imported: ' + problem + '\n\nClick to go on.');
            canvas.focus();
        });
    }
    importFrom('import-state', importState, 'The state was');
    importFrom('import-stats', importStats, 'The statistics were');

    // Settings, statistics and save-state slots are kept in the browser's
    // IndexedDB: read before the start, written back a while after they
    // change and when the page is hidden or left.
    let syncing = null;
    function persist(save = true) {
        if (!Q || !Q.persistent) return Promise.resolve();
        // A copy under way may have missed what changed since it began.
        if (syncing) return syncing.then(() => persist(save));
        if (save && loaded) Q._qb_save();
        // The player has the screenshots as downloads: the cabinet's own
        // copies are not kept in the browser's storage.
        try {
            const shots = configDir + '/screenshots';
            for (const f of Q.FS.readdir(shots)) if (f !== '.' && f !== '..') Q.FS.unlink(shots + '/' + f);
        } catch (err) { /* none taken */ }
        syncing = new Promise((resolve) => Q.FS.syncfs(false, (err) => {
            syncing = null;
            if (err) console.warn('saving to IndexedDB failed:', err);
            resolve(!err);
        }));
        return syncing;
    }
    document.addEventListener('visibilitychange', () => document.hidden && persist());
    window.addEventListener('pagehide', () => persist());
    setInterval(() => persist(false), 5000);

    const ready = (async () => {
        Q = await createQuelbar();
        Q.FS.mkdirTree(configDir);
        try {
            Q.FS.mount(Q.FS.filesystems.IDBFS, {}, configDir);
            await new Promise((resolve, reject) => Q.FS.syncfs(true, (err) => (err ? reject(err) : resolve())));
            Q.persistent = true;
        } catch (err) {
            console.warn('no IndexedDB: settings last until the page closes', err);
        }
        const asked = new URLSearchParams(location.search).get('set');
        const kept = asked ? null : keptSet();
        if (kept) {
            document.getElementById('forget').hidden = false;
            try {
                await makeAudio();
            } catch (err) {
                console.warn('no sound:', err);
            }
            // A kept set that no longer loads gives way to the demo.
            if (await open(kept.bytes, kept.name) === '') return;
        }
        const set = asked || 'quelbar-demo.zip';
        const res = await fetch(set);
        if (!res.ok) {
            say('Cannot load ' + set + ': ' + res.status + ' ' + res.statusText + '\nOpen a ROM set below.');
            return;
        }
        try {
            if (!audio) await makeAudio();
        } catch (err) {
            console.warn('no sound:', err);  // the first key starts the machine silent
        }
        await open(new Uint8Array(await res.arrayBuffer()), set.split('/').pop());
    })();

    window.quelbar = {
        ready,
        open,
        running: () => running,
        set: () => setName,
        frames: () => (Q ? Q._qb_frames() : -1),
        view: () => (Q ? Q._qb_view() : -1),
        in0: () => (Q ? Q._qb_in0() : -1),
        persist,
        volume: () => (Q ? Q._qb_volume() : -1),
        life: () => (Q ? {games: Q._qb_life_games(), best: Q._qb_life_best()} : null),
        dips: () => (Q ? Q._qb_dips() === 1 : false),
        playing: () => (Q ? Q._qb_playing() === 1 : false),
        // Frames handed out as silence and discarded since the last call,
        // and the ring's fill: the rate control at work.
        levels() {
            if (!Q) return null;
            const p = Q._qb_levels() >> 3;
            return {silence: Q.HEAPF64[p], trimmed: Q.HEAPF64[p + 1], fill: Q.HEAPF64[p + 2]};
        },
        stats: () => ({...stats, score: Q ? Q._qb_score() : -1, mode: audio ? (audio.shared ? 'shared' : 'messages') : 'none',
                       audio: audio ? audio.ctx.state : 'none', isolated: self.crossOriginIsolated}),
        // The machine's speed in this page, as the desktop runner's --bench
        // reports it (runs synchronously: the page stands still meanwhile).
        bench: (ticks) => (Q && loaded ? Q.UTF8ToString(Q._qb_bench(ticks)) : ''),
        // The identity check: the golden script and its expected results, run
        // in the module synchronously, no clock. Resolves to '' when identical.
        golden(script, expected) {
            Q.FS.mkdirTree('/golden');
            Q.FS.writeFile('/golden/run.script', script);
            Q.FS.writeFile('/golden/run.expected', expected);
            const ok = Q.ccall('qb_golden', 'number', ['string', 'string'], ['/golden/run.script', '/golden/run.expected']);
            return ok === 1 ? '' : (Q.UTF8ToString(Q._qb_text()) || 'failed');
        },
    };
})();
