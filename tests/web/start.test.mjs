// The page as a new visitor meets it: a start screen with the demo's title, a still of its
// picture and one Start control, whose gesture starts the run and its sound together, so
// that the worklet's first samples are the recorder's first and no key of the gesture
// reaches the program; loading shown, and every failure said in a sentence on the page.
import assert from 'node:assert/strict';
import { readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';

import { openPage, pageState, record, servePage, servedPageAndBrowser, strictAudio, wavSamples,
         webDir, withTemporaryDirectory } from './support.mjs';

const served = servedPageAndBrowser();

const kCompared = 49_716;  // the first second of sound

// A strict browser, and every block of samples the page posts to the worklet, kept.
function listening() {
    window.posted = [];
    const post = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function (data, ...rest) {
        if (data instanceof Int16Array && window.posted.length < 200) window.posted.push(Array.from(data));
        return post.call(this, data, ...rest);
    };
}

function visible(page, selector) {
    return page.$eval(selector, (e) => !e.hidden && e.getClientRects().length > 0);
}

test('the start screen waits for its one gesture, which starts the song from its first sample', async () => {
    const expected = await withTemporaryDirectory(async (dir) => {
        await record(['--seconds', '2', '--wav', join(dir, 'a.wav')]);
        return wavSamples(await readFile(join(dir, 'a.wav')));
    });
    const { page, errors } = await openPage(served.browser, served.server.url, new Function(`(${strictAudio})(false); (${listening})();`));
    await page.waitForFunction(() => window.retrace.frame >= 0, { timeout: 20_000 });
    assert.equal(await page.$eval('#start h1', (e) => e.textContent), 'retrace');
    assert.ok(await visible(page, '#start-button'));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'start-button');
    const still = await pageState(page);
    assert.ok(still.frame > 300, `a still of the picture, frame ${still.frame}`);
    assert.equal(still.running, false);

    // Esc, or any key but the gesture's, neither starts the run nor reaches it.
    await page.keyboard.press('Escape');
    await page.keyboard.press('KeyA');
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal((await pageState(page)).phase, 'start');

    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => window.posted.flat().length >= n, { timeout: 20_000 }, kCompared);
    const posted = (await page.evaluate(() => window.posted)).flat().slice(0, kCompared);
    const first = Array.from({ length: kCompared }, (_, i) => expected.readInt16LE(2 * i));
    assert.deepEqual(posted, first, 'the worklet is given the recorder\'s first second');
    const state = await pageState(page);
    assert.equal(state.running, true);
    assert.equal(state.sound.state, 'running');
    assert.ok(await page.$eval('#start', (e) => e.hidden));
    assert.deepEqual(errors, []);
    await page.close();
});

test('?autostart skips the start screen, but never with prefers-reduced-motion', async () => {
    for (const [motion, starts] of [['no-preference', true], ['reduce', false]]) {
        const page = await served.browser.newPage();
        await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: motion }]);
        await page.goto(`${served.server.url}?autostart`);
        await page.waitForFunction(() => window.retrace.frame >= 0, { timeout: 20_000 });
        await new Promise((resolve) => setTimeout(resolve, 500));
        assert.equal((await pageState(page)).running, starts, motion);
        assert.equal(await visible(page, '#start-button'), !starts, motion);
        await page.close();
    }
});

test('the loading is shown in bytes of the module\'s size', async () => {
    const { page } = await openPage(served.browser, served.server.url);
    await page.waitForFunction(() => window.retrace.frame >= 0, { timeout: 20_000 });
    const progress = await page.$eval('#loading', (e) => ({ value: e.value, max: e.max, text: e.getAttribute('aria-valuetext') }));
    const size = (await stat(join(webDir, 'retrace.wasm'))).size;
    assert.equal(progress.max, size);
    assert.equal(progress.value, size);
    assert.equal(progress.text, `${Math.round(size / 1024)} of ${Math.round(size / 1024)} kB`);
    await page.close();
});

test('the Start control takes no press before the page\'s script can hear it', async () => {
    const page = await served.browser.newPage();
    await page.setRequestInterception(true);
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    page.on('request', async (request) => {
        if (request.url().endsWith('/page.js')) await held;
        await request.continue();
    });
    // The page's own scripts wait for page.js: the control is there, and not yet heard.
    const loaded = page.goto(served.server.url);
    await page.waitForSelector('#start-button', { timeout: 20_000 });
    assert.equal(await page.$eval('#start-button', (e) => e.disabled), true, 'shown before its script runs');
    release();
    await loaded;
    await page.waitForFunction(() => window.retrace?.phase === 'start', { timeout: 20_000 });
    assert.equal(await page.$eval('#start-button', (e) => e.disabled), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'start-button');
    await page.close();
});

test('a failure is said on the page in a sentence', async () => {
    const missing = await servePage({ '/retrace.wasm': 404 });
    const cases = [
        { what: 'the module missing', url: missing.url, prepare: null,
          sentence: 'The demo could not be loaded: retrace.wasm answered 404 Not Found.' },
        { what: 'no WebAssembly', url: served.server.url, prepare: () => { delete window.WebAssembly; },
          sentence: 'This browser cannot run WebAssembly, which the demo needs.' },
    ];
    try {
        for (const c of cases) {
            const page = await served.browser.newPage();
            if (c.prepare) await page.evaluateOnNewDocument(c.prepare);
            await page.goto(c.url);
            await page.waitForFunction(() => window.retrace.failure !== null, { timeout: 20_000 });
            assert.equal(await page.$eval('#failure', (e) => (e.hidden ? '' : e.textContent)), c.sentence, c.what);
            assert.equal(await page.$eval('#failure', (e) => e.getAttribute('role')), 'alert');
            assert.equal(await visible(page, '#start-button'), false, c.what);
            await page.close();
        }
    } finally {
        await missing.close();
    }
});

test('without AudioWorklet the demo runs silent on the clock, and says so', async () => {
    const { page, errors } = await openPage(served.browser, served.server.url, () => { delete window.AudioWorkletNode; });
    await page.waitForFunction(() => window.retrace.frame >= 0, { timeout: 20_000 });
    await page.click('#start-button');
    await page.waitForFunction(() => window.retrace.running, { timeout: 10_000 });
    assert.equal(await page.$eval('#notice', (e) => e.textContent), 'This browser has no AudioWorklet: the demo runs without sound.');
    const t0 = await page.evaluate(() => ({ virtual: window.retrace.seconds, host: performance.now() }));
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const t1 = await page.evaluate(() => ({ virtual: window.retrace.seconds, host: performance.now() }));
    const pace = (t1.virtual - t0.virtual) / ((t1.host - t0.host) / 1000);
    assert.ok(Math.abs(pace - 1) < 0.2, `${pace} virtual seconds a second`);
    assert.deepEqual(errors, []);
    await page.close();
});

test('a worklet that will not load leaves the demo silent on the clock, and says so', async () => {
    const missing = await servePage({ '/sound_worklet.js': 404 });
    try {
        const { page, errors } = await openPage(served.browser, missing.url);
        await page.waitForFunction(() => window.retrace.frame >= 0, { timeout: 20_000 });
        await page.click('#start-button');
        await page.waitForFunction(() => window.retrace.running, { timeout: 10_000 });
        assert.equal(await page.$eval('#notice', (e) => e.textContent), 'The sound could not start: the demo runs without sound.');
        await page.waitForFunction((f) => window.retrace.frame > f + 35, { timeout: 5_000 }, (await pageState(page)).frame);
        assert.ok(errors.some((e) => /no sound/.test(e)), 'the cause on the console');
        await page.close();
    } finally {
        await missing.close();
    }
});

test('for everyone: a line that says what this is and its keys, the message in the picture\'s description, a favicon in its colours', async () => {
    const { page } = await openPage(served.browser, served.server.url);
    await page.waitForFunction(() => window.retrace.frame >= 0, { timeout: 20_000 });
    assert.match(await page.$eval('#about', (e) => e.textContent), /Esc.*Pause.*M /);
    const label = await page.$eval('#screen', (e) => e.getAttribute('aria-label'));
    assert.match(label, /retrace - a cube - a song - a page/, 'the message the program types');
    const icon = await page.$eval('link[rel=icon]', (e) => e.href);
    assert.match(icon, /^data:image\/png;base64,/);
    // The picture's middle, in a few of the 16 colours the frame shows.
    const colours = await page.evaluate(async (href) => {
        const image = await createImageBitmap(await (await fetch(href)).blob());
        const canvas = new OffscreenCanvas(image.width, image.height).getContext('2d');
        canvas.drawImage(image, 0, 0);
        const pixels = canvas.getImageData(0, 0, image.width, image.height).data;
        const seen = new Set();
        for (let i = 0; i < pixels.length; i += 4) seen.add(`${pixels[i]},${pixels[i + 1]},${pixels[i + 2]}`);
        return seen.size;
    }, icon);
    assert.ok(colours >= 2 && colours <= 16, `${colours} colours`);
    await page.close();
});
