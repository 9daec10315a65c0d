// The page around the program: the canvas, the sound, the keys and the run's start and
// end. The program and the virtual PC run in the module (web_front_end.cpp), which calls
// the hooks below at each frame.
//
// Query parameters, for tests and for measuring: `unpaced` runs the PC as fast as it can,
// without sound; `esc=SECONDS` presses Esc at that clock time.

import { usageOf } from './keys.js';

const params = new URLSearchParams(location.search);
const unpaced = params.has('unpaced');
const escapeAt = /^\d+(\.\d+)?$/.test(params.get('esc')) ? Number(params.get('esc')) : -1;

const screen = document.getElementById('screen');
const soundLine = document.getElementById('sound');
const ended = document.getElementById('ended');
const endedText = document.getElementById('ended-text');
const again = document.getElementById('again');

// What the page knows of the run, for a look from the console and for the tests.
const state = (window.retrace = {
    runs: 0,  // runs ended
    running: false,
    code: null,  // the last run's return code
    fault: null,
    frame: -1,  // the frame shown: its number and the clock time, in seconds, it ended at
    seconds: 0,
    // The audio context's rate; samples posted to the worklet, arrived there, waiting there
    // and played; output samples played as silence for want of sound.
    sound: { rate: 0, posted: 0, received: 0, queued: 0, consumed: 0, starved: 0 },
});

// The picture: the frame as the VGA showed it goes into a 320 x 200 picture, which is
// scaled by whole numbers without smoothing onto the canvas; the browser then scales the
// canvas, smoothly, down to the largest 4:3 rectangle of the tab. So the picture stays
// sharp at any size, and no pixel is wider than its neighbour. The module lays it out, as
// it does the window's.
const picture = document.createElement('canvas');
picture.width = 320;
picture.height = 200;
const pictureContext = picture.getContext('2d');
const frameImage = pictureContext.createImageData(320, 200);
const screenContext = screen.getContext('2d');

function draw() {
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(picture, 0, 0, screen.width, screen.height);
}

let pixelRatio = 1;  // device pixels a CSS pixel, as last laid out
function layOut() {
    pixelRatio = window.devicePixelRatio || 1;
    module._retrace_lay_out(Math.max(1, Math.round(window.innerWidth * pixelRatio)),
                            Math.max(1, Math.round(window.innerHeight * pixelRatio)));
}

// The sound. Browsers start an audio context only after a gesture on the page; until
// then the demo runs paced by the clock, silent, and says how to hear it.
let sound = null;  // { context, node, ready }

function showSoundLine() {
    soundLine.hidden = !state.running || !sound?.ready || sound.context.state === 'running';
}

function openSound(rate) {
    if (typeof AudioContext === 'undefined' || typeof AudioWorkletNode === 'undefined') return;
    let context;
    try {
        context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
    } catch {
        context = new AudioContext({ latencyHint: 'interactive' });  // the worklet resamples
    }
    sound = { context, node: null, ready: false };
    state.sound.rate = context.sampleRate;
    context.onstatechange = showSoundLine;
    context.audioWorklet.addModule('sound_worklet.js').then(() => {
        const node = new AudioWorkletNode(context, 'retrace-sound', {
            numberOfInputs: 0,
            outputChannelCount: [1],
            processorOptions: { sourceRate: rate },
        });
        node.port.onmessage = (event) => Object.assign(state.sound, event.data);
        node.connect(context.destination);
        sound.node = node;
        sound.ready = true;
        showSoundLine();
    }, (error) => {
        console.error('retrace: no sound:', error);
        sound = null;
    });
}

function startSound() {
    // A browser that refuses the start now is asked again at the next gesture.
    if (sound && sound.context.state !== 'running') sound.context.resume().catch(() => {});
}
window.addEventListener('pointerdown', startSound);

// The keys, as the window sends them: physical keys to set-1 codes, queued here until the
// next frame takes them. A chord with Ctrl, Alt or a system key stays the browser's too.
const keyCodes = [];
function onKey(event, pressed) {
    if (pressed) startSound();
    if (!state.running) return;
    const usage = usageOf(event.code);
    if (usage === undefined) return;
    const chord = (event.ctrlKey && !event.code.startsWith('Control')) ||
                  (event.altKey && !event.code.startsWith('Alt')) ||
                  (event.metaKey && !event.code.startsWith('Meta'));
    if (!chord) event.preventDefault();
    const code = module._retrace_port_code(usage, pressed ? 1 : 0, event.repeat ? 1 : 0);
    if (code) keyCodes.push(code);
}
window.addEventListener('keydown', (event) => onKey(event, true));
window.addEventListener('keyup', (event) => onKey(event, false));

// What the module calls.
const page = {
    // In device pixels: the 4:3 rectangle, and the canvas's size, the picture scaled up.
    placeScreen(x, y, width, height, canvasWidth, canvasHeight) {
        Object.assign(screen.style, {
            left: `${x / pixelRatio}px`,
            top: `${y / pixelRatio}px`,
            width: `${width / pixelRatio}px`,
            height: `${height / pixelRatio}px`,
        });
        if (screen.width !== canvasWidth || screen.height !== canvasHeight) {
            screen.width = canvasWidth;
            screen.height = canvasHeight;
        }
        draw();
    },
    showFrame(rgba, number, seconds) {
        frameImage.data.set(rgba);
        pictureContext.putImageData(frameImage, 0, 0);
        draw();
        state.frame = number;
        state.seconds = seconds;
    },
    play(samples) {
        state.sound.posted += samples.length;
        const copy = samples.slice();
        sound.node.port.postMessage(copy, [copy.buffer]);
    },
    soundQueued() {
        if (!sound || !sound.ready || sound.context.state !== 'running') return -1;
        return state.sound.posted - state.sound.received + state.sound.queued;
    },
    takeKey() {
        return keyCodes.length ? keyCodes.shift() : -1;
    },
    fault(what) {
        state.fault = what;
    },
};

let module;

async function run() {
    ended.hidden = true;
    keyCodes.length = 0;
    state.running = true;
    state.fault = null;
    showSoundLine();
    const code = await module.ccall('retrace_run', 'number', ['number', 'number'],
                                    [unpaced ? 1 : 0, escapeAt], { async: true });
    state.running = false;
    state.code = code;
    state.runs += 1;
    showSoundLine();
    endedText.textContent = state.fault ? `The virtual PC stopped: ${state.fault}.`
                                        : `The demo ended with return code ${code}.`;
    ended.hidden = false;
    again.focus();
}
again.addEventListener('click', run);

module = await createRetrace({ page });
window.addEventListener('resize', layOut);
layOut();
if (!unpaced) openSound(module._retrace_sample_rate());
run();
