// The cabinet's sound device in the page: plays interleaved stereo frames the
// page hands over, silence when none are there. With a shared buffer (the
// page served cross-origin isolated) it reads a ring the page writes; without
// one the frames come as messages. Either way it counts the frames it played
// and the loudest sample, which the page reads for its sound check.
class QuelbarOut extends AudioWorkletProcessor {
    constructor(options) {
        super();
        const o = options.processorOptions;
        this.played = 0;
        this.peak = 0;
        this.quanta = 0;
        if (o.shared) {
            // [0] frames written, [1] frames read, [2] played, [3] peak x 32768
            this.index = new Int32Array(o.shared, 0, 4);
            this.ring = new Float32Array(o.shared, 16, o.frames * 2);
            this.frames = o.frames;
        } else {
            this.queue = [];
            this.at = 0;  // in the first chunk of the queue
            this.port.onmessage = (e) => this.queue.push(e.data);
        }
    }

    process(inputs, outputs) {
        const out = outputs[0];
        const left = out[0], right = out[1] || out[0];
        const n = left.length;
        let i = 0;
        if (this.index) {
            const w = Atomics.load(this.index, 0), r = Atomics.load(this.index, 1);
            const take = Math.min(n, w - r);
            for (; i < take; i++) {
                const p = ((r + i) % this.frames) * 2;
                left[i] = this.ring[p];
                right[i] = this.ring[p + 1];
            }
            Atomics.store(this.index, 1, r + take);
        } else {
            while (i < n && this.queue.length > 0) {
                const chunk = this.queue[0];
                const take = Math.min(n - i, (chunk.length - this.at) / 2);
                for (let k = 0; k < take; k++, i++, this.at += 2) {
                    left[i] = chunk[this.at];
                    right[i] = chunk[this.at + 1];
                }
                if (this.at >= chunk.length) {
                    this.queue.shift();
                    this.at = 0;
                }
            }
        }
        for (let k = 0; k < i; k++) this.peak = Math.max(this.peak, Math.abs(left[k]), Math.abs(right[k]));
        for (let k = i; k < n; k++) left[k] = right[k] = 0;
        this.played += i;
        if (this.index) {
            Atomics.store(this.index, 2, this.played);
            Atomics.store(this.index, 3, Math.round(this.peak * 32768));
        } else if (++this.quanta % 8 === 0) {
            this.port.postMessage({played: this.played, peak: this.peak});
        }
        return true;
    }
}

registerProcessor('quelbar-out', QuelbarOut);
