// The page's figures, measured in headless Chromium: its weight (raw and
// gzipped), the time to its first picture, the machine's speed inside it
// (the runner's --bench, run in the page), the tab's CPU use while a game
// plays, and a picture of the page on a phone-sized screen.
//
//   node bench/web/page_figures.mjs [BUILD_WEB_DIR [PHONE_PNG]]
//
// Needs make web, Chromium and tests/web's packages (npm ci there).
import {spawn} from 'node:child_process';
import {readFileSync, readdirSync} from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import readline from 'node:readline';
import {fileURLToPath} from 'node:url';
import {gzipSync} from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '../..');
const buildWeb = path.resolve(process.argv[2] || path.join(root, 'build-web'));
const phonePNG = path.resolve(process.argv[3] || 'page-phone.png');
const puppeteer = createRequire(path.join(root, 'tests/web/package.json'))('puppeteer-core');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
let total = 0, totalGz = 0;
for (const f of ['quelbar.wasm', 'quelbar.js', 'quelbar-page.js', 'quelbar-load.js', 'audio-worklet.js', 'index.html']) {
    const bytes = readFileSync(path.join(buildWeb, f));
    const gz = gzipSync(bytes).length;
    total += bytes.length;
    totalGz += gz;
    console.log(`${f}: ${kb(bytes.length)}, ${kb(gz)} gzipped`);
}
console.log(`the page without the ROM set: ${kb(total)}, ${kb(totalGz)} gzipped`);

// The CPU time, in seconds, of the browser's processes: the browser's own
// and its children's, from /proc.
function cpuSeconds(pid) {
    const tick = 100;  // the kernel's clock ticks a second on Linux
    let sum = 0;
    const kids = (p) => {
        try {
            return readFileSync(`/proc/${p}/task/${p}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
        } catch (err) {
            return [];
        }
    };
    const walk = (p) => {
        try {
            const f = readFileSync(`/proc/${p}/stat`, 'utf8').split(') ')[1].split(' ');
            sum += (Number(f[11]) + Number(f[12])) / tick;  // utime, stime
        } catch (err) { /* gone */ }
        for (const k of kids(p)) walk(k);
    };
    walk(pid);
    return sum;
}

const proc = spawn('python3', [path.join(root, 'web/serve.py'), '--dir', buildWeb, '--port', '0'],
                   {stdio: ['ignore', 'pipe', 'inherit']});
const url = await new Promise((resolve) => readline.createInterface({input: proc.stdout}).once('line', resolve));
const browser = await puppeteer.launch({
    executablePath: process.env.QUELBAR_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
});
try {
    const page = await browser.newPage();
    await page.setViewport({width: 1280, height: 800});
    await page.goto(url, {waitUntil: 'load'});
    await page.waitForFunction(() => window.quelbar.stats().firstPicture > 0, {timeout: 20000});
    const s = await page.evaluate(() => window.quelbar.stats());
    console.log(`first picture: ${s.firstPicture.toFixed(0)} ms after the page began to load (served from 127.0.0.1)`);

    // A game: coin, start, then moves and shots for the measured time.
    const tap = async (code, ms = 100) => {
        await page.keyboard.down(code);
        await sleep(ms);
        await page.keyboard.up(code);
    };
    await tap('Digit5');
    await sleep(300);
    await tap('Digit1');
    await sleep(1000);
    const secs = 10;
    const pid = browser.process().pid;
    const c0 = cpuSeconds(pid), t0 = Date.now(), k0 = (await page.evaluate(() => window.quelbar.stats())).ticks;
    for (let i = 0; Date.now() - t0 < secs * 1000; i++) {
        const move = i % 4 < 2 ? 'ArrowLeft' : 'ArrowRight';
        await page.keyboard.down(move);
        await tap('KeyZ', 60);
        await sleep(300);
        await page.keyboard.up(move);
        await sleep(100);
    }
    const wall = (Date.now() - t0) / 1000, c1 = cpuSeconds(pid);
    const k1 = (await page.evaluate(() => window.quelbar.stats())).ticks;
    console.log(`while playing: ${(100 * (c1 - c0) / wall).toFixed(0)} % of one core for all of the browser's ` +
                `processes (headless, software drawing), ${((k1 - k0) / wall).toFixed(1)} ticks a second`);

    console.log('the machine inside the page (the runner\'s --bench):');
    console.log((await page.evaluate(() => window.quelbar.bench(2400))).trimEnd());
    await page.close();

    // A phone held upright: the portrait view, the touch controls.
    const phone = await browser.newPage();
    await phone.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
    await phone.goto(url, {waitUntil: 'load'});
    await phone.waitForFunction(() => window.quelbar.stats().firstPicture > 0, {timeout: 20000});
    await sleep(3000);
    await phone.screenshot({path: phonePNG});
    const view = await phone.evaluate(() => window.quelbar.view());
    console.log(`phone (390x844, touch): ${view === 1 ? 'portrait' : 'landscape'} view; picture in ${phonePNG}`);
} finally {
    await browser.close();
    proc.kill();
}
