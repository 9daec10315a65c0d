// The chip's sound for the speakers. The page posts the samples of each frame as it is
// made; they wait in a ring, and each render quantum takes what it needs and plays silence
// for what is not there. Where the browser would not run the audio context at the chip's
// own rate, the samples are resampled here, linearly. The demo's sound is one channel; the
// player's, left and right, says so first ({ channels: 2 }), and what follows comes as
// frames of two samples. Every count is of frames; each output channel plays its own side,
// or the one side there is.

class RetraceSound extends AudioWorkletProcessor {
    constructor(options) {
        super();
        // About 0.66 s of frames, far more than the page's pacing lets gather.
        this.frames = 1 << 15;
        this.ring = new Int16Array(2 * this.frames);  // each frame left then right
        this.mask = this.frames - 1;
        this.channels = 1;  // of the frames posted
        // Counts of frames ever received, written and read. A full ring drops what comes,
        // so that the page, counting what it posted against what arrived, is never misled.
        this.received = 0;
        this.written = 0;
        this.read = 0;
        this.step = options.processorOptions.sourceRate / sampleRate;
        this.phase = 0;  // between frame read and read + 1, resampling
        this.starved = 0;  // output frames played as silence for want of sound
        this.quanta = 0;
        this.port.onmessage = (event) => this.take(event.data);
    }

    take(samples) {
        if (!(samples instanceof Int16Array)) {
            this.channels = samples.channels;
            return;
        }
        const stride = this.channels;
        const frames = samples.length / stride;
        this.received += frames;
        const count = Math.min(frames, this.frames - (this.written - this.read));
        for (let i = 0; i < count; ++i) {
            const at = 2 * ((this.written + i) & this.mask);
            this.ring[at] = samples[stride * i];
            this.ring[at + 1] = samples[stride * i + stride - 1];
        }
        this.written += count;
    }

    process(inputs, outputs) {
        const out = outputs[0];
        const length = out[0].length;
        const sides = out.map((_, k) => Math.min(k, 1));
        if (this.step === 1) {
            for (let i = 0; i < length; ++i) {
                if (this.read < this.written) {
                    const at = 2 * (this.read++ & this.mask);
                    for (let k = 0; k < out.length; ++k) out[k][i] = this.ring[at + sides[k]] / 32768;
                } else {
                    for (const channel of out) channel[i] = 0;
                    ++this.starved;
                }
            }
        } else {
            for (let i = 0; i < length; ++i) {
                if (this.written - this.read < 2) {
                    for (const channel of out) channel[i] = 0;
                    ++this.starved;
                    continue;
                }
                const a = 2 * (this.read & this.mask);
                const b = 2 * ((this.read + 1) & this.mask);
                for (let k = 0; k < out.length; ++k) {
                    const from = this.ring[a + sides[k]], to = this.ring[b + sides[k]];
                    out[k][i] = (from + (to - from) * this.phase) / 32768;
                }
                this.phase += this.step;
                const whole = Math.floor(this.phase);
                this.phase -= whole;
                this.read = Math.min(this.read + whole, this.written);
            }
        }
        // Every sixteenth quantum (about 40 ms) the page learns how far playing has got, which
        // is what paces the run.
        if (++this.quanta % 16 === 0) {
            this.port.postMessage({
                received: this.received,
                queued: this.written - this.read,
                consumed: this.read,
                starved: this.starved,
            });
        }
        return true;
    }
}

registerProcessor('retrace-sound', RetraceSound);
