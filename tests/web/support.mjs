// What the page's tests share: the page's folder served on 127.0.0.1 by a server of the
// test's own, Debian's chromium driven headless, and the native recorder for reference.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { promisify } from 'node:util';

import { after, before } from 'node:test';
import puppeteer from 'puppeteer-core';

export const webDir = process.env.RETRACE_WEB_PAGE;
export const recorder = process.env.RETRACE_TOOL;
if (!webDir || !existsSync(join(webDir, 'index.html'))) {
    throw new Error(`no page at RETRACE_WEB_PAGE (${webDir}): build it with make web`);
}

const kTypes = {
    '.png': 'image/png',
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
};

// Serves the page's folder and nothing else; `answers` maps a path to a status to give
// in its place, `files` a path to the bytes to give for it.
export async function servePage(answers = {}, files = {}) {
    const server = createServer(async (request, response) => {
        const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
        const file = join(webDir, path.endsWith('/') ? `${path}index.html` : path);
        if (answers[path]) {
            response.writeHead(answers[path]).end();
            return;
        }
        let body = files[path] ?? null;
        try {
            if (!body && !path.includes('..')) body = await readFile(file);
        } catch {
            // not there: 404 below
        }
        if (!body) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream' });
        response.end(body);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}/`,
        // A socket the browser opened ahead of a request it never sent holds close()
        // for good: every connection is dropped, as the test is done with them.
        close: () => new Promise((resolve) => {
            server.close(resolve);
            server.closeAllConnections();
        }),
    };
}

export async function launchBrowser(extraArgs = []) {
    const executablePath = process.env.CHROMIUM ?? '/usr/bin/chromium';
    if (!existsSync(executablePath)) {
        throw new Error(`no browser at ${executablePath} (tools/install-deps test installs chromium)`);
    }
    // Chromium refuses to run its sandbox as root.
    const root = process.getuid?.() === 0;
    return puppeteer.launch({
        executablePath,
        headless: true,
        args: [...(root ? ['--no-sandbox'] : []), ...extraArgs],
    });
}

// The page served and a browser, for every test of a file: made before the first, closed
// after the last. Their fields are there once the tests run.
export function servedPageAndBrowser() {
    const served = {};
    before(async () => {
        served.server = await servePage();
        served.browser = await launchBrowser();
    });
    after(async () => {
        await served.browser?.close();
        await served.server?.close();
    });
    return served;
}

// A page whose errors fail the test that opened it; `prepare(...args)` runs in it before
// its own scripts do.
export async function openPage(browser, url, prepare = null, ...args) {
    const page = await browser.newPage();
    if (prepare) await page.evaluateOnNewDocument(prepare, ...args);
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
        if (message.type() === 'error') errors.push(message.text());
    });
    // Every request the page makes, and the answer's status (0: none came).
    const requests = [];
    page.on('requestfinished', (request) => {
        requests.push({ url: request.url(), status: request.response()?.status() ?? 0 });
    });
    page.on('requestfailed', (request) => requests.push({ url: request.url(), status: 0 }));
    await page.goto(url);
    return { page, errors, requests };
}

// The state the page keeps of the run (page.js).
export function pageState(page) {
    return page.evaluate(() => JSON.parse(JSON.stringify(window.retrace)));
}

// Once the run stands still (paused, or hidden without sound): its sound suspended, and the
// picture of that moment drawn, at the display's next refresh but one.
export async function stoodStill(page) {
    await page.waitForFunction(() => window.retrace.held && window.retrace.sound.state === 'suspended', { timeout: 10_000 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

export async function withTemporaryDirectory(body) {
    const dir = await mkdtemp(join(tmpdir(), 'retrace-web-'));
    try {
        return await body(dir);
    } finally {
        await rm(dir, { recursive: true, force: true });
    }
}

export async function record(args) {
    if (!recorder) throw new Error('RETRACE_TOOL names no recorder');
    await promisify(execFile)(recorder, ['record', ...args]);
}

export async function tool(args) {
    if (!recorder) throw new Error('RETRACE_TOOL names no recorder');
    return promisify(execFile)(recorder, args);
}

// The samples of a WAV file the recorder wrote: its data chunk.
export function wavSamples(wav) {
    for (let at = 12; at + 8 <= wav.length; at += 8 + wav.readUInt32LE(at + 4)) {
        if (wav.toString('latin1', at, at + 4) === 'data') return wav.subarray(at + 8, at + 8 + wav.readUInt32LE(at + 4));
    }
    throw new Error('no data chunk');
}

// A module of our own that is not the demo's: its own with a faster timer (divisor 3000
// in the header's hexadecimal field at byte 28, for 428F), which plays the song in 51 s
// and, the ticks taking the program's time at other moments, changes the frames too.
export async function fasterModule(dir) {
    await tool(['dump-data', join(dir, 'data')]);
    const image = await readFile(join(dir, 'data', 'module.bin'));
    if (image.toString('latin1', 28, 32) !== '428F') throw new Error('the demo\'s module has another divisor');
    image.write('3000', 28, 'latin1');
    const module = join(dir, 'faster.mod');
    await writeFile(module, image);
    return module;
}

// Headless Chromium lets some pages start sound without a gesture and not others, as it
// judges; a page prepared with this meets a browser that always waits for one.
// `refuseChipRate` makes it refuse an audio context at any rate but its own, too.
export function strictAudio(refuseChipRate) {
    const Context = window.AudioContext;
    window.AudioContext = class extends Context {
        constructor(options = {}) {
            if (refuseChipRate && options.sampleRate !== undefined) {
                throw new DOMException('unsupported sample rate', 'NotSupportedError');
            }
            super(options);
            this.suspend();
        }
        resume() {
            return navigator.userActivation.isActive ? super.resume() : Promise.resolve();
        }
    };
}

// Downloads of `page` land in `dir`; resolves to the bytes of the one `action` starts.
export async function downloaded(page, dir, action, timeout = 60_000) {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
    let name = null;
    const done = new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no download came')), timeout);
        cdp.on('Browser.downloadWillBegin', (event) => { name = event.suggestedFilename; });
        cdp.on('Browser.downloadProgress', (event) => {
            if (event.state === 'completed') {
                clearTimeout(timer);
                resolve(event.guid);
            } else if (event.state === 'canceled') {
                clearTimeout(timer);
                reject(new Error('the download was cancelled'));
            }
        });
    });
    await action();
    const guid = await done;
    return { name, bytes: await readFile(join(dir, guid)) };
}

// The recorder's last frame for Esc at `seconds`, with these options: its number and its
// PNG (base64), its frames written under `dir`.
export async function recordersLastFrame(dir, seconds, options = []) {
    const frames = join(dir, 'frames');
    await mkdir(dir, { recursive: true });
    await record(['--seconds', String(seconds), '--frames', frames, ...options]);
    const rows = (await readFile(join(frames, 'frames.tsv'), 'utf8')).trim().split('\n');
    const number = Number(rows.at(-1).split('\t')[0]);
    const png = await readFile(join(frames, `frame-${String(number).padStart(6, '0')}.png`));
    return { number, png: png.toString('base64') };
}

// How many of the frame's 64,000 pixels differ between the page's 2D canvas and a 320 x
// 200 PNG (base64), which the browser decodes through its palette; the canvas may hold each
// pixel as a whole block, whose two far corners are compared.
export function differingPixels(page, png) {
    return page.evaluate(async (base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                               { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
        const reference = new OffscreenCanvas(320, 200).getContext('2d');
        reference.drawImage(bitmap, 0, 0);
        const expected = reference.getImageData(0, 0, 320, 200).data;
        const screen = document.getElementById('screen');
        const shown = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
        const sx = screen.width / 320, sy = screen.height / 200;
        let differing = 0;
        for (let y = 0; y < 200; ++y) {
            for (let x = 0; x < 320; ++x) {
                const e = 4 * (y * 320 + x);
                for (const [dx, dy] of [[0, 0], [sx - 1, sy - 1]]) {
                    const s = 4 * ((y * sy + dy) * screen.width + x * sx + dx);
                    if (shown[s] !== expected[e] || shown[s + 1] !== expected[e + 1] ||
                        shown[s + 2] !== expected[e + 2] || shown[s + 3] !== 255) {
                        ++differing;
                        break;
                    }
                }
            }
        }
        return differing;
    }, png);
}

// How many bytes of their pixels two PNGs differ in, as `page` decodes them; their sizes
// instead, in words, when those differ.
export function differingPngs(page, a, b) {
    return page.evaluate(async (x64, y64) => {
        const decode = async (base64) => {
            const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
            const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
            const canvas = new OffscreenCanvas(image.width, image.height).getContext('2d');
            canvas.drawImage(image, 0, 0);
            return [image.width, image.height, canvas.getImageData(0, 0, image.width, image.height).data];
        };
        const [[w, h, x], [rw, rh, y]] = [await decode(x64), await decode(y64)];
        if (w !== rw || h !== rh) return `${w} x ${h}, not ${rw} x ${rh}`;
        let count = 0;
        for (let i = 0; i < x.length; ++i) if (x[i] !== y[i]) ++count;
        return count;
    }, a.toString('base64'), b.toString('base64'));
}
