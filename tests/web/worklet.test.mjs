// The audio worklet alone, rendered offline in the browser: at the chip's rate it plays the
// samples it is posted exactly and in order, then silence; at another rate it plays them
// resampled, still in step with the chip's clock; the player's left-right frames, each side
// on its own channel.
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

// What the worklet plays, at `rate`, of `blocks` of samples posted after its first quantum;
// with `channels` 2, the blocks come as left-right frames, and it plays two channels.
function render(rate, blocks, length, channels = 1) {
    return page.evaluate(async (rate, blocks, length, channels) => {
        const context = new OfflineAudioContext({ numberOfChannels: channels, length, sampleRate: rate });
        await context.audioWorklet.addModule('sound_worklet.js');
        const node = new AudioWorkletNode(context, 'retrace-sound', {
            numberOfInputs: 0,
            outputChannelCount: [channels],
            processorOptions: { sourceRate: 49716 },
        });
        node.connect(context.destination);
        // The samples arrive while rendering waits after one quantum, as they arrive from
        // the page while the context plays; the wait gives them time to get there.
        context.suspend(128 / rate).then(async () => {
            if (channels === 2) node.port.postMessage({ channels });
            for (const block of blocks) node.port.postMessage(Int16Array.from(block));
            await new Promise((resolve) => setTimeout(resolve, 100));
            context.resume();
        });
        const rendered = await context.startRendering();
        return channels === 1 ? Array.from(rendered.getChannelData(0))
            : [Array.from(rendered.getChannelData(0)), Array.from(rendered.getChannelData(1))];
    }, rate, blocks, length, channels);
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

test('left-right frames, once it is told they come so, each side on its own channel', async () => {
    const left = Array.from({ length: 1000 }, (_, i) => i * 17 - 8000);
    const right = Array.from({ length: 1000 }, (_, i) => 9000 - i * 13);
    const frames = left.flatMap((l, i) => [l, right[i]]);
    const [outLeft, outRight] = await render(49716, [frames.slice(0, 600), frames.slice(600)], 128 * 16, 2);
    assert.deepEqual(outLeft.slice(128, 1128), left.map((s) => Math.fround(s / 32768)));
    assert.deepEqual(outRight.slice(128, 1128), right.map((s) => Math.fround(s / 32768)));
    assert.deepEqual(outRight.slice(1128), new Array(outRight.length - 1128).fill(0));
});
