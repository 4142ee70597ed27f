// The identity check under node: the page's module, loaded as the page
// loads it (web/quelbar-load.js), runs every golden script synchronously
// and must give the golden results.
//
//   node golden_node.mjs BUILD_WEB_DIR GOLDEN_DIR
//
// Exits 77 (skipped) without the demo set beside the module (make web
// copies it), unless CI=true.
import {existsSync, readFileSync, readdirSync} from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';

const [buildWeb, goldenDir] = process.argv.slice(2).map((p) => path.resolve(p));
const demo = path.join(buildWeb, 'quelbar-demo.zip');
if (!existsSync(demo)) {
    console.log(`no demo set in ${buildWeb} (make web)`);
    process.exit(process.env.CI === 'true' ? 1 : 77);
}
const require = createRequire(import.meta.url);
const createQuelbar = require(path.join(buildWeb, 'quelbar.js'));
const {quelbarLoad} = require(path.join(buildWeb, 'quelbar-load.js'));

let passed = 0, failed = 0;
function check(name, ok, detail = '') {
    if (ok) passed++;
    else failed++;
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}

// The binary handed over: node's fetch takes no file paths.
const Q = await createQuelbar({wasmBinary: readFileSync(path.join(buildWeb, 'quelbar.wasm'))});
Q.FS.mkdirTree('/quelbar');
const problem = await quelbarLoad(Q, new Uint8Array(readFileSync(demo)), 'quelbar-demo.zip', '/quelbar', 48000);
check('the demo set loads', problem === '', problem);
const scripts = readdirSync(goldenDir).filter((f) => f.endsWith('.script')).sort();
check('golden scripts found', scripts.length > 0, goldenDir);
Q.FS.mkdirTree('/golden');
for (const s of scripts) {
    const name = s.replace(/\.script$/, '');
    Q.FS.writeFile('/golden/run.script', readFileSync(path.join(goldenDir, s)));
    Q.FS.writeFile('/golden/run.expected', readFileSync(path.join(goldenDir, name + '.expected')));
    const t = Date.now();
    const ok = Q.ccall('qb_golden', 'number', ['string', 'string'], ['/golden/run.script', '/golden/run.expected']);
    console.log(`golden ${name}: ${Date.now() - t} ms`);
    check(`golden ${name}: the module gives the expected pictures and sound`, ok === 1, Q.UTF8ToString(Q._qb_text()));
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
