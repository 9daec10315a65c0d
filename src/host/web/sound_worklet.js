// The chip's sound for the speakers. The page posts the samples of each frame as it is
// made; they wait in a ring, and each render quantum takes what it needs and plays silence
// for what is not there. Where the browser would not run the audio context at the chip's
// own rate, the samples are resampled here, linearly.

class RetraceSound extends AudioWorkletProcessor {
    constructor(options) {
        super();
        // About 0.66 s, far more than the page's pacing lets gather.
        this.ring = new Int16Array(1 << 15);
        this.mask = this.ring.length - 1;
        // Counts of samples ever received, written and read. A full ring drops what comes,
        // so that the page, counting what it posted against what arrived, is never misled.
        this.received = 0;
        this.written = 0;
        this.read = 0;
        this.step = options.processorOptions.sourceRate / sampleRate;
        this.phase = 0;  // between ring[read] and ring[read + 1], resampling
        this.starved = 0;  // output samples played as silence for want of sound
        this.quanta = 0;
        this.port.onmessage = (event) => this.take(event.data);
    }

    take(samples) {
        this.received += samples.length;
        const count = Math.min(samples.length, this.ring.length - (this.written - this.read));
        for (let i = 0; i < count; ++i) this.ring[(this.written + i) & this.mask] = samples[i];
        this.written += count;
    }

    process(inputs, outputs) {
        const out = outputs[0][0];
        if (this.step === 1) {
            for (let i = 0; i < out.length; ++i) {
                if (this.read < this.written) {
                    out[i] = this.ring[this.read++ & this.mask] / 32768;
                } else {
                    out[i] = 0;
                    ++this.starved;
                }
            }
        } else {
            for (let i = 0; i < out.length; ++i) {
                if (this.written - this.read < 2) {
                    out[i] = 0;
                    ++this.starved;
                    continue;
                }
                const a = this.ring[this.read & this.mask];
                const b = this.ring[(this.read + 1) & this.mask];
                out[i] = (a + (b - a) * this.phase) / 32768;
                this.phase += this.step;
                const whole = Math.floor(this.phase);
                this.phase -= whole;
                this.read = Math.min(this.read + whole, this.written);
            }
        }
        // Every sixteenth quantum (about 40 ms) the page learns how far playing has got, which
        // is what paces the virtual PC.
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
