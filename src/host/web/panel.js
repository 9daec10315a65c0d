// The inspector's panel on the page: drawn by the page's second module (web_panel.cpp), the
// code that draws it in the window and the recorder, from the state the page's own module
// keeps of each frame, into a canvas of its own, which the browser shows pixelated at a
// whole-number scale in device pixels, so that each of the panel's pixels is a square block
// of the screen's. Imported, with that module, only
// when the panel, or the panel's words for the channels left unheard, are first wanted.

import { loadScript, palettePng } from './picture.js';

const kWidth = 800;
const kHeight = 600;

export async function loadPanel(canvas, main) {
    await loadScript('retrace_panel.js');
    const drawer = await createRetracePanel();
    const size = main._retrace_panel_state_size();
    const input = drawer._retrace_panel_input(size);
    if (!input) throw new Error('the panel\'s module is not this page\'s');
    return new Panel(canvas, main, drawer, input, size);
}

class Panel {
    constructor(canvas, main, drawer, input, size) {
        Object.assign(this, { canvas, main, drawer, input, size });
        this.context = canvas.getContext('2d', { alpha: false });
        canvas.width = kWidth;
        canvas.height = kHeight;
        this.slot = -1;  // the state drawn last, which a new page or scale draws again
        this.page = 0;  // 0 the live page, 1 the registers
    }

    // In device pixels, `ratio` a CSS pixel: its corner, and how many a pixel of the panel.
    place(x, y, scale, ratio) {
        const width = kWidth * Math.max(1, scale), height = kHeight * Math.max(1, scale);
        Object.assign(this.canvas.style, {
            left: `${x / ratio}px`, top: `${y / ratio}px`, width: `${width / ratio}px`, height: `${height / ratio}px`,
        });
    }

    setPage(page) {
        this.page = page;
        if (this.slot >= 0) this.draw(this.slot);
    }

    // The state the page's module keeps in `slot`.
    draw(slot) {
        const at = this.main._retrace_panel_state(slot);
        if (!at) return;
        this.slot = slot;
        this.drawer.HEAPU8.set(this.main.HEAPU8.subarray(at, at + this.size), this.input);
        const rgba = this.drawer._retrace_draw_panel(this.page);
        const bytes = new Uint8ClampedArray(this.drawer.HEAPU8.buffer, rgba, kWidth * kHeight * 4);
        this.context.putImageData(new ImageData(bytes, kWidth, kHeight), 0, 0);
    }

    // The channels of `muted` (bit c: channel c) as the panel names them.
    mutedLine(muted) {
        return this.drawer.UTF8ToString(this.drawer._retrace_muted_line(muted));
    }

    // The panel last drawn beside the frame of `pixels`, as the window's F12 saves them.
    screenshot(pixels) {
        const frame = this.drawer._malloc(pixels.length);
        this.drawer.HEAPU8.set(pixels, frame);
        const described = this.drawer._retrace_inspected(frame) >> 2;
        this.drawer._free(frame);
        const [image, width, height, palette, colours] = this.drawer.HEAPU32.subarray(described, described + 5);
        const indexes = this.drawer.HEAPU8.slice(image, image + width * height);
        const rgb = this.drawer.HEAPU8.slice(palette, palette + 3 * colours);
        return palettePng(width, height, rgb, (y, row) => row.set(indexes.subarray(y * width, (y + 1) * width)));
    }
}
