// The browser's names of the keys of the keyboard's alphanumeric block (KeyboardEvent.code)
// as the USB HID usages of the keyboard page, by which the program's side knows them.
// Codes name physical keys, whatever the layout prints on them, as scan codes do.

const kUsages = new Map([
    ['Enter', 0x28], ['Escape', 0x29], ['Backspace', 0x2a], ['Tab', 0x2b], ['Space', 0x2c],
    ['Minus', 0x2d], ['Equal', 0x2e], ['BracketLeft', 0x2f], ['BracketRight', 0x30],
    ['Backslash', 0x31], ['Semicolon', 0x33], ['Quote', 0x34], ['Backquote', 0x35],
    ['Comma', 0x36], ['Period', 0x37], ['Slash', 0x38], ['CapsLock', 0x39],
    ['IntlBackslash', 0x64], ['IntlRo', 0x87], ['IntlYen', 0x89],
    ['ControlLeft', 0xe0], ['ShiftLeft', 0xe1], ['AltLeft', 0xe2], ['MetaLeft', 0xe3],
    ['ControlRight', 0xe4], ['ShiftRight', 0xe5], ['AltRight', 0xe6], ['MetaRight', 0xe7],
]);

// The letters run from 0x04 in the alphabet's order, the digits 1 to 9 and then 0 from 0x1E.
for (let i = 0; i < 26; ++i) kUsages.set(`Key${String.fromCharCode(65 + i)}`, 0x04 + i);
for (let i = 1; i <= 9; ++i) kUsages.set(`Digit${i}`, 0x1e + i - 1);
kUsages.set('Digit0', 0x27);

// The usage of the key named `code`; undefined for a key outside the block.
export function usageOf(code) {
    return kUsages.get(code);
}
