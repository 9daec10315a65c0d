// The inspector on the page: its panel is the recorder's --inspect panel pixel for pixel,
// beside the picture (below it on a narrow page); F1 and the bar's control go from no panel
// to its live page, to its registers and back; the number row mutes, solos and hears the
// chip's channels again, the panel and the page saying which.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { test } from 'node:test';

import { differingPngs, downloaded, openPage, pageState, record, servedPageAndBrowser, stoodStill, strictAudio,
         withTemporaryDirectory } from './support.mjs';

const served = servedPageAndBrowser();

// The stage is the tab's whole height without the line under the picture.
const hideAbout = () => {
    document.addEventListener('DOMContentLoaded', () => { document.getElementById('about').hidden = true; });
};

// How many of the panel's 480,000 pixels differ from the right part of an --inspect
// screenshot, where the panel is at twice its size, decoded by the browser through its
// palette; the canvas holds the panel's own pixels, which the browser shows pixelated.
function differingFromScreenshot(page, png) {
    return page.evaluate(async (base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                               { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
        const reference = new OffscreenCanvas(1600, 1200).getContext('2d');
        reference.drawImage(bitmap, -1600, 0);
        const expected = reference.getImageData(0, 0, 1600, 1200).data;
        const panel = document.getElementById('panel');
        if (panel.width !== 800 || panel.height !== 600) return `a panel of ${panel.width} x ${panel.height}`;
        const shown = panel.getContext('2d').getImageData(0, 0, 800, 600).data;
        let differing = 0;
        for (let y = 0; y < 600; ++y) {
            for (let x = 0; x < 800; ++x) {
                const s = 4 * (y * 800 + x);
                for (const [dx, dy] of [[0, 0], [1, 1]]) {
                    const e = 4 * ((2 * y + dy) * 1600 + 2 * x + dx);
                    if (shown[s] !== expected[e] || shown[s + 1] !== expected[e + 1] || shown[s + 2] !== expected[e + 2]) {
                        ++differing;
                        break;
                    }
                }
            }
        }
        return differing;
    }, png.toString('base64'));
}

test('the panel beside the last frame is the recorder\'s --inspect panel, pixel for pixel', async () => {
    const { page, errors } = await openPage(served.browser, `${served.server.url}?unpaced&esc=3&inspect`, hideAbout);
    // Twice the panel's size fits beside the picture: the recorder's scale.
    await page.setViewport({ width: 3200, height: 1200, deviceScaleFactor: 1 });
    await page.waitForFunction(() => window.retrace.runs === 1 && window.retrace.inspector.drawn > 0, { timeout: 60_000 });
    const { seconds, frame } = await pageState(page);
    await withTemporaryDirectory(async (dir) => {
        const shot = join(dir, 'inspected.png');
        // The first retrace after the time asked for is the page's last frame.
        await record(['--inspect', '--seconds', '4', '--screenshot', `${(seconds - 0.007).toFixed(6)}:${shot}`]);
        const png = await readFile(shot);
        assert.equal(await differingFromScreenshot(page, png), 0, `frame ${frame}`);
        // And on the screen, as the browser shows the canvas at twice its size: the same
        // 1,600 x 1,200 pixels as the recorder's.
        await page.evaluate(() => { document.getElementById('ended').hidden = true; });
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        const screen = await page.screenshot({ encoding: 'base64', clip: { x: 1600, y: 0, width: 1600, height: 1200 } });
        const differing = await page.evaluate(async (a, b) => {
            const decode = async (base64, x) => {
                const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
                const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
                const canvas = new OffscreenCanvas(1600, 1200).getContext('2d');
                canvas.drawImage(image, -x, 0);
                return canvas.getImageData(0, 0, 1600, 1200).data;
            };
            const [shown, expected] = [await decode(a, 0), await decode(b, 1600)];
            let count = 0;
            for (let i = 0; i < shown.length; i += 4) {
                if (shown[i] !== expected[i] || shown[i + 1] !== expected[i + 1] || shown[i + 2] !== expected[i + 2]) ++count;
            }
            return count;
        }, screen, png.toString('base64'));
        assert.equal(differing, 0, 'the panel on the screen');
    });
    const [screen, panel] = await page.evaluate(() => ['screen', 'panel'].map((id) => {
        const box = document.getElementById(id).getBoundingClientRect();
        return [box.left, box.top, box.width, box.height];
    }));
    assert.deepEqual(panel, [1600, 0, 1600, 1200], 'the panel on the right, at twice its size');
    assert.equal(await page.$eval('#panel', (e) => getComputedStyle(e).imageRendering), 'pixelated');
    assert.deepEqual(screen, [0, 0, 1600, 1200], 'the picture in what is left');
    assert.deepEqual(errors, []);
    await page.close();
});

// A page started with its Start control, the demo running with sound.
async function started(viewport, query = '') {
    const opened = await openPage(served.browser, `${served.server.url}${query}`, new Function(`(${strictAudio})(false); (${hideAbout})();`));
    await opened.page.setViewport(viewport);
    await opened.page.waitForFunction(() => window.retrace.frame >= 0, { timeout: 20_000 });
    await opened.page.click('#start-button');
    await opened.page.waitForFunction(() => window.retrace.running && window.retrace.sound.consumed > 0,
                                      { timeout: 20_000 });
    return opened;
}

const boxOf = (page, id) => page.$eval(`#${id}`, (e) => (e.hidden ? null : (({ left, top, width, height }) =>
    ({ left, top, width, height }))(e.getBoundingClientRect())));

// The panel's pixels in the ink of muted channels.
const mutedInk = (page) => page.$eval('#panel', (canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let count = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] === 255 && data[i + 1] === 72 && data[i + 2] === 72) ++count;
    return count;
});

// The panel's pixels, for telling its pages apart.
const panelDigest = (page) => page.$eval('#panel', (canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let hash = 0;
    for (let i = 0; i < data.length; i += 4) hash = (hash * 31 + data[i] + (data[i + 1] << 8) + (data[i + 2] << 16)) | 0;
    return hash;
});

test('F1 and the Inspector control: the live page, the registers, then none; below the picture on a narrow page', async () => {
    const { page, errors } = await started({ width: 1600, height: 900 });
    const alone = await boxOf(page, 'screen');
    assert.equal(await boxOf(page, 'panel'), null);

    await page.keyboard.press('F1');
    await page.waitForFunction(() => window.retrace.inspector.drawn > 5, { timeout: 10_000 });
    let state = await pageState(page);
    assert.deepEqual([state.inspector.shown, state.inspector.page], [true, 'live']);
    const panel = await boxOf(page, 'panel');
    const beside = await boxOf(page, 'screen');
    assert.deepEqual(panel, { left: 800, top: 150, width: 800, height: 600 }, 'at its own size on the right');
    assert.ok(beside.width < alone.width && beside.left + beside.width <= panel.left, 'the picture to its left');
    assert.equal(state.running, true);
    await page.keyboard.press('Pause');
    await stoodStill(page);
    const live = await panelDigest(page);

    await page.keyboard.press('F1');
    assert.equal((await pageState(page)).inspector.page, 'registers');
    assert.notEqual(await panelDigest(page), live, 'the registers, drawn at once though paused');
    await page.keyboard.press('Pause');

    await page.keyboard.press('F1');
    state = await pageState(page);
    assert.equal(state.inspector.shown, false);
    assert.equal(await boxOf(page, 'panel'), null);
    assert.deepEqual(await boxOf(page, 'screen'), alone, 'the picture as it was');

    // The control goes the same way, and says what it does next.
    await page.mouse.move(400, 300);
    const control = () => page.$eval('#inspect', (e) => [e.textContent, e.getAttribute('aria-pressed')]);
    assert.deepEqual(await control(), ['Inspector', 'false']);
    await page.click('#inspect');
    assert.deepEqual(await control(), ['Registers', 'true']);
    await page.click('#inspect');
    assert.deepEqual(await control(), ['Hide inspector', 'true']);
    assert.equal((await pageState(page)).inspector.page, 'registers');
    await page.click('#inspect');
    assert.deepEqual(await control(), ['Inspector', 'false']);

    // A tall, narrow page: the panel goes below, where it leaves the picture larger.
    await page.click('#inspect');
    await page.setViewport({ width: 800, height: 1400 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const below = await boxOf(page, 'panel');
    const above = await boxOf(page, 'screen');
    assert.equal(below.width, 800);
    assert.ok(above.top + above.height <= below.top, `the picture above it: ${JSON.stringify([above, below])}`);
    assert.deepEqual(errors, []);
    await page.close();
});

test('1-9 mute a channel, Shift hears it alone, 0 hears them all: the panel, the title and the page say which', async () => {
    const { page, errors } = await started({ width: 1600, height: 900 });
    const said = () => page.evaluate(() => [window.retrace.channels, document.getElementById('channels').hidden
        ? '' : document.getElementById('channels').textContent, document.title]);
    await page.keyboard.press('Digit3');
    await page.keyboard.press('Digit5');
    await page.waitForFunction(() => !document.getElementById('channels').hidden, { timeout: 10_000 });
    assert.deepEqual(await said(), [0b10100, 'muted 3 5', 'retrace: a cube, a song and a message (muted 3 5)']);
    await page.keyboard.press('Digit3');
    assert.deepEqual((await said()).slice(0, 2), [0b10000, 'muted 5']);
    await page.keyboard.down('Shift');
    await page.keyboard.press('Digit2');
    await page.keyboard.up('Shift');
    assert.deepEqual((await said()).slice(0, 2), [0x1ff & ~0b10, 'solo 2']);

    // The panel says so too, in the ink of muted channels, which it uses for nothing else.
    await page.keyboard.press('F1');
    await page.waitForFunction(() => window.retrace.inspector.drawn > 5, { timeout: 10_000 });
    assert.ok(await mutedInk(page) > 0, 'the panel tells of the solo');
    await page.keyboard.press('Digit0');
    assert.deepEqual(await said(), [0, '', 'retrace: a cube, a song and a message']);
    const drawn = (await pageState(page)).inspector.drawn;
    await page.waitForFunction((n) => window.retrace.inspector.drawn > n + 20, { timeout: 10_000 }, drawn);
    assert.equal(await mutedInk(page), 0, 'and, all heard, of none');
    assert.equal((await pageState(page)).running, true, 'no number reached the program');
    assert.deepEqual(errors, []);
    await page.close();
});

test('paused with the panel shown, the Screenshot is the recorder\'s --inspect screenshot of the frame shown', async () => {
    await withTemporaryDirectory(async (dir) => {
        // Shown from the start, as the recorder's is, so that its rates count the same frames.
        const { page, errors } = await started({ width: 1600, height: 900 }, '?inspect');
        await sleep(1500);
        await page.keyboard.press('Pause');
        await stoodStill(page);
        const { frame, seconds } = await pageState(page);
        await page.mouse.move(400, 300);
        const shot = await downloaded(page, dir, () => page.click('#screenshot'));
        const reference = join(dir, 'reference.png');
        await record(['--inspect', '--seconds', String(seconds + 0.1), '--screenshot', `${seconds - 0.001}:${reference}`]);
        const differing = await differingPngs(page, shot.bytes, await readFile(reference));
        assert.equal(differing, 0, `frame ${frame}`);
        assert.deepEqual(errors, []);
        await page.close();
    });
});
