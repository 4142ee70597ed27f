// The page around the cabinet: loads the module and a ROM set, inflates the
// set's deflated entries with the browser's own decompressor (the module has
// no zlib), runs the ticks by the clock, draws the canvas, passes the keys
// by their position and feeds the audio worklet. window.quelbar is what the
// page's test drives.
'use strict';

(() => {
    const canvas = document.getElementById('screen');
    const notice = document.getElementById('notice');
    const ctx = canvas.getContext('2d', {alpha: false});
    const configDir = '/quelbar';
    // The worklet keeps about this much sound; the cabinet's ring behind it
    // keeps its own target, steered by its rate control.
    const workletFrames = 2048;
    const sharedFrames = 16384;

    let Q = null;           // the module
    let running = false;    // the machine runs: a set loaded and the sound started
    let loaded = false;     // a set loaded
    let audio = null;       // {ctx, node, shared index/ring or sent count}
    let image = null;
    const stats = {played: 0, peak: 0, ticks: 0, frames: 0};

    function say(text) {
        notice.textContent = text;
        notice.hidden = text === '';
    }

    async function load(bytes, name) {
        const problem = await quelbarLoad(Q, bytes, name, configDir, audio ? audio.ctx.sampleRate : 48000);
        // A set that failed leaves the one before running.
        if (problem === '') loaded = true;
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
        stats.frames++;
    }

    // The gamepads with the standard mapping, read once a display frame;
    // the triggers count as pressed past half way.
    function readPads() {
        if (!navigator.getGamepads) return;
        let n = 0;
        for (const pad of navigator.getGamepads()) {
            if (!pad || !pad.connected || pad.mapping !== 'standard' || n >= 8) continue;
            let bits = 0;
            pad.buttons.forEach((b, i) => {
                if (i < 17 && (b.pressed || b.value > 0.5)) bits |= 1 << i;
            });
            Q._qb_pad(n++, bits >>> 0, pad.axes[0] || 0, pad.axes[1] || 0);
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

    // The screenshot key gives the canvas's own PNG as a download as well:
    // the cabinet's file stays inside the page.
    function screenshot() {
        canvas.toBlob((blob) => {
            if (!blob) return;
            const a = document.createElement('a');
            a.href = URL.createObjectURL(blob);
            a.download = 'quelbar-' + new Date().toISOString().replace(/[:.]/g, '-') + '.png';
            a.click();
            setTimeout(() => URL.revokeObjectURL(a.href), 10000);
        }, 'image/png');
    }

    function key(e, down) {
        if (!Q || !loaded) return;
        // The browser keeps its own full-screen key.
        if (e.code === 'F11') return;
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
    window.addEventListener('blur', () => Q && Q._qb_release_keys());
    document.addEventListener('visibilitychange', () => {
        if (!Q || !running) return;
        // A hidden tab pauses: no catching up on return.
        if (document.hidden) Q._qb_release_keys();
        else Q._qb_clock(performance.now());
    });

    // Loads a ROM set; a broken one is shown with the desktop's words for it
    // and the game that ran goes on. Resolves to '' or that text.
    async function open(bytes, name) {
        const wasRunning = running;
        running = false;
        const problem = await load(bytes, name);
        if (problem === '') image = null;
        if (loaded && (wasRunning || (audio && audio.ctx.state === 'running'))) run();
        else if (loaded) say('Click or press a key to start');
        if (problem !== '') say(problem + (loaded ? '\n\nClick to go on.' : ''));
        return problem;
    }

    document.getElementById('file').addEventListener('change', async (e) => {
        const f = e.target.files[0];
        if (f) await open(new Uint8Array(await f.arrayBuffer()), f.name);
        canvas.focus();
    });
    window.addEventListener('dragover', (e) => e.preventDefault());
    window.addEventListener('drop', async (e) => {
        e.preventDefault();
        const f = e.dataTransfer.files[0];
        if (f) await open(new Uint8Array(await f.arrayBuffer()), f.name);
    });

    // Settings, statistics and save-state slots are kept in the browser's
    // IndexedDB: read before the start, written back a while after they
    // change and when the page is hidden or left.
    let syncing = null;
    function persist(save = true) {
        if (!Q || !Q.persistent) return Promise.resolve();
        if (syncing) return syncing;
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
        const set = new URLSearchParams(location.search).get('set') || 'quelbar-demo.zip';
        const res = await fetch(set);
        if (!res.ok) {
            say('Cannot load ' + set + ': ' + res.status + ' ' + res.statusText + '\nOpen a ROM set below.');
            return;
        }
        try {
            await makeAudio();
        } catch (err) {
            console.warn('no sound:', err);  // the first key starts the machine silent
        }
        await open(new Uint8Array(await res.arrayBuffer()), set.split('/').pop());
    })();

    window.quelbar = {
        ready,
        open,
        running: () => running,
        persist,
        volume: () => (Q ? Q._qb_volume() : -1),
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
