// The player on the page: the command line's player in a module of its own. Under node, its
// sound is vgm2wav's render of the same log, sample for sample, for a gzipped log of one
// chip and a log of two; a log it cannot play is one line, the command line's. In Chromium,
// a log chosen (or dropped) on the running demo, or on another log, plays in its place, the
// worklet given vgm2wav's samples from the first; its keys and the bar's controls steer it,
// its picture is drawn, ?vgm=URL plays a log of the page's server, and the first visit
// fetches none of it.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { gzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';

import { launchBrowser, openPage, pageState, record, servePage, strictAudio, tool, wavSamples,
         webDir } from './support.mjs';

// A log of two chips, each keyed at its own pitch, with a loop that keys them afresh, as a
// VGM 1.51 file holds it.
function twoChipLog() {
    const tone = (chip, c, f) => {
        const cmd = chip === 0 ? 0x5a : 0xaa;
        const op = (c % 3) + 8 * Math.floor(c / 3) + 3;
        return [cmd, 0x20 + op, 0x21, cmd, 0x40 + op, 0, cmd, 0x60 + op, 0xf0, cmd, 0xa0 + c, f, cmd, 0xb0 + c, 0x32];
    };
    const wait = (n) => [0x61, n & 0xff, n >> 8];
    const intro = [...tone(0, 0, 0x80), ...tone(1, 4, 0x60), ...wait(22050)];
    const loop = [0x5a, 0xb0, 0x12, 0xaa, 0xb4, 0x12, ...wait(3), ...tone(0, 0, 0x90), ...tone(1, 4, 0x70), ...wait(20000)];
    const data = [...intro, ...loop, 0x66];
    const header = Buffer.alloc(0x80);
    header.write('Vgm ', 0, 'latin1');
    header.writeUInt32LE(0x151, 0x08);
    header.writeUInt32LE(0x80 - 0x34, 0x34);
    header.writeUInt32LE((3579545 | (1 << 30)) >>> 0, 0x50);
    header.writeUInt32LE(0x80 + intro.length - 0x1c, 0x1c);
    header.writeUInt32LE(20003, 0x20);
    header.writeUInt32LE(0x80 + data.length - 4, 0x04);
    return Buffer.concat([header, Buffer.from(data)]);
}

// A log of another chip only: one write for the SN76489.
function otherChipLog() {
    const header = Buffer.alloc(0x80);
    header.write('Vgm ', 0, 'latin1');
    header.writeUInt32LE(0x151, 0x08);
    header.writeUInt32LE(0x80 - 0x34, 0x34);
    header.writeUInt32LE(3579545, 0x0c);
    const data = Buffer.from([0x50, 0x9f, 0x61, 0x10, 0x00, 0x66]);
    header.writeUInt32LE(0x80 + data.length - 4, 0x04);
    return Buffer.concat([header, data]);
}

// The logs of the tests, in `dir`, with vgm2wav's render of each playable one, as
// left-right frames (a log of one chip the same on both sides).
async function makeLogs(dir) {
    await record(['--seconds', '1.5', '--vgm', join(dir, 'one.vgm')]);
    const logs = {
        'one.vgz': gzipSync(await readFile(join(dir, 'one.vgm'))),
        'two.vgm': twoChipLog(),
        'psg.vgm': otherChipLog(),
        'bad.vgm': Buffer.from('hello'),
    };
    const rendered = {};
    const lines = {};
    for (const [name, bytes] of Object.entries(logs)) {
        await writeFile(join(dir, name), bytes);
        try {
            await tool(['vgm2wav', '-q', join(dir, name), join(dir, `${name}.wav`)]);
            const wav = await readFile(join(dir, `${name}.wav`));
            const samples = wavSamples(wav);
            const channels = wav.readUInt16LE(22);
            const frames = [];
            for (let i = 0; i < samples.length / 2; i += channels) {
                frames.push(samples.readInt16LE(2 * i), samples.readInt16LE(2 * (i + channels - 1)));
            }
            rendered[name] = Int16Array.from(frames);
        } catch (error) {
            // The command line's line, without its program's name, as retrace play says it.
            lines[name] = error.stderr.trim().replace(/^retrace-tool: /, '').replaceAll(`${dir}/`, '');
        }
    }
    return { logs, rendered, lines };
}

let fixtures, dir;
let server, browser;
before(async () => {
    dir = await mkdtemp(join(tmpdir(), 'retrace-web-'));
    fixtures = await makeLogs(dir);
    server = await servePage();
    browser = await launchBrowser();
});
after(async () => {
    await browser?.close();
    await server?.close();
    if (dir) await rm(dir, { recursive: true, force: true });
});

// The player's module as player.js starts it, with a page that takes the sound as fast as
// it comes; plays `names` of the fixtures.
async function playInNode(names) {
    const createPlayer = createRequire(import.meta.url)(join(webDir, 'retrace_player.js'));
    const blocks = [];
    const said = [];
    const page = {
        play: (samples, until, channels) => {
            assert.equal(channels, 2);
            blocks.push(Int16Array.from(samples));
        },
        soundQueued: () => 0,
        hold: () => 0,
        takeCommand: () => null,
        muted: () => 0,
        say: (line) => said.push(line),
        begun() {},
        showMoment() {},
    };
    const player = await createPlayer({ page, wasmBinary: await readFile(join(webDir, 'retrace_player.wasm')) });
    const playable = [];
    for (const name of names) {
        player.FS.writeFile(name, fixtures.logs[name]);
        if (player.ccall('retrace_check_log', 'number', ['string'], [name])) playable.push(name);
    }
    for (const name of playable) player.ccall('retrace_add_log', null, ['string'], [name]);
    const played = playable.length ? await player.ccall('retrace_play', 'number', [], [], { async: true }) : 0;
    const samples = new Int16Array(blocks.reduce((n, b) => n + b.length, 0));
    blocks.reduce((at, b) => (samples.set(b, at), at + b.length), 0);
    return { played, samples, said };
}

function sameSamples(actual, expected, what) {
    assert.equal(actual.length, expected.length, `${what}: as many samples`);
    const first = actual.findIndex((v, i) => v !== expected[i]);
    assert.equal(first, -1, `${what}: the first that differs is sample ${first}`);
}

test('under node, the player\'s sound is vgm2wav\'s, sample for sample, one log after another', async () => {
    const { played, samples, said } = await playInNode(['one.vgz', 'two.vgm']);
    assert.equal(played, 2);
    assert.deepEqual(said, []);
    const expected = new Int16Array(fixtures.rendered['one.vgz'].length + fixtures.rendered['two.vgm'].length);
    expected.set(fixtures.rendered['one.vgz']);
    expected.set(fixtures.rendered['two.vgm'], fixtures.rendered['one.vgz'].length);
    sameSamples(samples, expected, 'a gzipped log of one chip, then one of two, gaplessly');
});

test('under node, a log the player cannot play is the command line\'s one line', async () => {
    for (const name of ['psg.vgm', 'bad.vgm']) {
        const { played, said } = await playInNode([name]);
        assert.equal(played, 0);
        assert.deepEqual(said, [fixtures.lines[name]], name);
    }
    assert.match(fixtures.lines['psg.vgm'], /^psg\.vgm: no YM3812 writes to render/);
});

// Every message the page posts to the worklet, in order: the samples, and a note of the
// channels they come in.
function listening() {
    window.posted = [];
    const post = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function (data, ...rest) {
        if (data instanceof Int16Array) window.posted.push(Array.from(data));
        else if (data?.channels) window.posted.push({ channels: data.channels });
        return post.call(this, data, ...rest);
    };
}

// The samples posted since the player said its sound comes in two channels.
async function playersSamples(page) {
    const posted = await page.evaluate(() => window.posted);
    const from = posted.findIndex((p) => p.channels === 2);
    return from < 0 ? [] : posted.slice(from + 1).filter(Array.isArray).flat();
}

async function started(query = '') {
    const opened = await openPage(browser, `${server.url}${query}`, new Function(`(${strictAudio})(false); (${listening})();`));
    await opened.page.setViewport({ width: 1200, height: 800 });
    await opened.page.waitForFunction(() => window.retrace.frame >= 0, { timeout: 20_000 });
    return opened;
}

// Files dropped on the page, as a file manager drops them.
async function dropLogs(page, names) {
    const files = await Promise.all(names.map(async (name) => [name, (await readFile(join(dir, name))).toString('base64')]));
    await page.evaluate((files) => {
        const transfer = new DataTransfer();
        for (const [name, base64] of files) {
            transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
        }
        window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, cancelable: true }));
    }, files);
}

async function chooseLogs(page, names) {
    const input = await page.$('#log-file');
    await input.uploadFile(...names.map((name) => join(dir, name)));
}

test('a log chosen on the running demo plays in its place, the worklet given vgm2wav\'s samples from the first', async () => {
    const { page, errors, requests } = await started();
    await page.click('#start-button');
    await page.waitForFunction(() => window.retrace.running && window.retrace.sound.consumed > 0, { timeout: 20_000 });
    assert.ok(!requests.some((r) => /retrace_player|player\.js/.test(r.url)), 'nothing of the player before a log');

    await chooseLogs(page, ['one.vgz']);
    await page.waitForFunction(() => window.retrace.mode === 'player' && window.retrace.player.drawn > 5, { timeout: 20_000 });
    const expected = Array.from(fixtures.rendered['one.vgz'].subarray(0, 2 * 49_716));
    await page.waitForFunction(async (n) => {
        const posted = window.posted;
        const from = posted.findIndex((p) => p.channels === 2);
        return from >= 0 && posted.slice(from + 1).filter(Array.isArray).reduce((k, b) => k + b.length, 0) >= n;
    }, { timeout: 20_000 }, expected.length);
    assert.deepEqual((await playersSamples(page)).slice(0, expected.length), expected, 'the first second, both sides');
    const state = await pageState(page);
    assert.deepEqual([state.player.index, state.player.count, state.player.name], [0, 1, 'one.vgz']);
    assert.equal(await page.$eval('#screen', (e) => e.hidden), true, 'the demo\'s picture gives way');
    assert.deepEqual(await page.$eval('#player-screen', (e) => [e.hidden, e.width, e.height]),
                     await page.$eval('#stage', (e) => [false, e.clientWidth, e.clientHeight]), 'the stage filled');
    // The player's picture is drawn: its background, and more than that.
    const colours = await page.$eval('#player-screen', (canvas) => {
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const seen = new Set();
        for (let i = 0; i < data.length; i += 4 * 97) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
        return [...seen];
    });
    assert.ok(colours.includes((16 << 16) | (16 << 8) | 24) && colours.length > 3, `${colours.length} colours`);

    // It plays to its end: the end said, Play again and the demo offered.
    await page.waitForFunction(() => window.retrace.phase === 'ended', { timeout: 20_000 });
    assert.equal(await page.$eval('#ended-text', (e) => e.textContent), 'The log has ended');
    assert.equal((await pageState(page)).player.played, 1);
    await page.click('#to-demo');
    await page.waitForFunction(() => window.retrace.mode === 'demo' && window.retrace.running, { timeout: 10_000 });
    assert.deepEqual(errors, []);
    await page.close();
});

test('a log dropped while another plays plays in its place, its sound vgm2wav\'s from the first', async () => {
    const { page, errors } = await started();
    await page.click('#start-button');
    await dropLogs(page, ['one.vgz']);
    await page.waitForFunction(() => window.retrace.player.name === 'one.vgz' && window.retrace.player.drawn > 5, { timeout: 20_000 });

    const before = await page.evaluate(() => window.posted.length);
    await dropLogs(page, ['two.vgm']);
    await page.waitForFunction(() => window.retrace.player.name === 'two.vgm' && window.retrace.phase === 'ended', { timeout: 20_000 });
    assert.equal((await pageState(page)).player.played, 1);
    // What was posted since the drop: the first log's last blocks, then the second's, whole.
    const blocks = (await page.evaluate(() => window.posted)).slice(before).filter(Array.isArray);
    const expected = Array.from(fixtures.rendered['two.vgm'].subarray(0, 49_716));
    const from = blocks.findIndex((_, i) => blocks.slice(i).flat().slice(0, expected.length).every((v, k) => v === expected[k]));
    assert.ok(from >= 0, 'the second log\'s first half second, both sides, posted whole');
    assert.deepEqual(errors, []);
    await page.close();
});

test('the player\'s keys and controls: pause, seek, next, loop, mute, Stop; a log it cannot play is one line', async () => {
    const { page, errors } = await started();
    await page.click('#start-button');
    await page.waitForFunction(() => window.retrace.running && window.retrace.sound.consumed > 0, { timeout: 20_000 });
    // A log of other chips: one line, and the demo plays on.
    await chooseLogs(page, ['psg.vgm']);
    await page.waitForFunction(() => window.retrace.player.said.length > 0, { timeout: 20_000 });
    assert.equal(await page.$eval('#notice', (e) => e.textContent), fixtures.lines['psg.vgm']);
    assert.equal((await pageState(page)).mode, 'demo');

    await dropLogs(page, ['two.vgm', 'bad.vgm', 'one.vgz']);
    await page.waitForFunction(() => window.retrace.mode === 'player' && window.retrace.player.drawn > 5, { timeout: 20_000 });
    let state = await pageState(page);
    assert.deepEqual(state.player.said, [fixtures.lines['bad.vgm']], 'the bad one said, and left out');
    assert.deepEqual([state.player.index, state.player.count], [0, 2]);

    await page.keyboard.press('Space');
    assert.equal((await pageState(page)).paused, true);
    const drawn = (await pageState(page)).player.drawn;
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction((n) => window.retrace.player.drawn > n, { timeout: 5_000 }, drawn);
    await page.keyboard.press('Space');
    assert.equal((await pageState(page)).paused, false);
    await page.keyboard.press('Digit1');
    assert.equal((await pageState(page)).channels, 1);
    await page.keyboard.press('Digit0');
    await page.keyboard.press('KeyL');
    assert.equal((await pageState(page)).player.forever, true);

    // The bar: its player's controls, and not the demo's.
    await page.mouse.move(600, 400);
    const shown = await page.$$eval('#bar button', (buttons) => buttons.filter((b) => !b.hidden).map((b) => b.id));
    assert.deepEqual(shown, ['full-screen', 'sound', 'back', 'pause', 'on', 'next', 'screenshot', 'log', 'end']);
    await page.click('#next');
    await page.waitForFunction(() => window.retrace.player.index === 1, { timeout: 5_000 });
    assert.equal((await pageState(page)).player.name, 'one.vgz');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.retrace.phase === 'ended', { timeout: 5_000 });
    assert.equal(await page.$eval('#ended-text', (e) => e.textContent), 'The logs have ended');
    assert.deepEqual(errors, []);
    await page.close();
});

test('?vgm=URL plays a log of the page\'s own server from Start, and says so of one it cannot play or fetch', async () => {
    const served = await servePage({}, { '/logs/one.vgz': fixtures.logs['one.vgz'], '/logs/psg.vgm': fixtures.logs['psg.vgm'] });
    try {
        const { page, errors } = await openPage(browser, `${served.url}?vgm=logs/one.vgz`, new Function(`(${strictAudio})(false); (${listening})();`));
        await page.waitForFunction(() => window.retrace.frame >= 0 && window.retrace.phase === 'start', { timeout: 20_000 });
        assert.equal(await page.$eval('#start-text', (e) => e.textContent), 'one.vgz, a log of the YM3812, to play.');
        await page.click('#start-button');
        await page.waitForFunction(() => window.retrace.mode === 'player' && window.retrace.sound.consumed > 0, { timeout: 20_000 });
        await page.waitForFunction(() => window.posted.filter(Array.isArray).flat().length >= 49_716, { timeout: 20_000 });
        const expected = Array.from(fixtures.rendered['one.vgz'].subarray(0, 49_716));
        assert.deepEqual((await playersSamples(page)).slice(0, expected.length), expected, 'from its first sample');
        assert.deepEqual(errors, []);
        await page.close();

        // One it cannot play says why, and Start goes on to the demo.
        const other = await openPage(browser, `${served.url}?vgm=logs/psg.vgm`, strictAudio, false);
        await other.page.waitForFunction(() => window.retrace.phase === 'start', { timeout: 20_000 });
        await other.page.click('#start-button');
        await other.page.waitForFunction(() => window.retrace.mode === 'demo' && window.retrace.running, { timeout: 20_000 });
        assert.equal(await other.page.$eval('#notice', (e) => e.textContent), fixtures.lines['psg.vgm']);
        assert.deepEqual(other.errors, []);
        await other.page.close();

        const missing = await openPage(browser, `${served.url}?vgm=logs/none.vgm`);
        await missing.page.waitForFunction(() => document.getElementById('notice').textContent !== '', { timeout: 20_000 });
        assert.equal(await missing.page.$eval('#notice', (e) => e.textContent),
                     'logs/none.vgm could not be fetched: 404 Not Found.');
        await missing.page.close();
    } finally {
        await served.close();
    }
});
