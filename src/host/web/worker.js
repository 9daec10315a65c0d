// The page's worker: a second copy of the module (web_worker.cpp), beside the one that
// plays, for the checks of the user's module and message and for the saves, so that the
// demo keeps running meanwhile. Each request names its files; the answer is the command
// line's error text, or none, and the bytes made.
importScripts('retrace_worker.js');

const ready = createRetraceWorker();
function call(module, name, args) {
    const text = module.ccall(name, 'string', args.map((a) => (typeof a === 'number' ? 'number' : 'string')), args);
    const bytes = module.HEAPU8.slice(module._retrace_bytes(), module._retrace_bytes() + module._retrace_bytes_size());
    return { text, bytes };
}

onmessage = async (event) => {
    const { id, kind } = event.data;
    const written = [];
    let module = null;
    // Each request in a folder of its own, the working directory, so that the errors name
    // the file as the user named it; gone once answered.
    const folder = `/request${id}`;
    const put = (file, bytes) => {
        module.FS.writeFile(file, typeof bytes === 'string' ? new TextEncoder().encode(bytes) : bytes);
        written.push(file);
        return file;
    };
    const name = (what, fallback) => (what || fallback).replace(/[/\\]/g, '_');
    try {
        module = await ready;
        module.FS.mkdir(folder);
        module.FS.chdir(folder);
        if (kind === 'check-module') {
            const file = put(name(event.data.name, 'module'), event.data.bytes);
            postMessage({ id, errors: call(module, 'retrace_check_inputs', [file, '']).text });
        } else if (kind === 'check-message') {
            const file = put(name(event.data.name, 'message'), event.data.text);
            const { text, bytes } = call(module, 'retrace_check_inputs', ['', file]);
            postMessage({ id, errors: text, stored: text ? null : bytes }, text ? [] : [bytes.buffer]);
        } else if (kind === 'save') {
            let moduleFile = '', messageFile = '';
            if (event.data.module) moduleFile = put(name(event.data.moduleName, 'module'), event.data.module);
            if (event.data.messageText !== null && event.data.messageText !== undefined) {
                messageFile = put(moduleFile === 'message' ? 'message.txt' : 'message', event.data.messageText);
            }
            module.onProgress = (done) => postMessage({ id, progress: Math.min(1, done) });
            const { text, bytes } = call(module, 'retrace_save', [event.data.format === 'vgm' ? 1 : 0, moduleFile, messageFile]);
            module.onProgress = null;
            if (text) postMessage({ id, error: text });
            else postMessage({ id, bytes }, [bytes.buffer]);
        } else {
            throw new Error(`no such request: ${kind}`);
        }
    } catch (error) {
        postMessage({ id, error: error.message ?? String(error) });
    } finally {
        if (module) {
            module.FS.chdir('/');
            for (const file of written) module.FS.unlink(`${folder}/${file}`);
            module.FS.rmdir(folder);
        }
    }
};
