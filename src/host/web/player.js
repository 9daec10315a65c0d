// The player on the page: YM3812 logs played by the command line's own player, in a module
// of its own (web_player.cpp), a run like the demo's: its sound goes to the worklet, which
// paces it, and its picture, retrace play's, is drawn when its moment's sound is heard.
// Imported, with that module, when the page is first given a log; page.js gives it the
// page's side of a run.

import { loadScript, palettePng } from './picture.js';

const kCommand = { seek: 0, next: 1, previous: 2, restart: 3, forever: 4 };
// As many of the picture's moments as the module keeps.
const kKept = 16;

export async function playerSide(page) {
    const { state, notice } = page;
    const screen = document.getElementById('player-screen');
    const context = screen.getContext('2d', { alpha: false });
    const commands = [];  // for the player's next turn: { code, value }
    const moments = [];  // the picture's moments to come: { slot, seconds }
    let asked = false;
    let drawn = -1;  // the slot drawn last
    let stopped = false;  // Esc or Stop ended the play

    // What the module calls.
    const hooks = {
        play: (...args) => page.page.play(...args),
        soundQueued: () => page.page.soundQueued(),
        hold() {
            if (page.stopping() || stopped) return 2;
            return state.held ? 1 : 0;
        },
        takeCommand: () => commands.shift() ?? null,
        muted: () => state.channels,
        say(line) {
            state.player.said.push(line);
            notice(line);
            console.warn('retrace:', line);
        },
        begun(index, count, name) {
            Object.assign(state.player, { index, count, name });
            screen.setAttribute('aria-label', `The player's picture: ${name} (${index + 1} of ${count}), ` +
                                'the chip\'s channels with their notes, envelopes and scopes');
        },
        showMoment(slot, seconds) {
            if (seconds < 0) {  // standing still: the slots kept are another moment's now
                moments.length = 0;
                draw(slot);
                return;
            }
            moments.push({ slot, seconds });
            if (moments.length > kKept) moments.shift();
            ask();
        },
    };
    try {
        await loadScript('retrace_player.js');
    } catch (error) {
        throw new Error(`the player could not be loaded: ${error.message}`);
    }
    // The logs given are checked in a second copy: a check in the copy whose play sleeps
    // spoils that play, and a log is given while another plays.
    const [player, checker] = await Promise.all([createRetracePlayer({ page: hooks }),
                                                 createRetracePlayer({ page: hooks })]);

    // The newest moment whose sound is heard, drawn at the display's refresh.
    function ask() {
        if (asked || moments.length === 0) return;
        asked = true;
        requestAnimationFrame(() => {
            asked = false;
            if (moments.length === 0) return;
            const now = page.soundClock();
            let due = moments.length - 1;
            if (now !== null) while (due > 0 && moments[due].seconds > now) --due;
            if (moments[due].slot !== drawn) draw(moments[due].slot);
            moments.splice(0, due);
            if (moments.length > 1) ask();
        });
    }

    // The stage's size in device pixels, and a device pixel's in CSS pixels.
    let area = { width: 1, height: 1, ratio: 1 };

    // Drawn at the size retrace play draws it for the stage, and shown pixelated at the
    // whole-number scale it is drawn for.
    function draw(slot) {
        const described = player._retrace_draw_moment(slot, area.width, area.height) >> 2;
        if (!described) return;
        const [rgba, width, height, scale] = player.HEAPU32.subarray(described, described + 4);
        drawn = slot;
        if (screen.width !== width || screen.height !== height) {
            screen.width = width;
            screen.height = height;
        }
        Object.assign(screen.style, {
            left: '0px', top: '0px',
            width: `${(width * scale) / area.ratio}px`, height: `${(height * scale) / area.ratio}px`,
        });
        const bytes = new Uint8ClampedArray(player.HEAPU8.buffer, rgba, width * height * 4);
        context.putImageData(new ImageData(bytes, width, height), 0, 0);
        state.player.drawn += 1;
    }

    function command(name, value = 0) {
        commands.push({ code: kCommand[name], value });
    }

    function stop() {
        stopped = true;
        page.setPaused(false);
        page.wake();  // a play waiting for its sound stops too
    }

    document.getElementById('back').addEventListener('click', () => command('seek', -5));
    document.getElementById('on').addEventListener('click', () => command('seek', 5));
    document.getElementById('next').addEventListener('click', () => command('next'));

    return {
        // The picture fills the stage.
        layOut() {
            const stage = screen.parentElement;
            const ratio = window.devicePixelRatio || 1;
            const width = Math.max(1, Math.round(stage.clientWidth * ratio));
            const height = Math.max(1, Math.round(stage.clientHeight * ratio));
            if (area.width === width && area.height === height && area.ratio === ratio) return;
            area = { width, height, ratio };
            if (drawn >= 0) draw(drawn);
        },

        // retrace play's keys, where the browser leaves them to the page.
        key(event, pressed) {
            if (page.within(event, 'input, textarea, dialog, select, a')) return;
            if (page.within(event, 'button') && ['Enter', 'NumpadEnter', 'Space'].includes(event.code)) return;
            const step = event.shiftKey ? 30 : 5;
            const channel = page.keyChannel(event.code);
            const actions = {
                Space: () => page.setPaused(!state.paused),
                Pause: () => page.setPaused(!state.paused),
                KeyM: () => page.setMuted(!state.muted),
                ArrowLeft: () => command('seek', -step),
                ArrowRight: () => command('seek', step),
                Home: () => command('restart'),
                KeyN: () => command('next'),
                KeyP: () => command('previous'),
                KeyL: () => {
                    state.player.forever = !state.player.forever;
                    command('forever', state.player.forever ? 1 : 0);
                },
                Escape: stop,
            };
            const action = channel !== null
                ? () => page.setChannels(page.mutedAfter(state.channels, channel, event.shiftKey ? 1 : 0))
                : actions[event.code];
            if (!action) return;
            event.preventDefault();
            // A held arrow seeks on; the other keys act once a press.
            if (pressed && (!event.repeat || event.code.startsWith('Arrow'))) action();
        },

        stop,

        // The logs, played in the order given, once `stopPrevious` has ended what plays and
        // said they are still to play. Those that the player cannot play say why, in the
        // command line's words; if none can, what was playing plays on, and this is false.
        async play(logs, stopPrevious) {
            state.player.said = [];
            const playable = [];
            for (const log of logs) {
                checker.FS.writeFile(log.name, log.bytes);
                if (checker.ccall('retrace_check_log', 'number', ['string'], [log.name])) playable.push(log);
                checker.FS.unlink(log.name);
            }
            if (playable.length === 0) return false;
            if (!await stopPrevious()) return true;  // another run was asked for since
            for (const log of playable) player.FS.writeFile(log.name, log.bytes);
            page.beginRun('player');
            Object.assign(state.player, { index: -1, count: playable.length, forever: false, drawn: 0, played: null });
            stopped = false;
            commands.length = 0;
            moments.length = 0;
            drawn = -1;
            // It starts once its sound plays, so that the log is heard from its first sample;
            // where there is no sound to wait for, it plays silent on the clock.
            const sound = page.sound();
            if (sound && sound.context.state !== 'running') {
                notice(page.kAskForSound);
                await page.soundWaiter();
                notice('');
                if (page.stopping() || stopped) {
                    for (const log of playable) player.FS.unlink(log.name);
                    state.running = false;
                    if (stopped) page.showEnd(0);
                    return true;
                }
            }
            for (const log of playable) player.ccall('retrace_add_log', null, ['string'], [log.name]);
            const played = await player.ccall('retrace_play', 'number', [], [], { async: true });
            for (const log of playable) player.FS.unlink(log.name);
            state.running = false;
            state.held = false;
            if (page.stopping()) return true;  // stopped, for another run
            state.player.played = played;
            state.runs += 1;
            page.showEnd(0);
            return true;
        },

        // The picture last drawn, as the window's F12 saves it.
        screenshot() {
            const described = player._retrace_player_image() >> 2;
            const [image, width, height, palette, colours] = player.HEAPU32.subarray(described, described + 5);
            const indexes = player.HEAPU8.slice(image, image + width * height);
            return palettePng(width, height, player.HEAPU8.slice(palette, palette + 3 * colours),
                              (y, row) => row.set(indexes.subarray(y * width, (y + 1) * width)));
        },

        // ?vgm=URL: a log of this page's own server.
        async fetchLog(address) {
            const url = new URL(address, location.href);
            const name = decodeURIComponent(url.pathname.split('/').pop()) || 'log.vgm';
            if (url.origin !== location.origin) throw new Error(`${address}: the page plays only logs of its own server`);
            let response;
            try {
                response = await fetch(url);
            } catch {
                throw new Error(`${address} could not be fetched: the network failed`);
            }
            if (!response.ok) throw new Error(`${address} could not be fetched: ${response.status} ${response.statusText}`.trim());
            return { name, bytes: new Uint8Array(await response.arrayBuffer()) };
        },
    };
}
