// The audio worklet alone, rendered offline in the browser: at the chip's rate it plays the
// samples it is posted exactly and in order, then silence; at another rate it plays them
// resampled, still in step with the chip's clock.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser, openPage, servePage } from './support.mjs';

let server, browser, page;
before(async () => {
    server = await servePage();
    browser = await launchBrowser();
    // A page of the folder, for its origin; its own run plays no part.
    ({ page } = await openPage(browser, `${server.url}?unpaced&esc=0`));
});
after(async () => {
    await browser?.close();
    await server?.close();
});

// What the worklet plays, at `rate`, of `blocks` of samples posted after its first quantum.
function render(rate, blocks, length) {
    return page.evaluate(async (rate, blocks, length) => {
        const context = new OfflineAudioContext({ numberOfChannels: 1, length, sampleRate: rate });
        await context.audioWorklet.addModule('sound_worklet.js');
        const node = new AudioWorkletNode(context, 'retrace-sound', {
            numberOfInputs: 0,
            outputChannelCount: [1],
            processorOptions: { sourceRate: 49716 },
        });
        node.connect(context.destination);
        // The samples arrive while rendering waits after one quantum, as they arrive from
        // the page while the context plays; the wait gives them time to get there.
        context.suspend(128 / rate).then(async () => {
            for (const block of blocks) node.port.postMessage(Int16Array.from(block));
            await new Promise((resolve) => setTimeout(resolve, 100));
            context.resume();
        });
        return Array.from((await context.startRendering()).getChannelData(0));
    }, rate, blocks, length);
}

test('at the chip\'s rate, the samples as they came, each over 32,768, then silence', async () => {
    const samples = Array.from({ length: 3000 }, (_, i) => ((i * 7919) % 65536) - 32768);
    const blocks = [samples.slice(0, 709), samples.slice(709, 1418), samples.slice(1418)];
    const out = await render(49716, blocks, 128 * 32);
    assert.deepEqual(out.slice(0, 128), new Array(128).fill(0));
    assert.deepEqual(out.slice(128, 128 + samples.length), samples.map((s) => Math.fround(s / 32768)));
    assert.deepEqual(out.slice(128 + samples.length), new Array(out.length - 128 - samples.length).fill(0));
});

test('at 44,100 Hz, a ramp comes out a ramp at the chip\'s pace', async () => {
    const ramp = Array.from({ length: 4000 }, (_, i) => i * 8);
    const out = await render(44100, [ramp], 128 * 32);
    const played = out.slice(128, 128 + 3500);
    const step = 49716 / 44100;
    played.forEach((v, k) => {
        assert.ok(Math.abs(v * 32768 - 8 * k * step) < 0.01, `output ${k}: ${v * 32768}, not ${8 * k * step}`);
    });
});
