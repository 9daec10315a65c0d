// The controls, as mouse, keyboard and touch users reach them: the bar over the picture
// (shown by a tap or a movement, full screen, sound, pause, screenshot, End), the
// window's own keys, Tab left to the browser, a swipe that stays on the page, the hidden
// tab, and the end said in words.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { test } from 'node:test';

import { differingPngs, downloaded, openPage, pageState, record, servedPageAndBrowser, stoodStill, strictAudio,
         withTemporaryDirectory } from './support.mjs';

const served = servedPageAndBrowser();

// A page started with its Start control, the demo running with sound.
async function started(viewport = { width: 800, height: 600 }) {
    const opened = await openPage(served.browser, served.server.url, strictAudio, false);
    await opened.page.setViewport(viewport);
    await opened.page.waitForFunction(() => window.retrace.frame >= 0, { timeout: 20_000 });
    await opened.page.click('#start-button');
    await opened.page.waitForFunction(() => window.retrace.running && window.retrace.sound.consumed > 0 &&
                                      window.retrace.frame >= 0, { timeout: 20_000 });
    return opened;
}

const barShown = (page) => page.$eval('#bar', (e) => !e.hidden && !e.classList.contains('away'));
const frameNow = (page) => page.evaluate(() => window.retrace.frame);

test('a tap shows the bar and a swipe across the picture leaves the page where it was', async () => {
    const { page, errors } = await started({ width: 400, height: 700, hasTouch: true, isMobile: true });
    await page.evaluate(() => { window.sameDocument = true; });
    const styles = await page.$eval('#screen', (e) => {
        const stage = getComputedStyle(e.parentElement);
        return { touch: getComputedStyle(e).touchAction, stage: stage.touchAction, overscroll: stage.overscrollBehaviorX };
    });
    assert.deepEqual(styles, { touch: 'none', stage: 'none', overscroll: 'none' });
    await page.waitForFunction(() => document.getElementById('bar').classList.contains('away'), { timeout: 10_000 });
    assert.equal(await barShown(page), false);
    await page.touchscreen.tap(200, 200);
    assert.equal(await barShown(page), true);

    const url = page.url();
    const cdp = await page.createCDPSession();
    for (const xDistance of [350, -350]) {
        await cdp.send('Input.synthesizeScrollGesture', {
            x: 200, y: 250, xDistance, yDistance: 0, gestureSourceType: 'touch', speed: 2000,
        });
    }
    assert.equal(page.url(), url);
    assert.equal(await page.evaluate(() => window.sameDocument), true, 'the same document');
    assert.equal((await pageState(page)).running, true);
    assert.deepEqual(errors, []);
    await page.close();
});

test('End from the bar leaves by the program\'s own Esc: the end in words, the sound suspended, Start again focused', async () => {
    const { page, errors } = await started();
    await page.mouse.move(400, 300);
    await page.click('#end');
    await page.waitForFunction(() => window.retrace.runs === 1, { timeout: 5_000 });
    const state = await pageState(page);
    assert.equal(state.code, 0);
    assert.equal(await page.$eval('#ended-text', (e) => e.textContent), 'The demo has ended');
    assert.equal(await page.$eval('#ended-code', (e) => e.hidden), true, 'no return code to tell');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
    await page.waitForFunction(() => window.retrace.sound.state === 'suspended', { timeout: 5_000 });
    const starved = (await pageState(page)).sound.starved;
    await sleep(500);
    assert.equal((await pageState(page)).sound.starved, starved, 'no silence played once ended');
    assert.equal(await page.$eval('#bar', (e) => e.hidden), true);
    assert.deepEqual(errors, []);
    await page.close();
});

test('full screen from the bar and by double-click, on the picture with its bar', async () => {
    const { page, errors } = await started();
    await page.mouse.move(400, 300);
    await page.click('#full-screen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'stage' &&
                               document.getElementById('full-screen').getAttribute('aria-pressed') === 'true',
                               { timeout: 5_000 });
    assert.equal(await page.evaluate(() => document.getElementById('stage').contains(
        document.elementFromPoint(innerWidth / 2, innerHeight - 2))), true, 'the picture\'s stage covers the line');
    await page.click('#full-screen');
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5_000 });
    await page.mouse.click(400, 200, { clickCount: 2 });
    await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', { timeout: 5_000 });
    await page.evaluate(() => document.exitFullscreen());
    assert.deepEqual(errors, []);
    await page.close();
});

test('without the Fullscreen API (as on some phones) the button fills the page with the picture', async () => {
    const opened = await openPage(served.browser, served.server.url, () => {
        delete Element.prototype.requestFullscreen;
        delete Element.prototype.webkitRequestFullscreen;
    });
    const { page, errors } = opened;
    await page.waitForFunction(() => window.retrace.frame >= 0, { timeout: 20_000 });
    await page.click('#start-button');
    await page.waitForFunction(() => window.retrace.running, { timeout: 10_000 });
    await page.mouse.move(400, 300);
    await page.click('#full-screen');
    const filled = await page.evaluate(() => {
        const box = document.getElementById('stage').getBoundingClientRect();
        return [box.left, box.top, box.width, box.height, innerWidth, innerHeight];
    });
    assert.deepEqual(filled.slice(0, 4), [0, 0, filled[4], filled[5]]);
    assert.equal(await page.$eval('#full-screen', (e) => e.getAttribute('aria-pressed')), 'true');
    await page.click('#full-screen');
    assert.equal(await page.$eval('#full-screen', (e) => e.getAttribute('aria-pressed')), 'false');
    assert.deepEqual(errors, []);
    await page.close();
});

test('Pause and M as in the window, from the keys and the bar; Esc goes on from a pause to the end', async () => {
    const { page, errors } = await started();
    await page.keyboard.press('Pause');
    assert.equal((await pageState(page)).paused, true);
    await stoodStill(page);
    const held = await frameNow(page);
    await sleep(500);
    assert.equal(await frameNow(page), held, 'the picture stands still while paused');
    await page.mouse.move(400, 300);
    await page.click('#pause');
    assert.equal((await pageState(page)).paused, false);
    await page.waitForFunction((f) => window.retrace.frame > f + 10, { timeout: 5_000 }, held);

    await page.keyboard.press('KeyM');
    assert.equal((await pageState(page)).muted, true);
    assert.equal(await page.$eval('#sound', (e) => e.getAttribute('aria-pressed')), 'true');
    await page.click('#sound');
    assert.equal((await pageState(page)).muted, false);

    await page.keyboard.press('Pause');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.retrace.runs === 1, { timeout: 5_000 });
    assert.deepEqual(errors, []);
    await page.close();
});

test('Tab reaches the controls, named for assistive technology, and chords stay the browser\'s', async () => {
    const { page, errors } = await started();
    await page.evaluate(() => document.activeElement.blur());
    const reached = [];
    for (let i = 0; i < 14 && reached.length < 10; ++i) {
        await page.keyboard.press('Tab');
        const focus = await page.evaluate(() => ({
            id: document.activeElement.id,
            name: document.activeElement.textContent.trim(),
            inBar: document.getElementById('bar').contains(document.activeElement),
        }));
        if (focus.inBar) reached.push(focus);
    }
    assert.deepEqual(reached.map((f) => f.id),
                     ['full-screen', 'sound', 'pause', 'inspect', 'screenshot', 'choose', 'log', 'save-wav', 'save-vgm', 'end']);
    assert.ok(reached.every((f) => f.name.length > 0), 'every control has a name');
    assert.equal(await barShown(page), true, 'the bar shows while a control has the focus');
    assert.equal(await page.$eval('#bar', (e) => `${e.getAttribute('role')}: ${e.getAttribute('aria-label')}`),
                 'toolbar: The demo\'s controls');
    // A key with Ctrl held is left to the browser: not prevented, and not the program's.
    const prevented = await page.evaluate(() => {
        const event = new KeyboardEvent('keydown', { code: 'Escape', key: 'Escape', ctrlKey: true, cancelable: true, bubbles: true });
        document.body.dispatchEvent(event);
        return event.defaultPrevented;
    });
    assert.equal(prevented, false);
    await sleep(300);
    assert.equal((await pageState(page)).running, true, 'Ctrl+Esc did not end the demo');
    assert.deepEqual(errors, []);
    await page.close();
});

test('a hidden tab plays on with its sound, and stands still without it', async () => {
    const { page, errors } = await started();
    const hide = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
        document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await hide(true);
    const playing = await frameNow(page);
    // With sound it goes on.
    await page.waitForFunction((f) => window.retrace.frame > f + 20, { timeout: 10_000 }, playing);
    await page.keyboard.press('KeyM');
    await stoodStill(page);
    const held = await frameNow(page);
    await sleep(600);
    assert.equal(await frameNow(page), held, 'muted and hidden, it stands still');
    assert.equal((await pageState(page)).sound.state, 'suspended');
    await hide(false);
    await page.waitForFunction((f) => window.retrace.frame > f + 10, { timeout: 5_000 }, held);
    assert.deepEqual(errors, []);
    await page.close();
});

test('the screenshot is the recorder\'s: the frame shown, as a 1,600 x 1,200 palette PNG', async () => {
    await withTemporaryDirectory(async (dir) => {
        const { page, errors } = await started();
        await page.keyboard.press('Pause');
        await stoodStill(page);
        const { frame, seconds } = await pageState(page);
        await page.mouse.move(400, 300);
        const shot = await downloaded(page, dir, () => page.click('#screenshot'));
        assert.match(shot.name, /^retrace-\d{4}\.png$/);
        const png = shot.bytes;
        assert.equal(png.toString('latin1', 1, 4), 'PNG');
        assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]], [1600, 1200, 8, 3]);
        // Its pixels are the recorder's screenshot of the same frame.
        const reference = join(dir, 'reference.png');
        await record(['--seconds', String(seconds + 0.1), '--screenshot', `${seconds - 0.001}:${reference}`]);
        const differing = await differingPngs(page, png, await readFile(reference));
        assert.equal(differing, 0, `frame ${frame}`);
        assert.deepEqual(errors, []);
        await page.close();
    });
});
