// The user's own module and message, and the saves: a dropped module plays as the recorder
// records it with --module, frame for frame; a message is checked as it is typed, with the
// command line's own lines, and carried in the address; the saved WAV and VGM are the
// recorder's bytes for the same module and message; two restarts asked for at once start one
// run.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { test } from 'node:test';

import { differingPixels, downloaded, fasterModule, openPage, pageState, record, recordersLastFrame,
         servedPageAndBrowser, withTemporaryDirectory } from './support.mjs';

const served = servedPageAndBrowser();

// A file dropped on the page's picture, as a file manager drops one.
function drop(page, name, bytes) {
    return page.evaluate((name, base64) => {
        const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([data], name));
        const target = document.getElementById('screen');
        for (const type of ['dragenter', 'dragover', 'drop']) {
            target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
        }
    }, name, Buffer.from(bytes).toString('base64'));
}

test('a dropped module plays as --module records it, frame for frame', async () => {
    await withTemporaryDirectory(async (dir) => {
        const module = await fasterModule(dir);
        const expected = await recordersLastFrame(dir, 3, ['--module', module]);
        const own = await recordersLastFrame(join(dir, 'own'), 3, []);
        const { page, errors } = await openPage(served.browser, `${served.server.url}?unpaced&esc=3&renderer=2d`);
        await page.waitForFunction(() => window.retrace.runs === 1, { timeout: 60_000 });
        await drop(page, basename(module), await readFile(module));
        await page.waitForFunction(() => window.retrace.runs === 2, { timeout: 60_000 });
        const state = await pageState(page);
        assert.equal(state.inputs.module, 'faster.mod');
        assert.equal(state.code, 0);
        assert.equal(state.frame, expected.number);
        await page.waitForFunction((n) => window.retrace.frame === n, { timeout: 5_000 }, expected.number);
        await new Promise((resolve) => setTimeout(resolve, 200));  // drawn at the next refresh
        assert.equal(await differingPixels(page, expected.png), 0);
        assert.notEqual(expected.png, own.png, 'the module changes what is shown');
        assert.deepEqual(errors, []);
        await page.close();
    });
});

test('a module that fails the checks is refused with the command line\'s lines, and the demo plays on', async () => {
    const { page, errors } = await openPage(served.browser, `${served.server.url}?autostart`);
    await page.waitForFunction(() => window.retrace.running, { timeout: 20_000 });
    const broken = new Uint8Array(400);  // no header: every field wrong
    await drop(page, 'broken.mod', broken);
    await page.waitForFunction(() => document.getElementById('inputs').open, { timeout: 10_000 });
    const text = await page.$eval('#inputs-errors', (e) => e.textContent);
    assert.match(text, /^broken\.mod is not a valid module \(\d+ errors?\):\n {2}\S/);
    const state = await pageState(page);
    assert.equal(state.inputs.module, null);
    assert.equal(state.runs, 0, 'the run was not ended');
    assert.deepEqual(errors, []);
    await page.close();
});

test('two restarts at once end in one run, the demo\'s own', async () => {
    const { page, errors } = await openPage(served.browser, `${served.server.url}?autostart`);
    await page.waitForFunction(() => window.retrace.running && window.retrace.frame > 0, { timeout: 20_000 });
    await page.evaluate(() => {
        document.getElementById('own-inputs').click();
        document.getElementById('own-inputs').click();
    });
    await page.waitForFunction(() => window.retrace.running && window.retrace.frame > 10, { timeout: 20_000 });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.retrace.phase === 'ended', { timeout: 10_000 });
    const state = await pageState(page);
    assert.deepEqual([state.runs, state.code, state.fault], [1, 0, null]);
    assert.deepEqual(errors, []);
    await page.close();
});

test('a message is checked as it is typed, named as the command line names it, and carried in the address', async () => {
    const { page, errors } = await openPage(served.browser, `${served.server.url}?autostart`);
    await page.waitForFunction(() => window.retrace.running, { timeout: 20_000 });
    await page.mouse.move(300, 300);
    await page.click('#choose');
    await page.type('#message-text', 'Hi there');
    await page.waitForFunction(() => document.getElementById('inputs-errors').textContent !== '', { timeout: 10_000 });
    assert.equal(await page.$eval('#inputs-errors', (e) => e.textContent),
                 'message is not a valid message (1 error):\n  message:1:1: \'H\' has no glyph; the font has no capitals: write \'h\'');
    await page.$eval('#message-text', (e) => { e.value = ''; });
    await page.type('#message-text', 'hi there!\nsecond row');
    await page.waitForFunction(() => document.getElementById('inputs-errors').textContent === '', { timeout: 10_000 });
    await page.click('#play-message');
    await page.waitForFunction(() => window.retrace.inputs.message !== null && window.retrace.running, { timeout: 10_000 });
    const address = new URL(page.url());
    assert.equal(address.searchParams.get('message'), 'hi there!\nsecond row');
    assert.match(await page.$eval('#screen', (e) => e.getAttribute('aria-label')), /“hi there! second row”/);

    // The address shared: the same message, typed from the start.
    const shared = await served.browser.newPage();
    address.searchParams.delete('autostart');
    await shared.goto(address.href);
    await shared.waitForFunction(() => window.retrace.inputs.message !== null, { timeout: 20_000 });
    assert.equal((await pageState(shared)).inputs.message, 'hi there!\nsecond row');
    await shared.close();
    assert.deepEqual(errors, []);
    await page.close();
});

test('the saved WAV and VGM are the recorder\'s bytes, for its own song and for a module and message of ours', async () => {
    await withTemporaryDirectory(async (dir) => {
        const module = await fasterModule(dir);
        const message = join(dir, 'message');
        await writeFile(message, 'a message\nof ours');
        const cases = [
            { what: 'the demo\'s own', options: [], page: `${served.server.url}?autostart` },
            { what: 'a module and a message', options: ['--module', module, '--message', message],
              page: `${served.server.url}?autostart&message=${encodeURIComponent('a message\nof ours')}`, drop: module },
        ];
        for (const c of cases) {
            await record([...c.options, '--wav', join(dir, 'song.wav'), '--vgm', join(dir, 'song.vgm')]);
            const { page, errors } = await openPage(served.browser, c.page);
            await page.waitForFunction(() => window.retrace.running, { timeout: 20_000 });
            if (c.drop) {
                await drop(page, basename(c.drop), await readFile(c.drop));
                await page.waitForFunction(() => window.retrace.inputs.module !== null && window.retrace.running,
                                           { timeout: 20_000 });
            }
            for (const format of ['wav', 'vgm']) {
                await page.mouse.move(300, 300);
                const saved = await downloaded(page, dir, () => page.click(`#save-${format}`), 120_000);
                assert.equal(saved.name, `${c.drop ? 'faster' : 'retrace'}.${format}`, c.what);
                const expected = await readFile(join(dir, `song.${format}`));
                assert.equal(saved.bytes.length, expected.length, `${c.what}: ${format}'s length`);
                assert.ok(saved.bytes.equals(expected), `${c.what}: ${format}'s bytes`);
            }
            assert.equal((await pageState(page)).running, true, 'the demo ran on meanwhile');
            assert.deepEqual(errors, []);
            await page.close();
        }
    });
});
