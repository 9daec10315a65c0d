// The page's own module under node, without a browser: the sound it hands the page for 20
// virtual seconds is the recorder's, sample for sample, the channels the page mutes change
// that sound and nothing else, and the browser's names of keys reach the set-1 codes the
// window sends.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { test } from 'node:test';

import { record, wavSamples, webDir, withTemporaryDirectory } from './support.mjs';

// The module as page.js starts it, with a page that takes the sound as fast as it comes.
async function loadModule(page) {
    const createRetrace = createRequire(import.meta.url)(join(webDir, 'retrace.js'));
    return createRetrace({ page, wasmBinary: await readFile(join(webDir, 'retrace.wasm')) });
}

function soundlessPage(blocks) {
    return {
        showFrame() {},
        play: (samples) => blocks.push(Buffer.from(samples.slice().buffer)),  // samples is a view of the heap
        soundQueued: () => 0,
        takeKey: () => -1,
        hold: () => 0,
        inspect: () => 0,
        muted: () => 0,
        fault: (what) => assert.fail(`the virtual PC stopped: ${what}`),
    };
}


test('the sound for Esc at 20 s is the recorder\'s, sample for sample', async () => {
    const expected = await withTemporaryDirectory(async (dir) => {
        await record(['--seconds', '20', '--wav', join(dir, 'sound.wav')]);
        return wavSamples(await readFile(join(dir, 'sound.wav')));
    });
    const blocks = [];
    const module = await loadModule(soundlessPage(blocks));
    const code = await module.ccall('retrace_run', 'number', ['number', 'number'], [0, 20], { async: true });
    assert.equal(code, 0);
    const samples = Buffer.concat(blocks);
    assert.equal(samples.length, expected.length, 'as many samples');
    assert.ok(samples.equals(expected), 'the same samples');
});

// A run with Esc at `seconds` and the chip's channels of `muted` unheard from its first
// frame: its sound, and a digest of each frame's pixels and colours.
async function mutedRun(seconds, muted) {
    const blocks = [];
    const frames = [];
    let module = null;
    const page = {
        ...soundlessPage(blocks),
        muted: () => muted,
        showFrame(pixels, colours) {
            const bytes = Buffer.concat([module.HEAPU8.subarray(pixels, pixels + 64000),
                                         module.HEAPU8.subarray(colours, colours + 48)]);
            frames.push(createHash('sha1').update(bytes).digest('hex'));
        },
    };
    module = await loadModule(page);
    const code = await module.ccall('retrace_run', 'number', ['number', 'number'], [0, seconds], { async: true });
    assert.equal(code, 0);
    const samples = Buffer.concat(blocks);
    return { frames, samples: new Int16Array(samples.buffer, samples.byteOffset, samples.length / 2) };
}

test('the page\'s mutes change what is heard and nothing else: the frames stay, all muted is silence', async () => {
    const heard = await mutedRun(6, 0);
    const cases = [
        { muted: 0b000000100, what: 'channel 3' },
        { muted: 0x1ff & ~0b1, what: 'channel 1 alone' },
        { muted: 0x1ff, what: 'every channel' },
    ];
    for (const c of cases) {
        const run = await mutedRun(6, c.muted);
        assert.deepEqual(run.frames, heard.frames, `${c.what}: the same frames`);
        assert.equal(run.samples.length, heard.samples.length, `${c.what}: as many samples`);
        const changed = run.samples.filter((v, i) => v !== heard.samples[i]).length;
        assert.ok(changed > 10_000, `${c.what}: ${changed} samples changed`);
        if (c.muted === 0x1ff) assert.ok(run.samples.every((v) => v === 0), 'every channel muted: silence');
    }
});

test('the browser\'s key names give the window\'s set-1 codes', async () => {
    const source = await readFile(join(webDir, 'keys.js'));
    const { usageOf } = await import(`data:text/javascript;base64,${source.toString('base64')}`);
    const module = await loadModule(soundlessPage([]));
    const portCode = (code, pressed) => {
        const usage = usageOf(code);
        return usage === undefined ? 0 : module._retrace_port_code(usage, pressed ? 1 : 0, 0);
    };
    const cases = [
        ['Escape', 0x01], ['Digit1', 0x02], ['Digit0', 0x0b], ['Minus', 0x0c], ['Equal', 0x0d],
        ['Backspace', 0x0e], ['Tab', 0x0f], ['KeyQ', 0x10], ['KeyP', 0x19], ['BracketLeft', 0x1a],
        ['BracketRight', 0x1b], ['Enter', 0x1c], ['ControlLeft', 0x1d], ['KeyA', 0x1e],
        ['Semicolon', 0x27], ['Quote', 0x28], ['Backquote', 0x29], ['ShiftLeft', 0x2a],
        ['Backslash', 0x2b], ['KeyZ', 0x2c], ['KeyM', 0x32], ['Comma', 0x33], ['Period', 0x34],
        ['Slash', 0x35], ['ShiftRight', 0x36], ['AltLeft', 0x38], ['Space', 0x39], ['CapsLock', 0x3a],
        // Outside the main block, or of no keyboard: no code.
        ['ControlRight', 0], ['AltRight', 0], ['MetaLeft', 0], ['IntlBackslash', 0], ['F1', 0],
        ['ArrowUp', 0], ['Numpad1', 0], ['', 0],
    ];
    for (const [name, code] of cases) {
        assert.equal(portCode(name, true), code, `${name} pressed`);
        assert.equal(portCode(name, false), code && code | 0x80, `${name} released`);
    }
});
