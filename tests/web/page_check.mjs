// The page in a real browser (headless Chromium): it draws, the keys play
// the game, the sound reaches the worklet, and a run of each golden script
// inside the page gives the golden results. Served by web/serve.py, once
// cross-origin isolated (the shared ring) and once plain (messages).
//
//   node page_check.mjs BUILD_WEB_DIR GOLDEN_DIR [RUNNER]
//
// With RUNNER (the native quelbar-run), broken ROM sets opened in the page
// must be refused with the words the desktop uses for them.
//
// Exits 77 (skipped) when Chromium, puppeteer-core or the built page is
// missing, unless CI=true.
import {spawn, spawnSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import os from 'node:os';
import {createRequire} from 'node:module';
import path from 'node:path';
import readline from 'node:readline';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [buildWeb, goldenDir, runner] = process.argv.slice(2).map((p) => path.resolve(p));
const chromium = process.env.QUELBAR_CHROMIUM || '/usr/bin/chromium';

function skip(why) {
    console.log(why);
    process.exit(process.env.CI === 'true' ? 1 : 77);
}
if (!existsSync(chromium)) skip(`${chromium} is not installed`);
if (!existsSync(path.join(buildWeb, 'quelbar.wasm')) || !existsSync(path.join(buildWeb, 'quelbar-demo.zip')))
    skip(`no built page in ${buildWeb} (make web)`);
let puppeteer;
try {
    puppeteer = createRequire(path.join(here, 'package.json'))('puppeteer-core');
} catch (err) {
    skip('puppeteer-core is not installed (npm ci in tests/web)');
}

let passed = 0, failed = 0;
function check(name, ok, detail = '') {
    if (ok) passed++;
    else failed++;
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// web/serve.py on a free port; resolves to its address and the process.
function serve(plain) {
    const args = [path.join(here, '../../web/serve.py'), '--dir', buildWeb, '--port', '0'];
    if (plain) args.push('--plain');
    const proc = spawn('python3', args, {stdio: ['ignore', 'pipe', 'inherit']});
    return new Promise((resolve, reject) => {
        const lines = readline.createInterface({input: proc.stdout});
        lines.once('line', (url) => resolve({url, proc}));
        proc.once('exit', (code) => reject(new Error(`serve.py ended (${code})`)));
        setTimeout(() => reject(new Error('serve.py did not start')), 10000);
    });
}

// The canvas: its size, a hash of its pixels and how many are not black.
async function picture(page) {
    return page.evaluate(() => {
        const c = document.getElementById('screen');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let h = 2166136261, lit = 0;
        for (let i = 0; i < d.length; i += 4) {
            if (d[i] | d[i + 1] | d[i + 2]) lit++;
            h = Math.imul(h ^ d[i] ^ (d[i + 1] << 8) ^ (d[i + 2] << 16), 16777619) >>> 0;
        }
        return {w: c.width, h: c.height, hash: h, lit};
    });
}
const stats = (page) => page.evaluate(() => window.quelbar.stats());

async function tap(page, code, ms = 120) {
    await page.keyboard.down(code);
    await sleep(ms);
    await page.keyboard.up(code);
}

async function open(browser, url) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    // Every file the page asks for is there (its icon too); a page the
    // check itself goes to is its own business.
    page.on('response', (r) => r.status() >= 400 && !r.request().isNavigationRequest() &&
                               errors.push(`${r.status()} ${r.url()}`));
    await page.setViewport({width: 960, height: 720});
    await page.goto(url, {waitUntil: 'load'});
    await page.evaluate(() => window.quelbar.ready);
    await page.waitForFunction(() => window.quelbar.running(), {timeout: 10000}).catch(() => {});
    return {page, errors};
}

async function isolatedRun(browser, url) {
    const {page, errors} = await open(browser, url);
    check('isolated: the machine runs without a gesture where autoplay is allowed', await page.evaluate(() => window.quelbar.running()));
    const s0 = await stats(page);
    check('isolated: the sound goes through the shared ring', s0.isolated && s0.mode === 'shared', JSON.stringify(s0));

    // Ticks follow the clock: over two seconds about 120, never more than
    // the clock allows however often the display refreshes.
    const t0 = await stats(page);
    const c0 = Date.now();
    await sleep(2000);
    const t1 = await stats(page);
    const secs = (Date.now() - c0) / 1000;
    const rate = (t1.ticks - t0.ticks) / secs;
    console.log(`ticks per second in the page: ${rate.toFixed(1)} (${((t1.frames - t0.frames) / secs).toFixed(1)} pictures drawn a second)`);
    check('isolated: ticks never run ahead of the clock', t1.ticks - t0.ticks <= 60 * secs + 6, `${t1.ticks - t0.ticks} in ${secs}s`);
    check('isolated: ticks keep going', t1.ticks - t0.ticks >= 10 * secs, `${t1.ticks - t0.ticks} in ${secs}s`);

    // The rate control keeps the cabinet's ring from running dry or
    // overflowing once the sound runs: over two seconds, next to nothing
    // handed out as silence or thrown away.
    await page.evaluate(() => window.quelbar.levels());
    const p0 = (await stats(page)).played;
    await sleep(2000);
    const lv = await page.evaluate(() => window.quelbar.levels());
    const played = (await stats(page)).played - p0;
    console.log(`sound over two seconds: ${played} frames played, ${lv.silence} silent, ${lv.trimmed} discarded, ring fill ${lv.fill}`);
    check('isolated: the ring neither runs dry nor overflows', played > 0 && lv.silence + lv.trimmed < played / 50,
          JSON.stringify({played, ...lv}));

    const before = await picture(page);
    check('isolated: the canvas is drawn', before.lit > 100 && before.w > 0, JSON.stringify(before));
    const icon = await page.evaluate(async () => {
        const link = document.querySelector('link[rel="icon"]');
        const r = await fetch(link ? link.href : 'favicon.ico');
        return {status: r.status, bytes: (await r.arrayBuffer()).byteLength};
    });
    check('isolated: the page has its icon, the demo\'s own', icon.status === 200 && icon.bytes > 0, JSON.stringify(icon));

    // Coin, start, then fire while moving until the score moves.
    await tap(page, 'Digit5');
    await sleep(500);
    await tap(page, 'Digit1');
    await sleep(1500);
    const playing = await picture(page);
    check('isolated: coin and start change the picture', playing.hash !== before.hash);
    check('isolated: coin and start begin a game', await page.evaluate(() => window.quelbar.playing()));
    let score = 0;
    const deadline = Date.now() + 30000;
    for (let i = 0; score <= 0 && Date.now() < deadline; i++) {
        const dir = i % 4 < 2 ? 'ArrowLeft' : 'ArrowRight';
        await page.keyboard.down(dir);
        await tap(page, 'KeyZ', 80);
        await sleep(250);
        await page.keyboard.up(dir);
        score = (await stats(page)).score;
    }
    check('isolated: firing moves the score', score > 0, `score ${score}`);
    const s1 = await stats(page);
    check('isolated: the worklet consumes the sound', s1.played > 48000, `${s1.played} frames played`);
    check('isolated: the sound is not all silence', s1.peak > 0.001, `peak ${s1.peak}`);
    check('isolated: no errors in the page', errors.length === 0, errors.join('; '));

    // The identity check: each golden script run inside the page.
    const scripts = readdirSync(goldenDir).filter((f) => f.endsWith('.script')).sort();
    check('golden scripts found', scripts.length > 0, goldenDir);
    for (const s of scripts) {
        const name = s.replace(/\.script$/, '');
        const script = readFileSync(path.join(goldenDir, s), 'utf8');
        const expected = readFileSync(path.join(goldenDir, name + '.expected'), 'utf8');
        const frames = Number((/^# frames (\d+)/m.exec(script) || [])[1] || 0);
        const t = Date.now();
        const differs = await page.evaluate((a, b) => window.quelbar.golden(a, b), script, expected);
        const ms = Date.now() - t;
        console.log(`golden ${name}: ${frames} ticks in ${ms} ms (${(frames / ms * 1000).toFixed(0)} ticks per second)`);
        check(`golden ${name}: the page gives the expected pictures and sound`, differs === '', differs);
    }
    await brokenRun(page);
    await page.close();
}

// Broken sets, made from the demo set: the page refuses each with the
// desktop's text and the game that ran goes on.
function brokenSets(demo) {
    const flipped = Uint8Array.from(demo);
    flipped[100] ^= 0xFF;  // inside the first entry's deflated data
    // The first directory record claims less than its entry inflates to.
    const understated = Uint8Array.from(demo);
    const view = new DataView(understated.buffer);
    for (let i = 0; i + 46 <= understated.length; i++) {
        if (view.getUint32(i, true) === 0x02014B50) {
            view.setUint32(i + 24, view.getUint32(i + 24, true) - 1, true);
            break;
        }
    }
    const badDirectory = Uint8Array.from(demo);
    badDirectory[demo.length - 6] ^= 0x40;  // the directory's offset in the end record
    return [
        {name: 'truncated.zip', bytes: demo.subarray(0, 3000)},
        {name: 'flipped.zip', bytes: flipped},
        {name: 'understated.zip', bytes: understated},
        {name: 'directory.zip', bytes: badDirectory},
        {name: 'text.zip', bytes: new TextEncoder().encode('not an archive\n'.repeat(100))},
        {name: 'empty.zip', bytes: new Uint8Array(0)},
    ];
}

async function brokenRun(page) {
    if (!runner || !existsSync(runner)) {
        console.log('no runner given: the broken sets are not compared with the desktop');
        return;
    }
    const demo = readFileSync(path.join(buildWeb, 'quelbar-demo.zip'));
    const tmp = mkdtempSync(path.join(os.tmpdir(), 'quelbar-web-'));
    try {
        for (const c of brokenSets(new Uint8Array(demo))) {
            const file = path.join(tmp, c.name);
            writeFileSync(file, c.bytes);
            const desktop = spawnSync(runner, [file, '--frames', '1'], {encoding: 'utf8'});
            const want = desktop.stderr.trimEnd();
            const ticks = (await stats(page)).ticks;
            const got = await page.evaluate((b, n) => window.quelbar.open(new Uint8Array(b), n), [...c.bytes], c.name);
            check(`broken ${c.name}: the desktop refuses it`, desktop.status !== 0 && want !== '', want);
            check(`broken ${c.name}: the page says what the desktop says`, got === want, `page "${got}", desktop "${want}"`);
            await sleep(300);
            check(`broken ${c.name}: the game that ran goes on`, (await stats(page)).ticks > ticks);
        }
        // The same through the page's own file input, as the player opens
        // a set: the problem is shown over the game.
        const file = path.join(tmp, 'chosen.zip');
        writeFileSync(file, demo.subarray(0, 3000));
        const want = spawnSync(runner, [file, '--frames', '1'], {encoding: 'utf8'}).stderr.trimEnd();
        const input = await page.$('#file');
        await input.uploadFile(file);
        await page.waitForFunction(() => !document.getElementById('notice').hidden, {timeout: 5000}).catch(() => {});
        const shown = await page.evaluate(() => document.getElementById('notice').textContent);
        check('broken set chosen in the file input: the page shows the desktop\'s words', shown.startsWith(want), shown);
    } finally {
        rmSync(tmp, {recursive: true, force: true});
    }
}

// Settings are kept in IndexedDB: a volume turned down is still down after
// a reload.
async function keptRun(browser, url) {
    let {page} = await open(browser, url);
    const before = await page.evaluate(() => window.quelbar.volume());
    await tap(page, 'Minus');
    await sleep(200);
    await tap(page, 'Minus');
    await sleep(200);
    const lowered = await page.evaluate(() => window.quelbar.volume());
    check('kept: the volume key turns the volume down', lowered < before, `${before} to ${lowered}`);
    await page.evaluate(() => window.quelbar.persist());
    await page.reload({waitUntil: 'load'});
    await page.evaluate(() => window.quelbar.ready);
    const after = await page.evaluate(() => window.quelbar.volume());
    check('kept: the volume is as it was left after a reload', after === lowered, `${after}, left at ${lowered}`);
    // Back up for the runs after this one.
    await tap(page, 'Equal');
    await sleep(200);
    await tap(page, 'Equal');
    await sleep(200);
    await page.evaluate(() => window.quelbar.persist());
    await page.close();
}

// Frames the machine has run (a loaded state takes it back), and a wait
// until it has run at least n.
const frames = (page) => page.evaluate(() => window.quelbar.frames());
async function framesAtLeast(page, n) {
    await page.waitForFunction((k) => window.quelbar.frames() >= k, {timeout: 20000}, n).catch(() => {});
    return frames(page);
}
// F5 saved the state of a frame between the counts before and after the
// key; F9 loaded it when the count is back in that span, give or take the
// ticks the keys and the reading take.
async function saveSlot(page) {
    const from = await frames(page);
    await tap(page, 'F5');
    return {from, to: await frames(page)};
}
async function loadSlot(page, saved) {
    await tap(page, 'F9');
    const now = await frames(page);
    return {ok: now >= saved.from && now <= saved.to + 40, now};
}
async function downloadsTo(page, dir) {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir});
}
async function downloaded(dir, match) {
    let files = [];
    for (const until = Date.now() + 5000; files.length === 0 && Date.now() < until; await sleep(200))
        files = readdirSync(dir).filter(match);
    return files.length ? readFileSync(path.join(dir, files[0])) : null;
}
async function reload(page) {
    await page.reload({waitUntil: 'load'});
    await page.evaluate(() => window.quelbar.ready);
    await page.waitForFunction(() => window.quelbar.running(), {timeout: 10000}).catch(() => {});
}

// A slot saved with F5 is still there after a reload (the state files are
// kept in IndexedDB), and F9 goes on from it.
async function slotRun(browser, url) {
    const {page, errors} = await open(browser, url);
    await framesAtLeast(page, 300);
    const saved = await saveSlot(page);
    await sleep(300);
    await page.evaluate(() => window.quelbar.persist());
    await reload(page);
    const fresh = await frames(page);
    check('slot: the machine starts again after a reload', fresh < saved.from - 60, `${fresh}, saved at ${saved.from}`);
    const loaded = await loadSlot(page, saved);
    check('slot: F9 after a reload goes on from the state F5 saved', loaded.ok, `${loaded.now}, saved ${JSON.stringify(saved)}`);
    check('slot: no errors in the page', errors.length === 0, errors.join('; '));
    await page.close();
}

// The last set the player opened comes back after a reload, until the
// player forgets it: the demo then.
async function keptSetRun(browser, url) {
    const context = await browser.createBrowserContext();  // storage of its own
    const page = await context.newPage();
    await page.setViewport({width: 960, height: 720});
    await page.goto(url, {waitUntil: 'load'});
    await page.evaluate(() => window.quelbar.ready);
    const tmp = mkdtempSync(path.join(os.tmpdir(), 'quelbar-set-'));
    try {
        check('kept set: the demo runs at first', (await page.evaluate(() => window.quelbar.set())) === 'quelbar-demo.zip');
        check('kept set: nothing to forget at first', await page.$eval('#forget', (b) => b.hidden));
        // A game begun and not yet saved: the set opened next shows the
        // all-time counts with it, not those of the file before it.
        await page.waitForFunction(() => window.quelbar.running(), {timeout: 10000}).catch(() => {});
        await tap(page, 'Digit5');
        await sleep(500);
        await tap(page, 'Digit1');
        await page.waitForFunction(() => window.quelbar.playing(), {timeout: 5000}).catch(() => {});
        const counted = await page.evaluate(() => window.quelbar.life());
        const file = path.join(tmp, 'own-set.zip');
        writeFileSync(file, readFileSync(path.join(buildWeb, 'quelbar-demo.zip')));
        await (await page.$('#file')).uploadFile(file);
        await page.waitForFunction(() => window.quelbar.set() === 'own-set.zip', {timeout: 5000}).catch(() => {});
        const shown = await page.evaluate(() => window.quelbar.life());
        check('kept set: the set opened shows the all-time counts as they were',
              counted.games >= 1 && shown.games === counted.games && shown.best === counted.best,
              `shown ${JSON.stringify(shown)}, before ${JSON.stringify(counted)}`);
        await page.evaluate(() => window.quelbar.persist());
        await reload(page);
        const back = {set: await page.evaluate(() => window.quelbar.set()), running: await page.evaluate(() => window.quelbar.running())};
        check('kept set: after a reload the set opened last runs', back.set === 'own-set.zip' && back.running, JSON.stringify(back));
        check('kept set: the page offers to forget it', !(await page.$eval('#forget', (b) => b.hidden)));
        await page.click('#forget');
        await page.evaluate(() => window.quelbar.persist());
        await reload(page);
        const after = await page.evaluate(() => window.quelbar.set());
        check('kept set: forgotten, the demo runs after a reload', after === 'quelbar-demo.zip', after);
    } finally {
        rmSync(tmp, {recursive: true, force: true});
        await context.close();
    }
}

// The page's button and the cabinet's full-screen key (F11) put the stage
// in full screen and take it out.
async function fullScreenRun(browser, url) {
    const {page, errors} = await open(browser, url);
    const shown = () => page.evaluate(() => (document.fullscreenElement ? document.fullscreenElement.id : ''));
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement, {timeout: 3000}).catch(() => {});
    check('full screen: the button puts the stage in full screen', (await shown()) === 'stage', await shown());
    await tap(page, 'F11');
    await page.waitForFunction(() => !document.fullscreenElement, {timeout: 3000}).catch(() => {});
    check('full screen: F11 takes it out', (await shown()) === '', await shown());
    await tap(page, 'F11');
    await page.waitForFunction(() => document.fullscreenElement, {timeout: 3000}).catch(() => {});
    check('full screen: F11 puts it back', (await shown()) === 'stage', await shown());
    check('full screen: no errors in the page', errors.length === 0, errors.join('; '));
    await page.close();
}

// A phone: the touch controls show, a tap on the switch button opens the
// switches, the overlay's coin, start and fire play; held upright with no
// view kept, the portrait view.
const phone = {width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true};
async function touchRun(browser, url) {
    const context = await browser.createBrowserContext();
    try {
        const page = await context.newPage();
        await page.setViewport(phone);
        await page.goto(url, {waitUntil: 'load'});
        await page.evaluate(() => window.quelbar.ready);
        await page.waitForFunction(() => window.quelbar.running(), {timeout: 10000}).catch(() => {});
        check('touch: the controls show on a touch screen', !(await page.$eval('#touch', (t) => t.hidden)));
        check('touch: held sideways, the landscape view', (await page.evaluate(() => window.quelbar.view())) === 0);
        const at = await switchButton(page);
        await page.touchscreen.tap(at.x, at.y);
        await sleep(300);
        check('touch: a tap on the switch button opens the switches', await page.evaluate(() => window.quelbar.dips()), JSON.stringify(at));
        // A tap on the open switch screen reaches it as a touch: the
        // screen stays open (a click made of it as well would act twice).
        await page.touchscreen.tap(at.x, at.y);
        await sleep(300);
        check('touch: a tap on the open switch screen keeps it open', await page.evaluate(() => window.quelbar.dips()));
        await tap(page, 'Tab');
        await sleep(300);

        const centre = (id) => page.$eval(id, (b) => {
            const r = b.getBoundingClientRect();
            return {x: r.left + r.width / 2, y: r.top + r.height / 2};
        });
        const press = async (id, ms = 150) => {
            const c = await centre(id);
            await page.touchscreen.touchStart(c.x, c.y);
            await sleep(ms);
            await page.touchscreen.touchEnd();
        };
        await press('#t-coin');
        await sleep(500);
        await press('#t-start');
        await page.waitForFunction(() => window.quelbar.playing(), {timeout: 5000}).catch(() => {});
        check('touch: the overlay\'s coin and start begin a game', await page.evaluate(() => window.quelbar.playing()));
        const fire = await centre('#t-fire');
        await page.touchscreen.touchStart(fire.x, fire.y);
        await sleep(300);
        const held = await page.evaluate(() => window.quelbar.in0());
        await page.touchscreen.touchEnd();
        await sleep(300);
        const free = await page.evaluate(() => window.quelbar.in0());
        check('touch: the overlay\'s fire held is the game\'s fire', (held & 0x10) === 0 && (free & 0x10) !== 0,
              `in0 ${held} held, ${free} let go`);

        // Fire given K on the controls screen (its sixth row): the overlay
        // follows the player's keys, and Z fires no more.
        await tap(page, 'F10');
        for (let i = 0; i < 5; i++) await tap(page, 'ArrowDown');
        await tap(page, 'Enter');
        await tap(page, 'KeyK');
        await tap(page, 'Escape');
        await sleep(200);
        await page.touchscreen.touchStart(fire.x, fire.y);
        await sleep(300);
        const rebound = await page.evaluate(() => window.quelbar.in0());
        await page.touchscreen.touchEnd();
        await page.keyboard.down('KeyZ');
        await sleep(300);
        const byZ = await page.evaluate(() => window.quelbar.in0());
        await page.keyboard.up('KeyZ');
        check('touch: the overlay\'s fire presses the key the player gave fire', (rebound & 0x10) === 0 && (byZ & 0x10) !== 0,
              `in0 ${rebound} by the overlay, ${byZ} by Z`);

        await page.click('#touch-toggle');
        check('touch: the button hides the controls', await page.$eval('#touch', (t) => t.hidden));
        await page.close();

        // Upright, in storage that holds no view yet.
        const upright = await browser.createBrowserContext();
        const p2 = await upright.newPage();
        await p2.setViewport({...phone, width: 390, height: 844, isLandscape: false});
        await p2.goto(url, {waitUntil: 'load'});
        await p2.evaluate(() => window.quelbar.ready);
        check('touch: held upright with no view kept, the portrait view', (await p2.evaluate(() => window.quelbar.view())) === 1);
        await upright.close();
    } finally {
        await context.close();
    }
}

// The slot's state and the statistics as downloads; a state imported into
// the slot is what F9 loads, and a broken one is refused with the
// cabinet's reason.
async function exportRun(browser, url) {
    const {page, errors} = await open(browser, url);
    const dir = mkdtempSync(path.join(os.tmpdir(), 'quelbar-export-'));
    try {
        await downloadsTo(page, dir);
        await framesAtLeast(page, 60);
        const saved = await saveSlot(page);
        await sleep(300);
        await page.click('#export-state');
        const state = await downloaded(dir, (f) => f.endsWith('.state'));
        check('export: the slot downloads as a state file', state && state.subarray(0, 8).toString() === 'QUELBARS',
              state ? state.subarray(0, 8).toString() : 'nothing');
        await page.click('#export-stats');
        const json = await downloaded(dir, (f) => f.endsWith('.json'));
        let parsed = null;
        try {
            parsed = JSON.parse(json.toString());
        } catch (err) { /* checked below */ }
        const shown = await page.evaluate(() => window.quelbar.life());
        check('export: the statistics download as JSON, the all-time counts the page has',
              parsed !== null && parsed.Games === shown.games && parsed.BestScore === shown.best &&
                  ['Shots', 'Hits', 'Shields', 'Motherships', 'ShipsLost'].every((k) => Number.isInteger(parsed[k])),
              `${json}, page ${JSON.stringify(shown)}`);

        // A later save takes the slot; the import puts the first one back.
        await framesAtLeast(page, saved.to + 180);
        await saveSlot(page);
        await sleep(300);
        const file = path.join(dir, 'import.state');
        const input = await page.$('#import-state');
        const cases = [
            {name: 'truncated', bytes: state.subarray(0, state.length - 9), says: /not imported: .+/},
            {name: 'not a state', bytes: Buffer.from('not a state at all'), says: /not imported: this is not a save state/},
        ];
        for (const c of cases) {
            writeFileSync(file, c.bytes);
            await input.uploadFile(file);
            await page.waitForFunction(() => !document.getElementById('notice').hidden, {timeout: 5000}).catch(() => {});
            const shown = await page.evaluate(() => document.getElementById('notice').textContent);
            check(`import ${c.name}: refused with the reason`, c.says.test(shown), shown);
            await page.click('#notice');
        }
        writeFileSync(file, state);
        await input.uploadFile(file);
        await sleep(500);
        const loaded = await loadSlot(page, saved);
        check('import: F9 then loads the imported state', loaded.ok, `${loaded.now}, saved ${JSON.stringify(saved)}`);

        // Statistics brought from elsewhere replace the all-time counts,
        // and stay after a reload; a file that is not whole statistics is
        // refused and changes nothing.
        const statsFile = path.join(dir, 'import.json');
        const statsInput = await page.$('#import-stats');
        const life = () => page.evaluate(() => window.quelbar.life());
        const lifeBefore = await life();
        const refused = [
            {name: 'not JSON', text: '{"Games": 3', says: /not imported: the file is not JSON/},
            {name: 'settings', text: '{"View": "classic"}', says: /not imported: the file holds none of the statistics' counts/},
            {name: 'a fraction', text: '{"Games": 2.5}', says: /not imported: "Games" is not a whole number/},
            {name: 'negative', text: '{"Games": 4, "Shots": -1}', says: /not imported: "Shots" is negative/},
        ];
        for (const c of refused) {
            writeFileSync(statsFile, c.text);
            await statsInput.uploadFile(statsFile);
            await page.waitForFunction(() => !document.getElementById('notice').hidden, {timeout: 5000}).catch(() => {});
            const shown = await page.evaluate(() => document.getElementById('notice').textContent);
            check(`import statistics ${c.name}: refused with the reason`, c.says.test(shown), shown);
            await page.click('#notice');
        }
        const unchanged = await life();
        check('import statistics: a refused file changes nothing', JSON.stringify(unchanged) === JSON.stringify(lifeBefore),
              `${JSON.stringify(unchanged)}, was ${JSON.stringify(lifeBefore)}`);
        writeFileSync(statsFile, JSON.stringify({...parsed, Games: 4321, BestScore: 98765}));
        await statsInput.uploadFile(statsFile);
        await page.waitForFunction(() => window.quelbar.life().games === 4321, {timeout: 5000}).catch(() => {});
        const taken = await life();
        check('import statistics: the file\'s counts are the all-time counts', taken.games === 4321 && taken.best === 98765,
              JSON.stringify(taken));
        await page.evaluate(() => window.quelbar.persist());
        await reload(page);
        const kept = await life();
        check('import statistics: kept after a reload', kept.games === 4321 && kept.best === 98765, JSON.stringify(kept));
    } finally {
        rmSync(dir, {recursive: true, force: true});
    }
    check('export: no errors in the page', errors.length === 0, errors.join('; '));
    await page.close();
}

// One record of the page's files in the browser's IndexedDB, as the
// emscripten file system keeps them (database "/quelbar", the file's path
// as the key): read (null when there is none) or, given text, written.
// Runs in a page of the same origin.
function idbRecord(name, text) {
    return new Promise((resolve, reject) => {
        const req = indexedDB.open('/quelbar');
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
            const tx = req.result.transaction('FILE_DATA', text === undefined ? 'readonly' : 'readwrite');
            const store = tx.objectStore('FILE_DATA');
            const key = '/quelbar/' + name;
            if (text === undefined) {
                const got = store.get(key);
                got.onsuccess = () => resolve(got.result ? new TextDecoder().decode(got.result.contents) : null);
            } else {
                store.put({timestamp: new Date(), mode: 0o100644, contents: new TextEncoder().encode(text)}, key);
                tx.oncomplete = () => resolve(text);
            }
            tx.onerror = () => reject(tx.error);
        };
    });
}

// A damaged record in the browser's storage (settings.json as a failing
// disk or a hand might leave it) is set aside by the first save, never
// written over.
async function damagedRun(browser, url) {
    const {page, errors} = await open(browser, url);
    await page.evaluate(() => window.quelbar.persist());
    // Away from the cabinet, so that nothing saves over the record meanwhile.
    const away = new URL('no-page-here', url).href;
    await page.goto(away, {waitUntil: 'load'});
    const damaged = '{"View": "classic",';
    await page.evaluate(idbRecord, 'settings.json', damaged);
    await page.goto(url, {waitUntil: 'load'});
    await page.evaluate(() => window.quelbar.ready);
    await page.waitForFunction(() => window.quelbar.running(), {timeout: 10000}).catch(() => {});
    check('damaged: the machine runs on its defaults', await page.evaluate(() => window.quelbar.running()));
    await page.evaluate(() => window.quelbar.persist());
    await page.goto(away, {waitUntil: 'load'});
    const bad = await page.evaluate(idbRecord, 'settings.json.bad');
    const now = await page.evaluate(idbRecord, 'settings.json');
    check('damaged: the record is kept aside as it was', bad === damaged, JSON.stringify(bad));
    let parsed = null;
    try {
        parsed = JSON.parse(now);
    } catch (err) { /* checked below */ }
    check('damaged: the settings saved in its place read whole', parsed !== null && typeof parsed === 'object', now);
    check('damaged: no errors in the page', errors.length === 0, errors.join('; '));
    await page.close();
}

// Rewind (Backspace held) takes the machine back, fast-forward (the key
// left of 1, held) runs it faster than the clock.
async function timeKeysRun(browser, url) {
    const {page, errors} = await open(browser, url);
    await framesAtLeast(page, 240);
    const secs = 1;
    const before = await frames(page);
    await tap(page, 'Backspace', secs * 1000);
    const back = await frames(page);
    check('rewind: held, the machine goes back', back < before - 20, `${before} to ${back} in ${secs}s`);
    const t0 = (await stats(page)).ticks, f0 = await frames(page);
    await tap(page, 'Backquote', secs * 1000);
    const t1 = (await stats(page)).ticks, f1 = await frames(page);
    check('fast-forward: held, more frames than ticks', f1 - f0 > 2 * (t1 - t0) && t1 > t0,
          `${f1 - f0} frames in ${t1 - t0} ticks`);
    check('rewind and fast-forward: no errors in the page', errors.length === 0, errors.join('; '));
    await page.close();
}

async function plainRun(browser, url) {
    const {page, errors} = await open(browser, url);
    check('plain: the machine runs', await page.evaluate(() => window.quelbar.running()));
    // The attract mode is silent; the coin's sound is not.
    await sleep(500);
    await tap(page, 'Digit5');
    let s = await stats(page);
    for (const until = Date.now() + 5000; s.peak <= 0.001 && Date.now() < until; s = await stats(page)) await sleep(200);
    check('plain: without the isolation headers the sound goes by messages', !s.isolated && s.mode === 'messages', JSON.stringify(s));
    check('plain: the worklet consumes the sound', s.played > 12000, `${s.played} frames played`);
    check('plain: the sound is not all silence', s.peak > 0.001, `peak ${s.peak}`);
    check('plain: the canvas is drawn', (await picture(page)).lit > 100);

    // A click on the landscape view's switch button, at its place in the
    // canvas's pixels wherever the page shows the canvas, opens the switches.
    await page.setViewport({width: 700, height: 700});
    await sleep(200);
    const at = await switchButton(page);
    check('plain: the switches are closed at first', !(await page.evaluate(() => window.quelbar.dips())));
    await page.mouse.click(at.x, at.y);
    await sleep(300);
    check('plain: a click on the switch button opens them', await page.evaluate(() => window.quelbar.dips()), JSON.stringify(at));
    await tap(page, 'Tab');  // closes them again
    await sleep(300);
    check('plain: Tab closes the switches', !(await page.evaluate(() => window.quelbar.dips())));


    // The screenshot key hands the player the canvas as a PNG download.
    const downloads = mkdtempSync(path.join(os.tmpdir(), 'quelbar-shots-'));
    try {
        const cdp = await page.createCDPSession();
        await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
        await page.bringToFront();
        await tap(page, 'F12');
        let files = [];
        for (const until = Date.now() + 5000; files.length === 0 && Date.now() < until; await sleep(200))
            files = readdirSync(downloads).filter((f) => f.endsWith('.png'));
        const png = files.length ? readFileSync(path.join(downloads, files[0])) : Buffer.alloc(0);
        const shown = await picture(page);
        const pngSize = png.length >= 24 ? {w: png.readUInt32BE(16), h: png.readUInt32BE(20)} : null;
        check('plain: F12 downloads the canvas as a PNG of its size', png.subarray(1, 4).toString() === 'PNG' &&
              pngSize && pngSize.w === shown.w && pngSize.h === shown.h, `${files.join(', ')} ${JSON.stringify(pngSize)}`);
    } finally {
        rmSync(downloads, {recursive: true, force: true});
    }

    // A hidden tab pauses, and the machine does not race to catch up when
    // the tab shows again.
    const other = await browser.newPage();
    await other.bringToFront();
    await sleep(300);
    const h0 = (await stats(page)).ticks;
    const hidden = await page.evaluate(() => document.hidden);
    await sleep(1500);
    const h1 = (await stats(page)).ticks;
    check('plain: a hidden tab pauses', hidden && h1 - h0 <= 2, `${h1 - h0} ticks while hidden`);
    await page.bringToFront();
    const back = Date.now();
    await sleep(500);
    const h2 = (await stats(page)).ticks;
    const secs = (Date.now() - back) / 1000;
    check('plain: back from hidden, no burst of ticks', h2 - h1 <= 60 * secs + 6 && h2 > h1, `${h2 - h1} ticks in ${secs}s`);
    await other.close();
    check('plain: no errors in the page', errors.length === 0, errors.join('; '));
    await page.close();
}

// Where the landscape view's switch button is in the page: at (53, 229) of
// the canvas, wherever the page shows the canvas.
function switchButton(page) {
    return page.evaluate(() => {
        const c = document.getElementById('screen');
        const r = c.getBoundingClientRect();
        const k = Math.min(r.width / c.width, r.height / c.height);
        return {x: r.left + (r.width - c.width * k) / 2 + 53 * k, y: r.top + (r.height - c.height * k) / 2 + 229 * k};
    });
}

// A gamepad with the standard mapping plays as the keys do: Back is the
// coin, Start starts. The page is given a made-up pad the test presses.
async function padRun(browser, url) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
        const buttons = Array.from({length: 17}, () => ({pressed: false, value: 0}));
        window.testPad = {buttons, axes: [0, 0, 0, 0], connected: true, mapping: 'standard', index: 0, id: 'test pad'};
        navigator.getGamepads = () => [window.testPad];
    });
    await page.goto(url, {waitUntil: 'load'});
    await page.evaluate(() => window.quelbar.ready);
    await page.waitForFunction(() => window.quelbar.running(), {timeout: 10000}).catch(() => {});
    const press = async (i) => {
        await page.evaluate((b) => (window.testPad.buttons[b] = {pressed: true, value: 1}), i);
        await sleep(150);
        await page.evaluate((b) => (window.testPad.buttons[b] = {pressed: false, value: 0}), i);
    };
    check('pad: no game before the coin', !(await page.evaluate(() => window.quelbar.playing())));
    await press(8);  // Back
    await sleep(500);
    await press(9);  // Start
    await page.waitForFunction(() => window.quelbar.playing(), {timeout: 5000}).catch(() => {});
    check('pad: Back and Start begin a game', await page.evaluate(() => window.quelbar.playing()));
    await page.close();
}

// Where the browser wants a gesture before sound, the page waits for one
// and says so; the first key starts the sound and the machine. Headless
// Chromium lets sound start anyway, so the page is given audio contexts
// that start suspended, as a browser's policy makes them.
async function gestureRun(browser, url) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
        const Real = window.AudioContext;
        window.AudioContext = class extends Real {
            constructor(options) {
                super(options);
                this.suspend();
            }
        };
    });
    await page.goto(url, {waitUntil: 'load'});
    await page.evaluate(() => window.quelbar.ready);
    await sleep(500);
    const notice = () => page.evaluate(() => {
        const n = document.getElementById('notice');
        return n.hidden ? '' : n.textContent;
    });
    const waiting = {running: await page.evaluate(() => window.quelbar.running()), text: await notice()};
    check('gesture: the machine waits for the first key, and says so', !waiting.running && /press a key to start/.test(waiting.text),
          JSON.stringify(waiting));
    await tap(page, 'Space');
    await page.waitForFunction(() => window.quelbar.running(), {timeout: 5000}).catch(() => {});
    const s = await stats(page);
    check('gesture: a key starts the sound and the machine', s.audio === 'running' && (await page.evaluate(() => window.quelbar.running())),
          JSON.stringify(s));
    check('gesture: the notice is gone', (await notice()) === '');
    await page.close();
}

const servers = [];
let browser;
try {
    browser = await puppeteer.launch({
        executablePath: chromium,
        headless: true,
        args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
    });
    const isolated = await serve(false);
    servers.push(isolated.proc);
    await isolatedRun(browser, isolated.url);
    await keptRun(browser, isolated.url);
    await slotRun(browser, isolated.url);
    await keptSetRun(browser, isolated.url);
    const plain = await serve(true);
    servers.push(plain.proc);
    await plainRun(browser, plain.url);
    await gestureRun(browser, plain.url);
    await padRun(browser, plain.url);
    await fullScreenRun(browser, plain.url);
    await touchRun(browser, plain.url);
    await exportRun(browser, plain.url);
    await timeKeysRun(browser, plain.url);
    await damagedRun(browser, plain.url);
} catch (err) {
    check('the checks ran to the end', false, String(err && err.stack || err));
} finally {
    if (browser) await browser.close();
    for (const p of servers) p.kill();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
