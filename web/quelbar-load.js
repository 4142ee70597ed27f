// Loading a ROM set into the module, shared by the page and the node check:
// the archive goes into the module's files, the entries the module's ZIP
// reader lists as deflated are inflated here by the platform's own
// decompressor (the module has no zlib) and handed back with their packed
// bytes, and the cabinet starts on the archive. The module's reader checks
// every entry's size and CRC as on the desktop.
'use strict';

// Inflates raw deflate data, stopping past limit bytes (null then): an
// entry that holds more than it declares is damaged, whatever it holds.
async function quelbarInflateRaw(bytes, limit) {
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const chunks = [];
    let n = 0;
    for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        n += value.length;
        if (n > limit) {
            await reader.cancel().catch(() => {});
            return null;
        }
        chunks.push(value);
    }
    const out = new Uint8Array(n);
    let at = 0;
    for (const c of chunks) {
        out.set(c, at);
        at += c.length;
    }
    return out;
}

// Resolves to '' when the cabinet runs on the set, or the problem's text,
// the desktop's words for it; a set that fails leaves the one before running.
// classic: start in the portrait view.
async function quelbarLoad(Q, bytes, name, configDir, rate, classic = false) {
    const copy = (b) => {
        const p = Q._malloc(Math.max(1, b.length));
        Q.HEAPU8.set(b, p);
        return p;
    };
    Q.FS.mkdirTree('/roms');
    const path = '/roms/' + name.replace(/[\/\\]/g, '_');
    Q.FS.writeFile(path, bytes);
    const n = Q.ccall('qb_list', 'number', ['string'], [path]);
    for (let i = 0; i < n; i++) {
        const e = Q._qb_entry(i) >> 2;
        const at = Q.HEAPU32[e], packed = Q.HEAPU32[e + 1], size = Q.HEAPU32[e + 2];
        const slice = bytes.subarray(at, at + packed);
        let data = null;
        try {
            data = await quelbarInflateRaw(slice, size);
        } catch (err) { /* corrupt */ }
        // A corrupt entry, or one with more than it declares, is handed
        // nothing: the reader then says so, as on the desktop.
        if (data === null) continue;
        const pp = copy(slice), pd = copy(data);
        Q._qb_inflated(pp, slice.length, pd, data.length);
        Q._free(pp);
        Q._free(pd);
    }
    const ok = Q.ccall('qb_start', 'number', ['string', 'string', 'number', 'number'],
                       [path, configDir, rate, classic ? 1 : 0]);
    return ok === 1 ? '' : Q.UTF8ToString(Q._qb_text());
}

if (typeof module !== 'undefined') module.exports = {quelbarLoad};
