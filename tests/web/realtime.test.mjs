// The page at its real pace. Started by itself (?autostart), until a gesture it runs silent
// on the clock and asks for one;
// with sound, the worklet plays the chip's 49,716 samples a second, resampled where the
// browser will not run audio at that rate, and the virtual PC keeps to it; Esc ends the
// program with code 0 within a second. The limits are wide, for a loaded machine: a fault
// of pacing is off by far more.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { test } from 'node:test';

import { openPage, pageState, servedPageAndBrowser, strictAudio } from './support.mjs';

const kSampleRate = 49_716;

const served = servedPageAndBrowser();

// Virtual seconds and samples played per host second, over `seconds` of the page's time.
async function measure(page, seconds) {
    const sample = () => page.evaluate(() => ({
        host: performance.now() / 1000,
        virtual: window.retrace.seconds,
        ...window.retrace.sound,
    }));
    const start = await sample();
    await sleep(seconds * 1000);
    const end = await sample();
    const host = end.host - start.host;
    return {
        pace: (end.virtual - start.virtual) / host,
        rate: (end.consumed - start.consumed) / host,
        starved: (end.starved - start.starved) / host,
        queued: end.posted - end.received + end.queued,
    };
}

async function runWithSound(refuseChipRate) {
    const { page, errors } = await openPage(served.browser, `${served.server.url}?autostart`, strictAudio, refuseChipRate);
    const soundLine = () => page.$eval('#notice', (e) => e.textContent);
    await page.waitForFunction(() => document.getElementById('notice').textContent !== '', { timeout: 10_000 });
    assert.equal(await soundLine(), 'Click or press a key for sound.');
    const silent = await measure(page, 1.5);
    assert.ok(Math.abs(silent.pace - 1) < 0.15, `silent, ${silent.pace} virtual seconds a second`);
    assert.equal(silent.rate, 0);

    await page.mouse.click(10, 10);
    await page.waitForFunction(() => window.retrace.sound.consumed > 0, { timeout: 5_000 });
    assert.equal(await soundLine(), '');
    await sleep(500);  // the queue fills to its mark
    const sound = await measure(page, 3);
    const { rate } = (await pageState(page)).sound;
    console.log(`audio at ${rate} Hz: ${sound.rate.toFixed(0)} samples/s played, ` +
                `${sound.starved.toFixed(0)}/s of silence for want of sound, ${sound.queued} queued, ` +
                `${sound.pace.toFixed(4)} virtual seconds a second`);
    assert.ok(Math.abs(sound.rate / kSampleRate - 1) < 0.1, `${sound.rate} samples a second`);
    assert.ok(Math.abs(sound.pace - 1) < 0.1, `with sound, ${sound.pace} virtual seconds a second`);
    return { page, errors, rate };
}

test('real time: on the clock until a gesture, then on the sound; Esc ends it with code 0 at once', async () => {
    const { page, errors, rate } = await runWithSound(false);
    assert.equal(rate, kSampleRate);

    const pressed = Date.now();
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.retrace.runs === 1, { timeout: 5_000 });
    const took = Date.now() - pressed;
    assert.ok(took < 1000, `Esc took ${took} ms`);
    assert.equal((await pageState(page)).code, 0);
    assert.deepEqual(errors, []);
    await page.close();
});

test('with sound, each refresh of the display shows the frame of its moment, in step with what is heard', async () => {
    const { page, errors } = await runWithSound(false);
    // Every refresh for two seconds: the frame shown, and where the sound heard has got.
    const seen = await page.evaluate(() => new Promise((resolve) => {
        const seen = [];
        const end = performance.now() + 2000;
        const look = () => {
            const { frame, seconds, sound } = window.retrace;
            seen.push({ frame, seconds, heard: sound.consumed / 49716 });
            if (performance.now() < end) requestAnimationFrame(look);
            else resolve(seen);
        };
        requestAnimationFrame(look);
    }));
    const distinct = new Set(seen.map((s) => s.frame)).size;
    const steps = seen.slice(1).map((s, i) => s.frame - seen[i].frame);
    console.log(`${seen.length} refreshes, ${distinct} frames shown, steps up to ${Math.max(...steps)}`);
    // A display at 60 Hz shows 60 of the demo's 70 frames a second, one by one; a page that
    // drew only when the PC woke would show a third of them, in jumps.
    assert.ok(distinct >= 0.6 * Math.min(seen.length, 140), `${distinct} frames in ${seen.length} refreshes`);
    assert.ok(steps.filter((step) => step > 3).length <= seen.length / 10, `steps ${steps.join(' ')}`);
    // The frame shown keeps step with the sound heard (which the worklet counts 40 ms at a
    // time), not with the PC, which makes three frames at a time.
    const lead = seen.map((s) => s.seconds - s.heard).sort((a, b) => a - b);
    const spread = lead[Math.floor(0.95 * lead.length)] - lead[Math.floor(0.05 * lead.length)];
    assert.ok(spread < 0.07, `the frame shown wanders ${spread.toFixed(3)} s against the sound`);
    await page.keyboard.press('Escape');
    assert.deepEqual(errors, []);
    await page.close();
});

test('a browser that refuses the chip\'s rate gets the sound resampled, at the same pace', async () => {
    const { page, errors, rate } = await runWithSound(true);
    assert.notEqual(rate, kSampleRate);
    assert.deepEqual(errors, []);
    await page.close();
});
