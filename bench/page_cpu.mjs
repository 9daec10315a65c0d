#!/usr/bin/env node
// Whole-process timing of the web page in Debian's headless Chromium (no GPU): the share of
// one core that the renderer and the GPU process take while the demo plays, at 1280 x 720
// and at 1920 x 1080 with 2 device pixels a CSS pixel; how fast the page runs unpaced; the
// bytes a first visit sends; and how soon the start screen shows on a slow link (1.5
// Mbit/s, 150 ms latency). The page is served as make serve-web serves it.
//   bench/page_cpu.mjs [WEB_DIR=build/web] [SECONDS=10] [QUERY]
// QUERY is added to the page's address for the CPU figures, such as renderer=2d.
// Prints one line per figure, "what: figure".
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(process.argv[2] ?? 'build/web');
const seconds = Number(process.argv[3] ?? 10);
const query = process.argv[4] ? `?${process.argv[4]}` : '';
if (!existsSync(join(webDir, 'index.html'))) {
    console.error(`no page in ${webDir}: make web first`);
    process.exit(1);
}
// The browser tests' own driver (tools/install-deps test puts it there).
const require = createRequire(join(here, '../tests/web/package.json'));
const puppeteer = require('puppeteer-core');

// The page's server, on a free port.
async function serve() {
    const server = spawn('python3', ['-u', join(here, '../src/host/web/serve_web.py'), webDir, '0'],
                         { stdio: ['ignore', 'pipe', 'ignore'] });
    const url = await new Promise((done, fail) => {
        server.stdout.on('data', (chunk) => {
            const found = /http:\/\/\S+\//.exec(String(chunk));
            if (found) done(found[0]);
        });
        server.on('exit', () => fail(new Error('the server did not start')));
    });
    return { url, close: () => server.kill() };
}

const hz = 100;  // clock ticks a second in /proc (CLK_TCK on Linux)
function processTicks(pid) {
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
    return Number(fields[11]) + Number(fields[12]);  // utime, stime
}

// The browser's processes by their kind: renderer, gpu-process, utility, ...
function processesOf(browserPid) {
    const children = new Map();
    for (const name of readdirSync('/proc')) {
        if (!/^\d+$/.test(name)) continue;
        try {
            const stat = readFileSync(`/proc/${name}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
            const parent = Number(stat[1]);
            if (!children.has(parent)) children.set(parent, []);
            children.get(parent).push(Number(name));
        } catch {
            // gone meanwhile
        }
    }
    const kinds = {};
    const walk = (pid) => {
        for (const child of children.get(pid) ?? []) {
            let kind = 'other';
            try {
                const command = readFileSync(`/proc/${child}/cmdline`, 'utf8');
                kind = /--type=([\w-]+)/.exec(command)?.[1] ?? 'other';
            } catch {
                continue;
            }
            (kinds[kind] ??= []).push(child);
            walk(child);
        }
    };
    walk(browserPid);
    return kinds;
}

function launch() {
    return puppeteer.launch({
        executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
        headless: true,
        args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--autoplay-policy=no-user-gesture-required'],
    });
}

// Starts the demo as a user would: Enter on the start screen, or, on a page without one,
// the key that starts the sound.
async function start(page) {
    await page.waitForFunction(() => window.retrace?.running || document.getElementById('start-button'),
                               { timeout: 30_000 });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.retrace.running, { timeout: 30_000 });
}

async function cpu(url, width, height, ratio) {
    const browser = await launch();
    try {
        const page = await browser.newPage();
        await page.setViewport({ width, height, deviceScaleFactor: ratio });
        await page.goto(`${url}${query}`);
        await start(page);
        await sleep(3000);  // settled: the sound's queue full, the canvas at its size
        const kinds = processesOf(browser.process().pid);
        const measured = { renderer: kinds.renderer ?? [], gpu: kinds['gpu-process'] ?? [] };
        const ticks = () => Object.fromEntries(Object.entries(measured).map(
            ([kind, pids]) => [kind, pids.reduce((sum, pid) => sum + processTicks(pid), 0)]));
        const before = ticks();
        const t0 = performance.now();
        await sleep(seconds * 1000);
        const after = ticks();
        const took = (performance.now() - t0) / 1000;
        const share = (kind) => (100 * (after[kind] - before[kind]) / hz / took);
        const state = await page.evaluate(() => window.retrace);
        return { renderer: share('renderer'), gpu: share('gpu'), took, sound: state.sound };
    } finally {
        await browser.close();
    }
}

// The page's own figure for an unpaced run to Esc at 300 s: the clock time reached over
// the host's time from the run's start to its end (the page is too busy meanwhile to be
// asked reliably).
async function unpacedSpeed(url) {
    const browser = await launch();
    try {
        const page = await browser.newPage();
        await page.goto(`${url}?unpaced&esc=300`);
        await page.waitForFunction(() => window.retrace?.runs === 1, { timeout: 120_000, polling: 100 });
        return await page.evaluate(() => window.retrace.speed);
    } finally {
        await browser.close();
    }
}

// The first visit: everything fetched up to a second after the demo starts, as sent, and
// on the slow link the moment the start screen (or, on a page without one, the first
// frame) is painted, from the navigation's start.
async function firstVisit(url, throttled) {
    const browser = await launch();
    try {
        const page = await browser.newPage();
        const cdp = await page.createCDPSession();
        await cdp.send('Network.enable');
        await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
        if (throttled) {
            await cdp.send('Network.emulateNetworkConditions', {
                offline: false, latency: 150, downloadThroughput: 1.5e6 / 8, uploadThroughput: 1.5e6 / 8,
            });
        }
        let bytes = 0;
        cdp.on('Network.loadingFinished', (event) => { bytes += event.encodedDataLength; });
        await page.evaluateOnNewDocument(() => {
            const shown = () => {
                const start = document.getElementById('start');
                if (window.startScreenAt === undefined && ((start && !start.hidden) || window.retrace?.frame >= 0)) {
                    window.startScreenAt = performance.now();
                }
                if (window.retrace?.frame >= 0) {
                    window.stillAt = performance.now();
                    return;
                }
                requestAnimationFrame(shown);
            };
            requestAnimationFrame(shown);
        });
        await page.goto(url, { waitUntil: 'load', timeout: 60_000 });
        await page.waitForFunction(() => window.stillAt !== undefined, { timeout: 60_000 });
        const { shownAt, stillAt } = await page.evaluate(() => ({ shownAt: window.startScreenAt, stillAt: window.stillAt }));
        await start(page);
        await sleep(1000);
        return { bytes, shownAt, stillAt };
    } finally {
        await browser.close();
    }
}

const server = await serve();
try {
    const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
    console.log(`load average at the start: ${load}`);
    for (const [width, height, ratio] of [[1280, 720, 1], [1920, 1080, 2]]) {
        const r = await cpu(server.url, width, height, ratio);
        console.log(`${width} x ${height} x ${ratio}: renderer ${r.renderer.toFixed(1)}%, ` +
                    `GPU process ${r.gpu.toFixed(1)}%, together ${(r.renderer + r.gpu).toFixed(1)}% of a core ` +
                    `over ${r.took.toFixed(1)} s (sound: ${r.sound.consumed} samples played)`);
    }
    const speed = await unpacedSpeed(server.url);
    console.log(`unpaced: ${speed ? `${speed.toFixed(0)}x real time` : 'not said'}`);
    const fast = await firstVisit(server.url, false);
    console.log(`first visit: ${fast.bytes} bytes sent`);
    const slow = await firstVisit(server.url, true);
    console.log(`start screen at 1.5 Mbit/s, 150 ms latency: ${(slow.shownAt / 1000).toFixed(2)} s`);
    console.log(`still at 1.5 Mbit/s, 150 ms latency: ${(slow.stillAt / 1000).toFixed(2)} s`);
} finally {
    server.close();
}
