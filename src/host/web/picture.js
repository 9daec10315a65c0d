// The picture on the page. Each frame comes as the VGA showed it, 320 x 200 pixel values and
// the 16 colours they show, with the clock time it ended at, and is drawn at the display's
// refresh when its moment comes (when its sound is heard), and only then: a 60 Hz display
// shows the 70 Hz demo's frame of each moment, in step with the sound, and nothing piles
// up. It is scaled where it costs least: with WebGL2, a 320 x 200 texture drawn by
// the GPU at the picture's size in device pixels, sharp (each output pixel shows one frame
// pixel, or where two meet a blend of them, so no pixel is wider than its neighbour);
// without, a 320 x 200 canvas that the browser scales, pixelated, when it composes the page.

const kWidth = 320;
const kHeight = 200;

const kVertexShader = `#version 300 es
out vec2 place;  // in frame pixels from the top left, 0 to 320 and 0 to 200
void main() {
    // One triangle that covers the viewport.
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    place = vec2(corner.x, 1.0 - corner.y) * vec2(${kWidth}.0, ${kHeight}.0);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}`;

// The texture's own bilinear filter, sampled flat over each frame pixel but for the band
// of one output pixel at its edges, where it runs from the pixel to halfway to the next.
const kFragmentShader = `#version 300 es
precision highp float;
uniform sampler2D frame;
uniform vec2 scale;  // output pixels a frame pixel, across and down
in vec2 place;
out vec4 colour;
void main() {
    vec2 pixel = floor(place);
    vec2 offset = place - pixel - 0.5;  // from the pixel's centre, -0.5 to 0.5
    vec2 even = 0.5 - 0.5 / max(scale, vec2(1.0));  // the flat part's half-width
    vec2 blend = (offset - clamp(offset, -even, even)) * max(scale, vec2(1.0));
    colour = texture(frame, (pixel + 0.5 + blend) / vec2(${kWidth}.0, ${kHeight}.0));
}`;

function glRenderer(canvas, forced) {
    const gl = canvas.getContext('webgl2', {
        alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
        preserveDrawingBuffer: false, powerPreference: 'low-power', desynchronized: true,
        // Drawn in software, the GPU's way costs far more than the cheap one.
        failIfMajorPerformanceCaveat: !forced,
    });
    if (!gl) return null;
    // Not every browser calls a software renderer a performance caveat.
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    if (!forced && /swiftshader|llvmpipe|softpipe|software/i.test(name)) throw new Error(`drawn in software (${name})`);
    const shader = (type, source) => {
        const s = gl.createShader(type);
        gl.shaderSource(s, source);
        gl.compileShader(s);
        if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
        return s;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER, kVertexShader));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, kFragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    gl.bindVertexArray(gl.createVertexArray());
    const scale = gl.getUniformLocation(program, 'scale');
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, kWidth, kHeight);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    return {
        kind: 'webgl2',
        resize(width, height) {
            if (canvas.width !== width || canvas.height !== height) {
                canvas.width = width;
                canvas.height = height;
            }
            gl.viewport(0, 0, width, height);
            gl.uniform2f(scale, width / kWidth, height / kHeight);
        },
        draw(rgba) {
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, kWidth, kHeight, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
            gl.drawArrays(gl.TRIANGLES, 0, 3);
        },
    };
}

function canvasRenderer(canvas) {
    const context = canvas.getContext('2d', { alpha: false });
    const image = context.createImageData(kWidth, kHeight);
    canvas.width = kWidth;
    canvas.height = kHeight;
    return {
        kind: '2d',
        resize() {},
        draw(rgba) {
            image.data.set(rgba);
            context.putImageData(image, 0, 0);
        },
    };
}

// Frames kept for the moment their sound is heard: 16 are 0.23 s of the demo, more than
// the sound queued ahead of the speakers.
const kKept = 16;

export class Picture {
    // `prefer` '2d' leaves WebGL out; 'webgl2' takes it even drawn in software.
    constructor(canvas, prefer) {
        let renderer = null;
        if (prefer !== '2d') {
            try {
                renderer = glRenderer(canvas, prefer === 'webgl2');
            } catch (error) {
                console.info('retrace: the picture without WebGL2:', error.message);
                // A canvas keeps the first kind of context it gave.
                const fresh = canvas.cloneNode(true);
                canvas.replaceWith(fresh);
                canvas = fresh;
            }
        }
        this.canvas = canvas;
        this.renderer = renderer ?? canvasRenderer(canvas);
        this.rgba = new Uint8Array(kWidth * kHeight * 4);
        this.words = new Uint32Array(this.rgba.buffer);
        this.lookup = new Uint32Array(16);
        this.kept = Array.from({ length: kKept }, () => ({
            index: -1, number: -1, seconds: 0, panel: -1, pixels: new Uint8Array(kWidth * kHeight), colours: new Uint8Array(48),
        }));
        this.count = 0;  // frames kept so far, each with its index in that count
        this.first = 0;  // the index of the run's first
        this.shown = -1;  // the index of the frame drawn last
        this.pixels = new Uint8Array(kWidth * kHeight);  // its values and colours, for a screenshot
        this.colours = new Uint8Array(48);
        this.requested = false;
        // The clock time, in seconds, whose frame is due now; null for the newest.
        this.clock = () => null;
        this.onDrawn = null;
    }

    get kind() { return this.renderer.kind; }

    // In CSS pixels, and the device pixels it covers.
    place(x, y, width, height, deviceWidth, deviceHeight) {
        Object.assign(this.canvas.style, { left: `${x}px`, top: `${y}px`, width: `${width}px`, height: `${height}px` });
        this.renderer.resize(Math.max(1, deviceWidth), Math.max(1, deviceHeight));
        if (this.shown >= 0) this.paint();
    }

    // A frame as it is made, ended at clock time `seconds`, kept until its moment, with the
    // slot of the inspector's state at that frame (-1: none), which the module keeps as
    // long as this keeps the frame.
    show(number, seconds, pixels, colours, panel = -1) {
        const frame = this.kept[this.count % kKept];
        frame.index = this.count++;
        frame.number = number;
        frame.seconds = seconds;
        frame.panel = panel;
        frame.pixels.set(pixels);
        frame.colours.set(colours);
        this.request();
    }

    // A new run: the frames kept are another run's; the one shown stays until the next.
    restart() {
        this.first = this.count;
    }

    request() {
        if (this.requested || this.count === this.first) return;
        this.requested = true;
        requestAnimationFrame(() => {
            this.requested = false;
            const frame = this.due();
            if (frame.index !== this.shown) this.draw(frame);
            if (frame.index !== this.count - 1) this.request();  // more to show as the sound goes on
        });
    }

    // The newest frame whose time has come, or the oldest kept if none has.
    due() {
        const now = this.clock();
        const oldest = Math.max(this.first, this.count - kKept);
        let index = this.count - 1;
        if (now !== null) {
            while (index > oldest && this.kept[index % kKept].seconds > now) --index;
        }
        return this.kept[index % kKept];
    }

    // The newest frame drawn at once: the last of a run.
    flush() {
        if (this.count > this.first && this.shown !== this.count - 1) this.draw(this.kept[(this.count - 1) % kKept]);
    }

    draw(frame) {
        this.pixels.set(frame.pixels);
        this.colours.set(frame.colours);
        this.shown = frame.index;
        this.paint();
        this.onDrawn?.(frame);
    }

    paint() {
        const { pixels, colours, words, lookup } = this;
        for (let i = 0; i < 16; ++i) {
            // RGBA bytes in memory order, as a little-endian word.
            lookup[i] = 0xff000000 | colours[3 * i + 2] << 16 | colours[3 * i + 1] << 8 | colours[3 * i];
        }
        for (let i = 0; i < pixels.length; ++i) words[i] = lookup[pixels[i] & 15];
        this.renderer.draw(this.rgba);
    }
}

// The frame last drawn as the recorder's screenshot: a 1,600 x 1,200 8-bit palette PNG,
// each frame pixel 5 x 6 image pixels (square pixels at a VGA monitor's 4:3), its index
// the pixel's value and its palette the 16 colours shown.
export function screenshotPng(pixels, colours) {
    const scaleX = 5, scaleY = 6;
    return palettePng(kWidth * scaleX, kHeight * scaleY, colours.slice(0, 48), (y, row) => {
        const from = Math.floor(y / scaleY) * kWidth;
        for (let x = 0; x < kWidth; ++x) row.fill(pixels[from + x] & 15, x * scaleX, (x + 1) * scaleX);
    });
}

// An 8-bit palette PNG of `width` x `height`, its palette `colours` (RGB bytes), each row's
// indexes written into `row` by fillRow(y, row).
export async function palettePng(width, height, colours, fillRow) {
    const raw = new Uint8Array((1 + width) * height);  // each row: filter type 0, the indexes
    for (let y = 0; y < height; ++y) fillRow(y, raw.subarray(y * (1 + width) + 1, (y + 1) * (1 + width)));
    const deflated = new Uint8Array(await new Response(
        new Blob([raw]).stream().pipeThrough(new CompressionStream('deflate'))).arrayBuffer());
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, width);
    view.setUint32(4, height);
    header.set([8, 3, 0, 0, 0], 8);  // 8 bits, palette, deflate, no filter choice, no interlace
    return new Blob([
        new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', header), chunk('PLTE', colours), chunk('IDAT', deflated), chunk('IEND', new Uint8Array(0)),
    ], { type: 'image/png' });
}

let crcTable = null;
function crc32(bytes) {
    if (!crcTable) {
        crcTable = new Uint32Array(256);
        for (let n = 0; n < 256; ++n) {
            let c = n;
            for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
            crcTable[n] = c >>> 0;
        }
    }
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
}

// A module's script, put on the page when it is first wanted.
export function loadScript(src) {
    return new Promise((done, failed) => {
        const script = document.createElement('script');
        script.src = src;
        script.onload = done;
        script.onerror = () => failed(new Error(`${src} did not arrive`));
        document.head.append(script);
    });
}
