// Loading a ROM set into the module, shared by the page and the node check:
// the archive goes into the module's files, the entries the module's ZIP
// reader lists as deflated are inflated here by the platform's own
// decompressor (the module has no zlib) and handed back with their packed
// bytes, and the cabinet starts on the archive. The module's reader checks
// every entry's size and CRC as on the desktop.
'use strict';

async function quelbarInflateRaw(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
}

// Resolves to '' when the cabinet runs on the set, or the problem's text,
// the desktop's words for it; a set that fails leaves the one before running.
async function quelbarLoad(Q, bytes, name, configDir, rate) {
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
        const at = Q.HEAPU32[e], packed = Q.HEAPU32[e + 1];
        const slice = bytes.subarray(at, at + packed);
        let data;
        try {
            data = await quelbarInflateRaw(slice);
        } catch (err) {
            continue;  // a corrupt entry: the reader says so, as on the desktop
        }
        const pp = copy(slice), pd = copy(data);
        Q._qb_inflated(pp, slice.length, pd, data.length);
        Q._free(pp);
        Q._free(pd);
    }
    const ok = Q.ccall('qb_start', 'number', ['string', 'string', 'number'], [path, configDir, rate]);
    return ok === 1 ? '' : Q.UTF8ToString(Q._qb_text());
}

if (typeof module !== 'undefined') module.exports = {quelbarLoad};
