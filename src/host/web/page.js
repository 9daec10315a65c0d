// The page around the program: its loading, the start screen, the picture, the sound, the
// keys and the controls, the run's start and end, and the user's own module and message.
// The program and the virtual PC run in the module (web_front_end.cpp), which calls the
// hooks of `page` below at each frame; checks and saves run in a worker of their own
// (worker.js), on a second copy of the module, so that the demo plays on meanwhile.
//
// Query parameters: `autostart` skips the start screen (never with prefers-reduced-motion);
// `message=TEXT` types TEXT instead of the demo's message; `inspect` starts with the
// inspector's panel shown (F1); `vgm=URL` plays the YM3812 log at URL, a file of this
// page's own server, in the player. For tests and for measuring:
// `unpaced` runs the PC as fast as it can, without sound, from the start; `esc=SECONDS`
// presses Esc at that clock time; `renderer=2d` leaves WebGL out, `renderer=webgl2` takes it
// even where it is drawn in software.

import { usageOf } from './keys.js';
import { Picture, screenshotPng } from './picture.js';

// The module's size as built, for the progress bar: a compressed answer's length is not it.
const kWasmBytes = Number('@WASM_BYTES@') || 0;

const params = new URLSearchParams(location.search);
const unpaced = params.has('unpaced');
const reducedMotion = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
const autostart = unpaced || (params.has('autostart') && !reducedMotion);
const escapeAt = /^\d+(\.\d+)?$/.test(params.get('esc')) ? Number(params.get('esc')) : -1;

const $ = (id) => document.getElementById(id);
const stage = $('stage');

// What the page knows of the run, for a look from the console and for the tests.
const state = (window.retrace = {
    phase: 'loading',  // loading, start, starting, running, ended, failed
    runs: 0,  // runs ended
    running: false,
    code: null,  // the last run's return code
    fault: null,
    failure: null,  // the sentence shown when the page cannot go on
    frame: -1,  // the frame shown: its number and the clock time, in seconds, it ended at
    seconds: 0,
    speed: null,  // an unpaced run's virtual seconds per second, once it has ended
    paused: false,
    muted: false,
    held: false,  // the program standing still: paused, or hidden without sound
    renderer: null,
    inputs: { module: null, message: null },  // the names of the user's own, if any
    // The inspector's panel: shown or not, on which page, and the frames it has drawn.
    inspector: { shown: params.has('inspect'), page: 'live', drawn: 0 },
    channels: 0,  // the chip's channels left unheard, bit c for channel c
    // The audio context's rate; samples posted to the worklet, arrived there, waiting there
    // and played; output samples played as silence for want of sound.
    sound: { state: 'none', rate: 0, posted: 0, received: 0, queued: 0, consumed: 0, starved: 0 },
});

// Failures the user must know of: one sentence over the picture, and the console's.
function fail(sentence, error) {
    state.phase = 'failed';
    state.failure = sentence;
    $('failure').textContent = sentence;
    $('failure').hidden = false;
    $('start').hidden = true;
    if (error) console.error('retrace:', sentence, error);
}

function notice(text) {
    $('notice').textContent = text;
}

// The picture, laid out as the window lays out its own: the largest 4:3 rectangle of the
// stage, whatever size the page leaves it.
const picture = new Picture($('screen'), params.get('renderer'));
const screen = picture.canvas;
state.renderer = picture.kind;
picture.onDrawn = (frame) => {
    state.frame = frame.number;
    state.seconds = frame.seconds;
    if (frame.panel >= 0) drawPanel(frame.panel);
    if (!favicon) makeFavicon();
};

function layOut() {
    if (state.mode === 'player') return playerSide?.then((side) => side.layOut());
    if (!module) return;
    const ratio = window.devicePixelRatio || 1;
    module._retrace_lay_out(Math.max(1, Math.round(stage.clientWidth * ratio)),
                            Math.max(1, Math.round(stage.clientHeight * ratio)),
                            state.inspector.shown ? 1 : 0);
}
new ResizeObserver(layOut).observe(stage);
window.addEventListener('resize', layOut);

// The favicon: the middle of the first picture drawn, in the demo's own colours.
let favicon = false;
function makeFavicon() {
    favicon = true;
    const icon = document.createElement('canvas');
    icon.width = icon.height = 32;
    const context = icon.getContext('2d');
    const image = new ImageData(new Uint8ClampedArray(picture.rgba), 320, 200);
    const whole = document.createElement('canvas');
    whole.width = 320;
    whole.height = 200;
    whole.getContext('2d').putImageData(image, 0, 0);
    context.imageSmoothingEnabled = false;
    context.drawImage(whole, 60, 0, 200, 200, 0, 0, 32, 32);
    const link = document.querySelector('link[rel=icon]');
    link.href = icon.toDataURL('image/png');
}

// The sound. Browsers start an audio context only after a gesture on the page: the Start
// control is that gesture, and the run begins once the sound plays, so that the song is
// heard from its first sample. Without AudioWorklet (or if it fails) the demo runs silent,
// paced by the clock, and says so.
let sound = null;  // { context, gain, node }
// The chip's own rate, asked of the audio context within the gesture, before the module
// that says it may have loaded (load() holds the two to agree).
const kChipRate = 49716;
const kAskForSound = 'Click or press a key for sound.';

function openSound(rate) {
    if (typeof AudioContext === 'undefined' || typeof AudioWorkletNode === 'undefined') {
        notice('This browser has no AudioWorklet: the demo runs without sound.');
        state.sound.state = 'none';
        return Promise.resolve();
    }
    let context;
    try {
        context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
    } catch {
        try {
            context = new AudioContext({ latencyHint: 'interactive' });  // the worklet resamples
        } catch (error) {
            notice('The sound could not start: the demo runs without sound.');
            console.error('retrace: no audio context:', error);
            return Promise.resolve();
        }
    }
    // Asked for now, within the gesture, as browsers want.
    const resumed = context.resume().catch(() => {});
    state.sound.rate = context.sampleRate;
    return context.audioWorklet.addModule('sound_worklet.js').then(() => {
        const node = new AudioWorkletNode(context, 'retrace-sound', {
            numberOfInputs: 0,
            outputChannelCount: [2],
            processorOptions: { sourceRate: rate },
        });
        node.port.onmessage = (event) => {
            Object.assign(state.sound, event.data);
            soundReported = performance.now();
        };
        const gain = new GainNode(context, { gain: state.muted ? 0 : 1 });
        node.connect(gain).connect(context.destination);
        sound = { context, gain, node, channels: 1 };
        context.onstatechange = () => {
            state.sound.state = context.state;
            if (context.state === 'running') soundStarted();
            if (context.state === 'running' && $('notice').textContent === kAskForSound) notice('');
        };
        state.sound.state = context.state;
        if (autostart && context.state !== 'running') notice(kAskForSound);
        // A browser that holds the sound back past a moment gets a silent demo, which
        // takes the sound up when a later gesture lets it start.
        return Promise.race([resumed, new Promise((done) => setTimeout(done, 1000))]);
    }, (error) => {
        notice('The sound could not start: the demo runs without sound.');
        console.error('retrace: no sound:', error);
        context.close().catch(() => {});
    });
}

function soundPlays() {
    return sound?.context.state === 'running';
}

// The clock time of the sound being heard now, which the picture keeps to: the worklet's
// last count of samples played, carried on by the host's clock since, less the speakers'
// latency, mapped through the blocks posted to the clock times they reach. Held, it stays
// where the sound stopped; without sound, none.
const posts = [];  // { end: samples posted through the block, until: its clock time }
let soundReported = 0;
let heard = null;
function soundClock() {
    if (!sound || posts.length === 0) return null;
    if (!soundPlays()) return state.running ? heard : null;
    const since = Math.min(0.1, (performance.now() - soundReported) / 1000);
    const latency = sound.context.outputLatency || sound.context.baseLatency || 0;
    const played = state.sound.consumed + (since - latency) * kChipRate;
    const block = posts.find((post) => post.end >= played) ?? posts.at(-1);
    heard = block.until - Math.max(0, block.end - played) / kChipRate;
    return heard;
}
picture.clock = soundClock;

// The sound runs while the program does.
function followRun() {
    const hold = state.paused || (document.hidden && (!soundPlays() || state.muted));
    if (state.running) state.held = hold;
    if (!sound) return;
    const wanted = state.running && !state.held;
    if (wanted && sound.context.state === 'suspended') sound.context.resume().catch(() => {});
    if (!wanted && sound.context.state === 'running') sound.context.suspend().catch(() => {});
}

// A hidden tab goes on while its sound is heard, as a music player does; silent, it
// stands still until it is shown again.
document.addEventListener('visibilitychange', followRun);
// A browser that held the sound back (a page started without the Start gesture) lets it
// start at a later one.
window.addEventListener('pointerdown', followRun);
window.addEventListener('keydown', followRun);

// The keys, as the window sends them: physical keys to set-1 codes, queued here until the
// next frame takes them. Tab, and any key with Ctrl, Alt or Meta held, stay the browser's;
// so do keys meant for the page's own controls.
const keyCodes = [];
const gestureKeys = new Set();  // the Start gesture's keys, whose release is not the program's
function chord(event) {
    return event.ctrlKey || event.altKey || event.metaKey || event.code === 'Tab';
}
function within(event, selector) {
    return event.target instanceof HTMLElement && event.target.closest(selector) !== null;
}
// A control's own keys stay its: a text field's every key, a button's Enter and Space.
function forProgram(event) {
    if (chord(event) || within(event, 'input, textarea, dialog, select, a')) return false;
    return !within(event, 'button') || !['Enter', 'NumpadEnter', 'Space'].includes(event.code);
}

// The inspector's panel beside the picture, drawn by a module of its own that is fetched
// the first time it is shown (panel.js). F1 and the Inspector control go, as the window's
// F1 does, from no panel to its live page, to its registers, and back to none.
let panel = null;  // a promise of the panel's drawing
let panelDrawer = null;  // and the drawing, once it has come
let panelSlot = -1;  // the state to draw once it comes
function nextPanelPage() {
    const inspector = state.inspector;
    if (!inspector.shown) Object.assign(inspector, { shown: true, page: 'live' });
    else if (inspector.page === 'live') inspector.page = 'registers';
    else inspector.shown = false;
    followPanel();
}

function followPanel() {
    const { shown, page } = state.inspector;
    $('panel').hidden = !shown || state.mode === 'player';
    setPressed($('inspect'), shown, !shown ? 'Inspector' : page === 'live' ? 'Registers' : 'Hide inspector');
    if (shown && !panelDrawer) {
        notice('Loading the inspector…');
        loadPanelDrawer().then(() => {
            if ($('notice').textContent === 'Loading the inspector…') notice('');
        }, () => {});
    }
    panelDrawer?.setPage(page === 'registers' ? 1 : 0);
    if (shown && panelSlot >= 0) drawPanel(panelSlot);
    layOut();
}

function loadPanelDrawer() {
    panel ??= import('./panel.js').then(({ loadPanel }) => loadPanel($('panel'), module)).then((drawer) => {
        panelDrawer = drawer;
        followPanel();
        setChannels(state.channels);
    }, (error) => {
        panel = null;
        state.inspector.shown = false;
        followPanel();
        notice(`The inspector could not be loaded: ${error.message}.`);
        console.error('retrace: no inspector:', error);
        throw error;
    });
    return panel;
}

function drawPanel(slot) {
    panelSlot = slot;
    if (!state.inspector.shown || !panelDrawer) return;
    panelDrawer.draw(slot);
    state.inspector.drawn += 1;
}

// The number row mutes, solos and hears again the chip's channels, by the module's rule.
function keyChannel(code) {
    const digit = /^Digit(\d)$/.exec(code);
    return digit ? Number(digit[1]) - 1 : null;
}
// The panel says which are left unheard, and so do the title and a line over the picture,
// in the panel's words, once its module has come.
function setChannels(channels) {
    state.channels = channels;
    if (!panelDrawer) {
        if (channels) loadPanelDrawer().catch(() => {});
        return;
    }
    const line = panelDrawer.mutedLine(channels);
    $('channels').textContent = line;
    $('channels').hidden = line === '';
    document.title = line ? `${kTitle} (${line})` : kTitle;
}
const kTitle = document.title;

function onKey(event, pressed) {
    if (state.phase === 'start' || state.phase === 'loading') {
        // Enter or Space, on the Start control or anywhere; its release is kept from the run.
        if (pressed && ['Enter', 'NumpadEnter', 'Space'].includes(event.code) && !chord(event) &&
            !within(event, 'input, textarea, dialog, select, a')) {
            event.preventDefault();
            gestureKeys.add(event.code);
            start();
        }
        return;
    }
    if (!pressed && gestureKeys.delete(event.code)) return;
    if (state.phase !== 'running' || chord(event)) return;
    if (state.mode === 'player') {
        playerSide.then((side) => side.key(event, pressed));
        return;
    }
    // The window's own keys, where the browser leaves them to the page, from a control too.
    const channel = keyChannel(event.code);
    if ((event.code === 'Pause' || event.code === 'KeyM' || event.code === 'F1' || channel !== null) &&
        !within(event, 'input, textarea, dialog, select')) {
        event.preventDefault();
        if (!pressed || event.repeat) return;
        if (event.code === 'Pause') setPaused(!state.paused);
        else if (event.code === 'KeyM') setMuted(!state.muted);
        else if (event.code === 'F1') nextPanelPage();
        else setChannels(module._retrace_muted_after(state.channels, channel, event.shiftKey ? 1 : 0));
        return;
    }
    if (!forProgram(event)) return;
    const usage = usageOf(event.code);
    if (usage === undefined) return;
    event.preventDefault();
    const code = module._retrace_port_code(usage, pressed ? 1 : 0, event.repeat ? 1 : 0);
    if (code) keyCodes.push(code);
    // A paused program could never read its Esc.
    if (code === 1) setPaused(false);
}
window.addEventListener('keydown', (event) => onKey(event, true));
window.addEventListener('keyup', (event) => onKey(event, false));

// The controls: a bar over the picture, shown on a movement of the pointer, a tap or the
// focus, and put away after a few seconds while the demo runs.
const bar = $('bar');
let barTimer = 0;
function showBar() {
    if (state.phase !== 'running') return;
    bar.hidden = false;
    bar.classList.remove('away');
    clearTimeout(barTimer);
    barTimer = setTimeout(() => {
        if (state.phase === 'running' && !bar.contains(document.activeElement) && !state.paused) {
            bar.classList.add('away');
        }
    }, 3000);
}
stage.addEventListener('pointermove', showBar);
stage.addEventListener('pointerdown', showBar);
bar.addEventListener('focusin', showBar);

function setPressed(button, pressed, label) {
    button.setAttribute('aria-pressed', String(pressed));
    if (label) button.textContent = label;
}

function setPaused(paused) {
    if (state.paused === paused) return;
    state.paused = paused;
    setPressed($('pause'), paused, paused ? 'Go on' : 'Pause');
    notice(paused ? 'Paused' : '');
    followRun();
    showBar();
}

function setMuted(muted) {
    state.muted = muted;
    setPressed($('sound'), muted, muted ? 'Sound on' : 'Sound off');
    if (sound) sound.gain.gain.value = muted ? 0 : 1;
    followRun();
    showBar();
}

// Full screen: the Fullscreen API on the picture's stage, with its controls; where the
// browser has none (some phones), the stage fills the browser's viewport instead.
const fullScreenApi = typeof stage.requestFullscreen === 'function' && document.fullscreenEnabled !== false;
function fullScreen() {
    return fullScreenApi ? document.fullscreenElement === stage : stage.classList.contains('filled');
}
function toggleFullScreen() {
    if (fullScreenApi) {
        if (fullScreen()) document.exitFullscreen().catch(() => {});
        else stage.requestFullscreen({ navigationUI: 'hide' }).catch((error) => console.warn('retrace: no full screen:', error));
    } else {
        stage.classList.toggle('filled');
        followFullScreen();
    }
}
function followFullScreen() {
    setPressed($('full-screen'), fullScreen(), fullScreen() ? 'Leave full screen' : 'Full screen');
    layOut();
}
document.addEventListener('fullscreenchange', followFullScreen);
screen.addEventListener('dblclick', toggleFullScreen);

function pressEscape() {
    keyCodes.push(0x01, 0x81);
    setPaused(false);
}

// With the panel shown, the panel beside the picture, as the window's F12 saves them.
let shots = 0;
async function saveScreenshot() {
    const inspected = state.inspector.shown && panelDrawer && panelSlot >= 0;
    const blob = await (state.mode === 'player' ? (await playerSide).screenshot()
        : inspected ? panelDrawer.screenshot(picture.pixels) : screenshotPng(picture.pixels, picture.colours));
    download(blob, `retrace-${String(++shots).padStart(4, '0')}.png`);
}

function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

$('full-screen').addEventListener('click', toggleFullScreen);
$('inspect').addEventListener('click', nextPanelPage);
$('sound').addEventListener('click', () => setMuted(!state.muted));
$('pause').addEventListener('click', () => setPaused(!state.paused));
$('screenshot').addEventListener('click', saveScreenshot);
$('end').addEventListener('click', () => (state.mode === 'player' ? playerSide.then((side) => side.stop()) : pressEscape()));

// The user's own module and message, checked in the worker by the command line's own
// checks; a valid one restarts the run with it.
const inputs = { module: null, message: null, moduleName: null, messageText: null };
let worker = null;
let workerCalls = 0;
const workerWaits = new Map();
function askWorker(request, transfer = []) {
    if (!worker) {
        worker = new Worker('worker.js');
        worker.onmessage = (event) => {
            const wait = workerWaits.get(event.data.id);
            if (event.data.progress !== undefined) return wait?.progress?.(event.data.progress);
            workerWaits.delete(event.data.id);
            if (event.data.error) wait?.fail(new Error(event.data.error));
            else wait?.done(event.data);
        };
        worker.onerror = (event) => {
            for (const wait of workerWaits.values()) wait.fail(new Error(event.message || 'the worker failed'));
            workerWaits.clear();
        };
    }
    const id = ++workerCalls;
    return new Promise((done, failed) => {
        workerWaits.set(id, { done, fail: failed, progress: request.onProgress });
        const { onProgress, ...message } = request;
        worker.postMessage({ id, ...message }, transfer);
    });
}

const dialog = $('inputs');
const errorsBox = $('inputs-errors');
const messageBox = $('message-text');

function showErrors(text) {
    errorsBox.textContent = text;
}

// A file is a message if it reads as text; anything else is taken for a module.
function looksLikeText(bytes, name) {
    if (/\.txt$/i.test(name)) return true;
    if (/\.(mod|bin|dat)$/i.test(name)) return false;
    return bytes.length <= 64 * 1024 && bytes.every((b) => b === 9 || b === 10 || b === 13 || (b >= 32 && b < 127));
}

async function takeFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (looksLikeLog(bytes, file.name)) {
        closeInputs();
        return takeLogs([file]);
    }
    if (looksLikeText(bytes, file.name)) {
        const text = new TextDecoder().decode(bytes);
        messageBox.value = text.replace(/\r?\n$/, '');
        return playMessage(text, file.name);
    }
    const result = await askWorker({ kind: 'check-module', bytes, name: file.name });
    if (result.errors) {
        openInputs();
        showErrors(result.errors);
        return;
    }
    inputs.module = bytes;
    inputs.moduleName = file.name;
    state.inputs.module = file.name;
    closeInputs();
    restart();
}

let messageChecks = 0;
async function checkMessage(text, name) {
    const turn = ++messageChecks;
    const result = await askWorker({ kind: 'check-message', text, name });
    if (turn !== messageChecks) return null;  // another has been typed since
    showErrors(result.errors);
    return result;
}

async function playMessage(text, name) {
    const result = await checkMessage(text, name);
    if (!result) return;
    if (result.errors) {
        openInputs();
        return;
    }
    useMessage(text, result.stored);
    closeInputs();
    restart();
}

function useMessage(text, stored) {
    inputs.message = stored;
    inputs.messageText = text;
    state.inputs.message = text;
    describeMessage(text);
    // The address carries it, so that a link shares it.
    const address = new URL(location.href);
    if (text === null) address.searchParams.delete('message');
    else address.searchParams.set('message', text);
    history.replaceState(null, '', address);
}

// The picture's description carries the text the program types.
function describeMessage(text) {
    const typed = (text ?? module?.UTF8ToString(module._retrace_embedded_message()) ?? '').replace(/\s+/g, ' ').trim();
    screen.setAttribute('aria-label', `The demo's picture: a cube turning while a message is typed over it: “${typed}”`);
}

// The demo stands still while the dialog is open, however it is closed (Esc too).
function openInputs() {
    if (!dialog.open) dialog.showModal();
    if (state.phase === 'running') setPaused(true);
}
function closeInputs() {
    if (dialog.open) dialog.close();
}
dialog.addEventListener('close', () => setPaused(false));
$('choose').addEventListener('click', openInputs);
$('close-inputs').addEventListener('click', closeInputs);
$('file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) takeFile(file).catch((error) => showErrors(`${file.name}: ${error.message}`));
});
messageBox.addEventListener('input', () => checkMessage(messageBox.value, 'message').catch(() => {}));
$('play-message').addEventListener('click', () => playMessage(messageBox.value, 'message'));
$('own-inputs').addEventListener('click', () => {
    inputs.module = null;
    inputs.moduleName = null;
    state.inputs.module = null;
    useMessage(null, null);
    closeInputs();
    restart();
});

// A file dropped anywhere on the page.
let dragDepth = 0;
window.addEventListener('dragenter', (event) => {
    if (!event.dataTransfer?.types.includes('Files')) return;
    event.preventDefault();
    ++dragDepth;
    $('drop').hidden = false;
});
window.addEventListener('dragleave', () => {
    if (--dragDepth <= 0) {
        dragDepth = 0;
        $('drop').hidden = true;
    }
});
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => {
    event.preventDefault();
    dragDepth = 0;
    $('drop').hidden = true;
    const files = [...(event.dataTransfer?.files ?? [])];
    if (files.length === 0) return;
    takeDropped(files).catch((error) => { openInputs(); showErrors(`${files[0].name}: ${error.message}`); });
});

// Saves: the whole song's sound, made in the worker by the recorder's own code, as
// `retrace-tool record --wav` or `--vgm` makes it for the same module and message.
async function save(format) {
    const button = $(`save-${format}`);
    const label = button.textContent;
    button.disabled = true;
    try {
        const title = inputs.moduleName ? inputs.moduleName.replace(/\.[^.]*$/, '') : 'retrace';
        const result = await askWorker({
            kind: 'save', format, module: inputs.module, moduleName: inputs.moduleName,
            messageText: inputs.messageText,
            onProgress: (done) => { button.textContent = `Saving ${format.toUpperCase()}… ${Math.round(100 * done)}%`; },
        });
        download(new Blob([result.bytes], { type: format === 'wav' ? 'audio/wav' : 'application/octet-stream' }),
                 `${title}.${format}`);
        notice('');
    } catch (error) {
        notice(`The ${format.toUpperCase()} could not be made: ${error.message}`);
    } finally {
        button.textContent = label;
        button.disabled = false;
    }
}
$('save-wav').addEventListener('click', () => save('wav'));
$('save-vgm').addEventListener('click', () => save('vgm'));


// The player: YM3812 logs (VGM files, or VGZ, gzipped) dropped on the page, chosen from the
// bar, or named by ?vgm=URL, played by the command line's own player (player.js, and the
// module it fetches), which the page imports when it is first given a log. Here: which
// files are logs, and the page's side of taking them.
let pendingLogs = null;  // logs given before the page could play them, played by Start
let lastLogs = null;  // the logs played last, for Play again
let playerSide = null;  // a promise of player.js's side, given the page's
state.mode = 'demo';  // or 'player'
state.player = { index: -1, count: 0, name: null, forever: false, said: [], drawn: 0, played: null };

function player() {
    playerSide ??= import('./player.js').then(({ playerSide: side }) => side({
        state, notice, page, soundClock, setPaused, setMuted, setChannels, keyChannel, within, showEnd, enterMode,
        beginRun, soundWaiter, kAskForSound, wake: soundStarted,
        sound: () => sound,
        stopping: () => stopWanted,
        mutedAfter: (muted, channel, solo) => module._retrace_muted_after(muted, channel, solo),
    }));
    return playerSide;
}

// A file is a log if its name says so, or its first bytes: "Vgm ", or gzip's magic (a VGZ).
function looksLikeLog(bytes, name) {
    return /\.vg[mz]$/i.test(name) || (bytes[0] === 0x56 && bytes[1] === 0x67 && bytes[2] === 0x6d && bytes[3] === 0x20) ||
           (bytes[0] === 0x1f && bytes[1] === 0x8b);
}

// The logs given play, in the order given, in place of whatever played before.
async function takeLogs(files) {
    const logs = [];
    for (const file of files) logs.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
    if (state.phase === 'start' || state.phase === 'loading' || state.phase === 'starting') {
        pendingLogs = logs;
        start();
        return;
    }
    // Its turn is taken once the logs are known to play: one that cannot leaves the others be.
    const playing = playLogs(logs, async () => {
        const turn = ++turns;
        await stopRun(current);
        if (turn !== turns) return false;
        current = playing;
        return true;
    });
}

// `stopPrevious` ends what plays now, once the logs are known to play, and says whether they
// still are to play. Started from the start screen with none that can, the page goes on to
// the demo.
function playLogs(logs, stopPrevious = async () => true) {
    lastLogs = logs;
    return player().then((side) => side.play(logs, stopPrevious), (error) => {
        notice(`The log could not be played: ${error.message}.`);
        console.error('retrace:', error);
        return false;
    }).then((played) => {
        if (!played && state.phase === 'starting') current = run();
    });
}

// Dropped files: the logs among them to the player, anything else as a module or message.
async function takeDropped(files) {
    const logs = [];
    for (const file of files) if (looksLikeLog(new Uint8Array(await file.slice(0, 4).arrayBuffer()), file.name)) logs.push(file);
    return logs.length ? takeLogs(logs) : takeFile(files[0]);
}

// The page in the demo's clothes or the player's: its picture, its controls and its words.
function enterMode(mode) {
    state.mode = mode;
    const playing = mode === 'player';
    $('player-screen').hidden = !playing;
    screen.hidden = playing;
    $('panel').hidden = playing || !state.inspector.shown;
    for (const id of ['back', 'on', 'next']) $(id).hidden = !playing;
    for (const id of ['inspect', 'choose', 'save-wav', 'save-vgm']) $(id).hidden = playing;
    $('end').textContent = playing ? 'Stop' : 'End';
    layOut();
}

// Runs waiting for the sound to play.
const soundWaiters = [];
function soundWaiter() {
    return new Promise((resolve) => { soundWaiters.push(resolve); });
}
function soundStarted() {
    while (soundWaiters.length) soundWaiters.shift()();
}

$('log').addEventListener('click', () => $('log-file').click());
$('log-file').addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    if (files.length) takeLogs(files).catch((error) => notice(error.message));
});

// What the module calls.
const page = {
    // In device pixels: the 4:3 rectangle in the stage.
    placeScreen(x, y, width, height) {
        const ratio = window.devicePixelRatio || 1;
        picture.place(x / ratio, y / ratio, width / ratio, height / ratio, width, height);
    },
    placePanel(x, y, scale) {
        if (scale > 0) panelDrawer?.place(x, y, scale, window.devicePixelRatio || 1);
    },
    showFrame(pixels, colours, number, seconds, panelSlot) {
        picture.show(number, seconds, module.HEAPU8.subarray(pixels, pixels + 64000),
                     module.HEAPU8.subarray(colours, colours + 48), panelSlot);
    },
    showPanel(slot) {
        drawPanel(slot);
    },
    inspect() {
        return state.inspector.shown ? 1 : 0;
    },
    muted() {
        return state.channels;
    },
    // Frames of `channels` samples, the demo's of one, the player's of two.
    play(samples, until, channels) {
        if (channels !== sound.channels) {
            sound.channels = channels;
            sound.node.port.postMessage({ channels });
        }
        state.sound.posted += samples.length / channels;
        posts.push({ end: state.sound.posted, until });
        if (posts.length > 64) posts.shift();
        const copy = samples.slice();
        sound.node.port.postMessage(copy, [copy.buffer]);
    },
    soundQueued() {
        if (!soundPlays() || !sound.node) return -1;
        return state.sound.posted - state.sound.received + state.sound.queued;
    },
    takeKey() {
        return keyCodes.length ? keyCodes.shift() : -1;
    },
    hold() {
        if (stopWanted) return 2;
        return state.held ? 1 : 0;
    },
    fault(what) {
        state.fault = what;
    },
};

let module = null;
let stopWanted = false;
let current = null;  // the run going on, a promise of its end
let turns = 0;  // the runs asked for: the last asked for is the one started

// What every run begins with, the demo's and the player's.
function beginRun(mode) {
    enterMode(mode);
    setPaused(false);
    $('ended').hidden = true;
    $('start').hidden = true;
    state.phase = 'running';
    state.running = true;
    posts.length = 0;
    heard = null;
    followRun();
    showBar();
}

async function run() {
    beginRun('demo');
    keyCodes.length = 0;
    state.fault = null;
    state.speed = null;
    state.frame = -1;  // none of this run's yet
    state.seconds = 0;
    picture.restart();
    module._retrace_use_module(...heapCopy(inputs.module));
    module._retrace_use_message(...heapCopy(inputs.message));
    const began = performance.now();
    const code = await module.ccall('retrace_run', 'number', ['number', 'number'],
                                    [unpaced ? 1 : 0, escapeAt], { async: true });
    const took = (performance.now() - began) / 1000;
    picture.flush();
    state.running = false;
    state.held = false;
    if (code === -1) return;  // stopped, for another run
    state.code = code;
    state.runs += 1;
    followRun();
    if (unpaced && took > 0) {
        state.speed = state.seconds / took;
        console.log(`retrace: ${state.seconds.toFixed(2)} s of the demo in ${took.toFixed(2)} s unpaced, ` +
                    `${state.speed.toFixed(0)}x real time`);
    }
    showEnd(code);
}

// Bytes put on the module's heap for a call that copies them: pointer and length.
let heapBytes = 0;
function heapCopy(bytes) {
    if (!bytes || !bytes.length) return [0, 0];
    if (heapBytes) module._free(heapBytes);
    heapBytes = module._malloc(bytes.length);
    module.HEAPU8.set(bytes, heapBytes);
    return [heapBytes, bytes.length];
}

function showEnd(code) {
    state.phase = 'ended';
    bar.hidden = true;
    clearTimeout(barTimer);
    setPaused(false);
    notice('');
    if (sound?.context.state === 'running') sound.context.suspend().catch(() => {});
    const player = state.mode === 'player';
    $('ended-text').textContent = player ? (state.player.count > 1 ? 'The logs have ended' : 'The log has ended')
        : state.fault ? 'The demo stopped: its virtual PC failed' : 'The demo has ended';
    const small = $('ended-code');
    small.hidden = player || (!state.fault && code === 0);
    small.textContent = state.fault ? state.fault : `return code ${code}`;
    $('again').textContent = player ? 'Play again' : 'Start again';
    $('to-demo').hidden = !player;
    $('ended').hidden = false;
    $('again').focus();
}

// Ends the run going on, `running` (the promise of its end), if any.
async function stopRun(running) {
    if (running && state.running) {
        stopWanted = true;
        soundStarted();  // a run waiting for its sound stops too
        await running;
        stopWanted = false;
    }
}

// Ends the run going on, if any, and starts another with the inputs chosen now. Of runs
// asked for while one ends, the last is the one started.
async function restart() {
    if (!module || state.phase === 'loading' || state.phase === 'start' || state.phase === 'failed') return;
    const turn = ++turns;
    await stopRun(current);
    if (turn !== turns) return;
    setPaused(false);
    current = run();
}

$('again').addEventListener('click', () => { current = state.mode === 'player' ? playLogs(lastLogs) : run(); });
$('to-demo').addEventListener('click', () => { current = run(); });

// Loading: the module's code fetched with its progress shown, then the start screen's
// still, and the Start control, which may be pressed before the loading is done.
async function fetchWasm() {
    const progress = $('loading');
    let response;
    try {
        response = await fetch('retrace.wasm');
    } catch (error) {
        throw Object.assign(new Error('The demo could not be loaded: the network failed.'), { cause: error });
    }
    if (!response.ok) {
        throw new Error(`The demo could not be loaded: retrace.wasm answered ${response.status} ${response.statusText}.`.replace(' .', '.'));
    }
    const encoded = response.headers.get('Content-Encoding');
    const total = (!encoded || encoded === 'identity') && Number(response.headers.get('Content-Length')) || kWasmBytes;
    if (!response.body || !total) return new Uint8Array(await response.arrayBuffer());
    progress.max = total;
    const reader = response.body.getReader();
    const parts = [];
    let received = 0;
    for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        received += value.length;
        progress.value = Math.min(received, total);
        progress.setAttribute('aria-valuetext', `${Math.round(received / 1024)} of ${Math.round(total / 1024)} kB`);
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const part of parts) {
        bytes.set(part, at);
        at += part.length;
    }
    return bytes;
}

function loadScript(src) {
    return new Promise((done, failed) => {
        const script = document.createElement('script');
        script.src = src;
        script.onload = done;
        script.onerror = () => failed(new Error(`The demo could not be loaded: ${src} did not arrive.`));
        document.head.append(script);
    });
}

let loaded = null;  // a promise of the module, ready to run
let startAsked = null;

function start() {
    if (startAsked || state.phase === 'failed') return startAsked;
    state.phase = 'starting';
    $('start-button').disabled = true;
    $('start-button').textContent = 'Starting…';
    const soundReady = unpaced ? Promise.resolve() : openSound(kChipRate);
    // Started by itself, with no gesture, the sound waits for one, and the run does not.
    startAsked = Promise.all([loaded, autostart ? null : soundReady]).then(() => {
        if (state.phase === 'failed') return;
        current = pendingLogs ? playLogs(pendingLogs) : run();
        pendingLogs = null;
    }, () => {});  // a failed load has said why
    return startAsked;
}
$('start-button').addEventListener('click', start);
$('start-button').disabled = false;  // the page's HTML shows it before this script runs

async function load() {
    if (typeof WebAssembly !== 'object') {
        throw new Error('This browser cannot run WebAssembly, which the demo needs.');
    }
    const [wasmBinary] = await Promise.all([fetchWasm(), loadScript('retrace.js')]);
    try {
        module = await createRetrace({ page, wasmBinary });
    } catch (error) {
        throw Object.assign(new Error('The demo could not be started: this browser refused its WebAssembly.'), { cause: error });
    }
    if (module._retrace_sample_rate() !== kChipRate) throw new Error('The demo could not be started: its module is not this page\'s.');
    followPanel();
    $('loading').hidden = true;
    const message = params.get('message');
    if (message !== null) {
        const result = await askWorker({ kind: 'check-message', text: message, name: 'message' }).catch((error) => ({ errors: error.message }));
        if (result.errors) {
            messageBox.value = message;
            showErrors(result.errors);
            notice('The message in the address is not one the demo can type: its own is typed instead.');
        } else {
            inputs.message = result.stored;
            inputs.messageText = message;
            state.inputs.message = message;
            messageBox.value = message;
        }
    }
    describeMessage(inputs.messageText);
    if (params.has('vgm')) {
        try {
            pendingLogs = [await (await player()).fetchLog(params.get('vgm'))];
            $('start-text').textContent = `${pendingLogs[0].name}, a log of the YM3812, to play.`;
        } catch (error) {
            notice(`${error.message}.`);
        }
    }
    if (!autostart) {
        module._retrace_use_module(0, 0);
        module._retrace_use_message(...heapCopy(inputs.message));
        module._retrace_still(5.5);
    }
    return module;
}

loaded = load();
loaded.catch((error) => fail(error.message, error.cause ?? error));
if (autostart) {
    start();
} else {
    state.phase = 'start';
    $('start-button').focus();
}
