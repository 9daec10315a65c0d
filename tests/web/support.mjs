// What the page's tests share: the page's folder served on 127.0.0.1 by a server of the
// test's own, Debian's chromium driven headless, and the native recorder for reference.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { promisify } from 'node:util';

import puppeteer from 'puppeteer-core';

export const webDir = process.env.RETRACE_WEB_PAGE;
export const recorder = process.env.RETRACE_TOOL;
if (!webDir || !existsSync(join(webDir, 'index.html'))) {
    throw new Error(`no page at RETRACE_WEB_PAGE (${webDir}): build it with make web`);
}

const kTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
};

// Serves the page's folder and nothing else.
export async function servePage() {
    const server = createServer(async (request, response) => {
        const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
        const file = join(webDir, path.endsWith('/') ? `${path}index.html` : path);
        let body = null;
        try {
            if (!path.includes('..')) body = await readFile(file);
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
        close: () => new Promise((resolve) => server.close(resolve)),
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
