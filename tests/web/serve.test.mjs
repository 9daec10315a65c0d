// The page as make serve-web serves it: each file's gzip copy, which make web writes beside
// it, sent with Content-Encoding to a browser that takes it, the original to one that does
// not; a first visit that sends less than 90,000 bytes; and the page, so sent, runs.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFile, readdir } from 'node:fs/promises';
import { request } from 'node:http';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';

import { launchBrowser, webDir } from './support.mjs';

const kScript = new URL('../../src/host/web/serve_web.py', import.meta.url).pathname;

let server, url, browser;
before(async () => {
    server = spawn('python3', ['-u', kScript, webDir, '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
    url = await new Promise((resolve, reject) => {
        server.stdout.on('data', (chunk) => {
            const found = /http:\/\/\S+\//.exec(String(chunk));
            if (found) resolve(found[0]);
        });
        server.on('exit', (code) => reject(new Error(`serve_web.py ended with ${code}`)));
    });
    browser = await launchBrowser();
});
after(async () => {
    await browser?.close();
    server?.kill();
});

function get(path, encoding) {
    return new Promise((resolve, reject) => {
        const headers = encoding ? { 'Accept-Encoding': encoding } : {};
        request(new URL(path, url), { headers }, (response) => {
            const parts = [];
            response.on('data', (part) => parts.push(part));
            response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(parts) }));
        }).on('error', reject).end();
    });
}

test('every file has its gzip copy, sent as the file with Content-Encoding to a browser that takes it', async () => {
    const files = (await readdir(webDir)).filter((name) => !name.endsWith('.gz'));
    assert.ok(files.includes('retrace.wasm') && files.includes('index.html'));
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
    for (const name of files) {
        const original = await readFile(join(webDir, name));
        const copy = await readFile(join(webDir, `${name}.gz`));
        assert.ok(gunzipSync(copy).equals(original), `${name}.gz is ${name}`);
        const type = types[name.slice(name.lastIndexOf('.'))];
        const compressed = await get(name, 'gzip, deflate, br');
        assert.equal(compressed.status, 200);
        assert.equal(compressed.headers['content-encoding'], 'gzip', name);
        assert.match(compressed.headers['content-type'], new RegExp(`^${type}`), name);
        assert.ok(compressed.body.equals(copy), name);
        const plain = await get(name, 'identity');
        assert.equal(plain.headers['content-encoding'], undefined, name);
        assert.ok(plain.body.equals(original), name);
        const refused = await get(name, 'gzip;q=0');
        assert.equal(refused.headers['content-encoding'], undefined, `${name}, gzip refused`);
    }
    const index = await get('', 'gzip');
    assert.equal(index.headers['content-encoding'], 'gzip', 'the folder\'s index.html too');
    assert.equal((await get('missing.js', 'gzip')).status, 404);
});

test('a first visit sends less than 90,000 bytes, and the page so sent runs', async () => {
    const page = await browser.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    let bytes = 0;
    const encodings = new Map();
    cdp.on('Network.responseReceived', (event) => {
        encodings.set(event.response.url, event.response.headers['Content-Encoding'] ?? event.response.headers['content-encoding']);
    });
    cdp.on('Network.loadingFinished', (event) => { bytes += event.encodedDataLength; });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(url);
    await page.waitForFunction(() => window.retrace.frame >= 0, { timeout: 20_000 });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.retrace.running, { timeout: 20_000 });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    console.log(`first visit: ${bytes} bytes`);
    assert.ok(bytes < 90_000, `${bytes} bytes`);
    assert.equal(encodings.get(`${url}retrace.wasm`), 'gzip');
    assert.deepEqual(errors, []);
    await page.close();
});
