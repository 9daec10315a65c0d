// The page unpaced, with Esc pressed at a clock time: it shows the recorder's frames pixel
// for pixel, ends with code 0, fetches nothing from elsewhere, and starts again as a new
// run of the program in the same page. It lays its picture out as the window does: the
// canvas fills the largest 4:3 rectangle of the tab, centred, and holds the frame scaled by
// whole numbers to at least that size, following the tab as it is resized, in CSS pixels
// at any pixel ratio.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { differingPixels, openPage, pageState, recordersLastFrame, servedPageAndBrowser,
         withTemporaryDirectory } from './support.mjs';

const kEscapeAt = 3;

const served = servedPageAndBrowser();


test('unpaced, the page shows the frames the recorder writes and ends with code 0, run after run', async () => {
    const expected = await withTemporaryDirectory((dir) => recordersLastFrame(dir, kEscapeAt));
    const { page, errors, requests } = await openPage(served.browser, `${served.server.url}?unpaced&esc=${kEscapeAt}`);
    await page.waitForFunction(() => window.retrace.runs === 1, { timeout: 60_000 });
    let state = await pageState(page);
    assert.equal(state.code, 0);
    assert.equal(state.frame, expected.number, 'the last frame shown before the end');
    assert.equal(await differingPixels(page, expected.png), 0);
    assert.equal(await page.$eval('#ended-text', (e) => e.textContent), 'The demo has ended');
    const said = await page.evaluate(() => window.retrace.speed);
    assert.ok(said > 1, `the page says its speed: ${said}x`);

    // Start again: the same page, a new run of the program from its loading.
    await page.evaluate(() => { window.sameDocument = true; });
    await page.click('#again');
    await page.waitForFunction(() => window.retrace.runs === 2, { timeout: 60_000 });
    state = await pageState(page);
    assert.equal(await page.evaluate(() => window.sameDocument), true, 'not a reload');
    assert.equal(state.code, 0);
    assert.equal(state.frame, expected.number);
    assert.equal(await differingPixels(page, expected.png), 0);

    assert.deepEqual(errors, []);
    // Every request went to the page's own server and was answered, a favicon's too if any.
    assert.ok(requests.some((r) => r.url.endsWith('/retrace.wasm')), 'the requests are seen');
    assert.deepEqual(requests.filter((r) => !r.url.startsWith(served.server.url) || r.status !== 200), []);
    await page.close();
});

// The stage is the tab's whole height without the line under the picture.
const hideAbout = () => {
    document.addEventListener('DOMContentLoaded', () => { document.getElementById('about').hidden = true; });
};

test('the canvas takes the window\'s rectangle at every size of the tab, with either renderer', async () => {
    for (const renderer of ['2d', 'webgl2']) {
        const { page, errors } = await openPage(served.browser, `${served.server.url}?unpaced&esc=0&renderer=${renderer}`, hideAbout);
        await page.waitForFunction(() => window.retrace.runs === 1, { timeout: 60_000 });
        assert.equal((await pageState(page)).renderer, renderer);
        const cases = [
            // The tab's size, its device pixels a CSS pixel; the canvas's box in CSS pixels.
            { width: 1111, height: 777, ratio: 1, box: [37, 0, 1036, 777] },
            { width: 800, height: 1000, ratio: 1, box: [0, 200, 800, 600] },
            { width: 600, height: 450, ratio: 2, box: [0, 0, 600, 450] },
        ];
        for (const c of cases) {
            await page.setViewport({ width: c.width, height: c.height, deviceScaleFactor: c.ratio });
            // The tab hears of its new size by the next frame it draws.
            await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
            await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
            const shown = await page.$eval('#screen', (screen) => ({
                box: [screen.style.left, screen.style.top, screen.style.width, screen.style.height],
                canvas: [screen.width, screen.height],
            }));
            // The cheap way holds the frame as it is, for the compositor to scale; WebGL2
            // draws it at the box's size in device pixels.
            const canvas = renderer === '2d' ? [320, 200] : [c.box[2] * c.ratio, c.box[3] * c.ratio];
            assert.deepEqual(shown, { box: c.box.map((v) => `${v}px`), canvas },
                             `${renderer}: ${c.width} x ${c.height} at ${c.ratio}`);
        }
        assert.deepEqual(errors, []);
        await page.close();
    }
});

test('through WebGL2, each frame pixel shows as the recorder\'s, sharp, at 5 x 6', async () => {
    const expected = await withTemporaryDirectory((dir) => recordersLastFrame(dir, kEscapeAt));
    const { page, errors } = await openPage(served.browser, `${served.server.url}?unpaced&esc=${kEscapeAt}&renderer=webgl2`, hideAbout);
    await page.setViewport({ width: 1600, height: 1200, deviceScaleFactor: 1 });
    await page.waitForFunction(() => window.retrace.runs === 1, { timeout: 60_000 });
    // The picture alone, without the end's words over it.
    await page.evaluate(() => { document.getElementById('ended').hidden = true; });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const shot = await page.screenshot({ encoding: 'base64' });
    const differing = await page.evaluate(async (base64, png) => {
        const decode = async (data) => {
            const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
            const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
            const canvas = new OffscreenCanvas(image.width, image.height).getContext('2d');
            canvas.drawImage(image, 0, 0);
            return { width: image.width, data: canvas.getImageData(0, 0, image.width, image.height).data };
        };
        const [screen, frame] = [await decode(base64), await decode(png)];
        let count = 0;
        // Every output pixel of each 5 x 6 block but its last row and column, which meet
        // the next pixel and may blend with it.
        for (let y = 0; y < 200; ++y) {
            for (let x = 0; x < 320; ++x) {
                const e = 4 * (y * 320 + x);
                let same = true;
                for (let dy = 0; dy < 5 && same; ++dy) {
                    for (let dx = 0; dx < 4 && same; ++dx) {
                        const s = 4 * ((y * 6 + dy) * screen.width + x * 5 + dx);
                        same = screen.data[s] === frame.data[e] && screen.data[s + 1] === frame.data[e + 1] &&
                               screen.data[s + 2] === frame.data[e + 2];
                    }
                }
                if (!same) ++count;
            }
        }
        return count;
    }, shot, expected.png);
    assert.equal(differing, 0);
    assert.deepEqual(errors, []);
    await page.close();
});
